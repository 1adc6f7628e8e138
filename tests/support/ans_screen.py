"""The screen that an ANSI file leaves on an 80 x 25 code page 437 terminal,
cell by cell, for the tests of the .ans files and of the text pictures."""


class Screen:
    """What an 80 x 25 code page 437 screen shows after an ANSI file, as a
    board's caller on a CTerm terminal sees it: CUP, CUF, ED 2 and the SGR
    that ANSI.SYS and ansilove know (0, 1, 30-37, 40-47, and with iCE colours
    5, the blink bit, as a bright background; anything else, SGR 22 among
    them, fails); characters that wrap as soon as the 80th column is written,
    so that writing the last row's last cell scrolls the page up a row
    (counted in `scrolls`)."""

    def __init__(self, ice=False):
        self.chars = [[" "] * 80 for _ in range(25)]
        self.colours = [[(7, 0)] * 80 for _ in range(25)]
        self.row = self.col = 0
        self.fg, self.bg = 7, 0
        self.ice = ice
        self.scrolls = 0

    def feed(self, data):
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                assert data[i + 1:i + 2] == b"[", "only CSI sequences at %d" % i
                j = i + 2
                while not 0x40 <= data[j] <= 0x7E:
                    j += 1
                params = [int(p) if p else 0 for p in data[i + 2:j].decode().split(";")]
                final = chr(data[j])
                if final == "H":
                    self.row, self.col = params[0] - 1, params[1] - 1
                elif final == "C":
                    self.col += max(params[0], 1)
                elif final == "J":
                    assert params == [2]
                elif final == "m":
                    for p in params:
                        if p == 0:
                            self.fg, self.bg = 7, 0
                        elif p == 1:
                            self.fg |= 8
                        elif p == 5 and self.ice:
                            self.bg |= 8
                        elif 30 <= p <= 37:
                            self.fg = self.fg & 8 | p - 30
                        elif 40 <= p <= 47:
                            self.bg = self.bg & 8 | p - 40
                        else:
                            raise AssertionError("SGR %d in an .ans file" % p)
                else:
                    raise AssertionError("CSI %s in an .ans file" % final)
                i = j + 1
                continue
            assert b >= 0x20, "control byte %d at %d" % (b, i)
            assert 0 <= self.row < 25 and 0 <= self.col < 80, (self.row, self.col)
            self.chars[self.row][self.col] = bytes([b]).decode("cp437")
            self.colours[self.row][self.col] = (self.fg, self.bg)
            self.col += 1
            if self.col == 80:
                self.row, self.col = self.row + 1, 0
                if self.row == 25:
                    self.chars = self.chars[1:] + [[" "] * 80]
                    self.colours = self.colours[1:] + [[(7, 0)] * 80]
                    self.row, self.scrolls = 24, self.scrolls + 1
            i += 1
        return self

    def cells_ans(self):
        """The screen as a file of its own that no terminal can take
        otherwise: every cell placed by CUP and coloured from SGR 0, the last
        cell (never written, so that nothing scrolls) left alone."""
        out = bytearray(b"\x1b[0m\x1b[2J")
        for r in range(25):
            for c in range(80 if r < 24 else 79):
                fg, bg = self.colours[r][c]
                out += b"\x1b[%d;%dH\x1b[0;%s%s3%d;4%dm" % (r + 1, c + 1, b"1;" if fg & 8 else b"",
                                                              b"5;" if bg & 8 else b"", fg & 7, bg & 7)
                out += self.chars[r][c].encode("cp437")
        return bytes(out + b"\x1b[0m")

    def text(self):
        return ["".join(r) for r in self.chars]

    def looks(self):
        """What each cell shows, the same for the forms of a cell that look
        alike: a space and a full block of one colour, a left half block and
        a right one with the colours swapped, a light shade of f over b and a
        dark one of b over f."""
        def look(ch, fg, bg):
            quarters = {" ": (0, 0, 0, 0), "\u2588": (1, 1, 1, 1), "\u258c": (1, 0, 1, 0), "\u2590": (0, 1, 0, 1)}
            shades = {"\u2591": 1, "\u2592": 2, "\u2593": 3}
            if ch in quarters:
                return tuple(fg if q else bg for q in quarters[ch])
            if ch in shades:
                q = shades[ch]
                return ("shade",) + (min((fg, q), (bg, 4 - q)), max((fg, q), (bg, 4 - q)))
            return (ch, fg, bg)
        return [[look(ch, *c) for ch, c in zip(r, cs)] for r, cs in zip(self.chars, self.colours)]



    def written(self):
        """The cells that hold a written character, not one of the cells
        that draw the relief (a space, a full, half or shade block)."""
        return [[ch not in RELIEF_CHARACTERS for ch in r] for r in self.chars]


RELIEF_CHARACTERS = set(" \u2588\u258c\u2590\u2580\u2584\u2591\u2592\u2593")
