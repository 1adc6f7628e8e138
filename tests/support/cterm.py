"""A CTerm terminal as SyncTERM 1.10a (CTerm 1.332) behaves at 80 x 25 cells of
8 x 16 pixels: what it answers and how it draws sixel images on its page, for
the tests of programs that talk to one.

    term = CTerm()
    replies = term.feed(output)   # bytes the terminal sends back, in order
    term.page                     # 400 rows of 640 pixels: (r, g, b) in percent, or None (black)
    term.screen_entries(palette)  # the page at 2 x 2 as palette entries
    term.sixel_scrolling_set      # DEC private mode 80
    term.scrolls                  # text rows the page has scrolled up

Answers, as measured: CSI c with CSI = 67;84;101;114;109;1;332 c ("CTerm",
revision 1.332); CSI < c and CSI < 0 c with CSI < 0;1;2;3;4;5;6;7;8 c (4:
pixel operations; without them the list lacks 4; 2: bright backgrounds, which
an older CTerm lacks); CSI ? 2 ; 1 S with
CSI ? 2;0;640;400 S; CSI = 3 n with CSI = 3;16;8 n; CSI ? 80 $ p with
CSI ? 80 ; Pm $ y (1 set, 2 reset); CSI 6 n with the cursor's place,
CSI row ; col R, and CSI 255 n with CSI 25;80 R. Anything else is taken and
not answered (APC, other queries, CSI ? 2026 h and l). An answer is
`delayed` (a dict of the answer's final byte and marker, "<c" say, to
seconds) by holding it back, and every answer after it: feed() returns the
answers due, later ones come from due_replies().

Text, as measured: CTerm wraps as soon as the last column is written (not at
the next character, as a VT100 does, and whatever CSI ? 7 l says), so writing
the last row's last cell scrolls the page up a text row. The page cleared
(ED 2) while the background is a 24-bit colour (SGR 48;2;r;g;b) hides every
sixel image drawn on it afterwards, until a clear in a palette colour
(`hidden`); text colours are otherwise taken and ignored, but that SGR 5
(blink) while CSI ? 33 h ("blink to bright intensity background", iCE
colours: `ice`) is not set makes the text blink (counted in `blinks`).

Sixel, as CTerm draws it (DCS P1 ; P2 ; P3 q ... ST, P2 = 1 only:
what is not drawn stays as it was). Raster attributes set the pixel's size;
each band of six rows is drawn at the sixel position. Mode 80 is the other
way round from the VT340's manual:
  - set: the image starts at the page's top left; a sixel newline that
    would take a band's bottom row past the page's last row is ignored (the
    position stays, the column too, so what follows is drawn over the band
    before); at the end the cursor is where it was;
  - reset (the default): the image starts at the cursor's cell; a newline
    that would take a band's bottom row past the page's last row scrolls the
    page up a text row (16 pixels) first, as often as needed; at the end a
    sixel newline is added and the cursor goes to the cell of that row.
CUP, ED 2 (which also homes the cursor, as BBS programs expect), CR and LF
move and clear; printable characters move the cursor only.
"""

import re
import time

COLS, ROWS, CELL_W, CELL_H = 80, 25, 8, 16
WIDTH, HEIGHT = COLS * CELL_W, ROWS * CELL_H

DA = b"\x1b[=67;84;101;114;109;1;332c"

_CSI = re.compile(rb"\x1b\[([0-?]*)([ -/]*)([@-~])")
_STRING = re.compile(rb"\x1b([P_\]^X])(.*?)(?:\x1b\\|\x07)", re.S)


class CTerm:
    def __init__(self, pixel_operations=True, sixel_scrolling_set=False, reports_modes=True, delayed=None,
                 bright_backgrounds=True):
        self.pixel_operations = pixel_operations
        self.bright_backgrounds = bright_backgrounds
        self.ice = False
        self.blinks = 0
        self.sixel_scrolling_set = sixel_scrolling_set
        self.reports_modes = reports_modes
        self.delayed = dict(delayed or {})
        self.held = []  # (when, answer) held back
        self.page = [[None] * WIDTH for _ in range(HEIGHT)]
        self.row = self.col = 1
        self.scrolls = 0
        self.images = 0
        self.hidden = False  # cleared while the background was a 24-bit colour
        self.background_24_bit = False
        self.pending = b""

    def due_replies(self):
        """The answers held back whose time has come."""
        now = time.monotonic()
        due = b"".join(a for t, a in self.held if t <= now)
        self.held = [(t, a) for t, a in self.held if t > now]
        return due

    # ------------------------------------------------------------ bytes in

    def feed(self, data):
        """Takes what the program wrote; returns the terminal's replies."""
        data = self.pending + bytes(data)
        replies = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1b:
                if i + 1 >= len(data):
                    break
                m = _CSI.match(data, i)
                if m:
                    params, final = m.group(1).decode(), m.group(3).decode()
                    answer = self.csi(params, m.group(2).decode(), final)
                    delay = self.delayed.pop(params[:1] + final, None) if answer else None
                    if answer and (delay is not None or self.held):
                        # Held back, and every answer after it: a terminal answers in order.
                        when = time.monotonic() + (delay or 0)
                        self.held.append((max([when] + [t for t, _ in self.held]), answer))
                    else:
                        replies += answer
                    i = m.end()
                    continue
                if data[i + 1] == ord("["):
                    cut = re.match(rb"\x1b\[[0-?]*[ -/]*\x1b", data[i:])
                    if cut:  # ESC ends a sequence cut short, and begins the next
                        i += cut.end() - 1
                        continue
                    break  # a control sequence not whole yet
                if data[i + 1] in b"P_]^X":
                    m = _STRING.match(data, i)
                    if not m:
                        break  # a string not ended yet
                    if m.group(1) == b"P":
                        self.dcs(m.group(2))
                    i = m.end()
                    continue
                i += 2
                continue
            if b == 13:
                self.col = 1
            elif b == 10:
                self.line_feed()
            elif b >= 32:
                self.col += 1
                if self.col > COLS:  # wraps as soon as the last column is written
                    self.col = 1
                    self.line_feed()
            i += 1
        self.pending = data[i:]
        return bytes(replies) + self.due_replies()

    def line_feed(self):
        if self.row == ROWS:
            self.scroll_up()
        else:
            self.row += 1

    def scroll_up(self):
        del self.page[:CELL_H]
        self.page += [[None] * WIDTH for _ in range(CELL_H)]
        self.scrolls += 1

    def csi(self, params, intermediates, final):
        marker = params[:1] if params[:1] in ("?", "=", "<", ">") else ""
        numbers = [int(p) if p.isdigit() else 0 for p in params[len(marker):].split(";")] if params[len(marker):] else []
        first = numbers[0] if numbers else 0
        if not marker and not intermediates:
            if final == "c" and first == 0:
                return DA
            if final == "H" or final == "f":
                self.row = min(max(first, 1), ROWS)
                self.col = min(max(numbers[1] if len(numbers) > 1 else 1, 1), COLS)
            elif final == "J" and first == 2:
                self.page = [[None] * WIDTH for _ in range(HEIGHT)]
                self.row = self.col = 1
                self.hidden = self.background_24_bit
            elif final == "m":
                self.sgr(numbers or [0])
            elif final == "n" and first == 6:
                return b"\x1b[%d;%dR" % (self.row, self.col)
            elif final == "n" and first == 255:
                return b"\x1b[%d;%dR" % (ROWS, COLS)
        elif marker == "<" and final == "c" and first == 0:
            attributes = [1, 2, 3, 4, 5, 6, 7, 8]
            if not self.pixel_operations:
                attributes.remove(4)
            if not self.bright_backgrounds:
                attributes.remove(2)
            return b"\x1b[<0;%sc" % b";".join(b"%d" % a for a in attributes)
        elif marker == "=" and final == "n" and first == 3:
            return b"\x1b[=3;%d;%dn" % (CELL_H, CELL_W)
        elif marker == "?" and not intermediates and final == "S" and numbers[:2] == [2, 1]:
            return b"\x1b[?2;0;%d;%dS" % (WIDTH, HEIGHT)
        elif marker == "?" and not intermediates and final in "hl" and 80 in numbers:
            self.sixel_scrolling_set = final == "h"
        elif marker == "?" and not intermediates and final in "hl" and 33 in numbers:
            self.ice = final == "h"
        elif marker == "?" and intermediates == "$" and final == "p" and self.reports_modes:
            state = (1 if self.sixel_scrolling_set else 2) if first == 80 else 0
            return b"\x1b[?%d;%d$y" % (first, state)
        return b""

    def sgr(self, numbers):
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n == 0 or 40 <= n <= 47 or n == 49:
                self.background_24_bit = False
            elif n == 5 and not self.ice:
                self.blinks += 1
            elif n in (38, 48) and numbers[i + 1:i + 2] == [2]:
                if n == 48:
                    self.background_24_bit = True
                i += 4
            elif n in (38, 48) and numbers[i + 1:i + 2] == [5]:
                if n == 48:
                    self.background_24_bit = False
                i += 2
            i += 1

    # ------------------------------------------------------------ sixel

    def dcs(self, body):
        m = re.match(rb"([0-9;]*)q", body)
        if not m:
            return
        p = [int(v) if v else 0 for v in m.group(1).split(b";")] if m.group(1) else []
        if (p[1] if len(p) > 1 else 0) != 1:
            raise ValueError("this model draws transparent images (P2 = 1) only")
        self.images += 1
        if self.hidden:
            return  # drawn where nothing shows: the page stays black
        ratio = p[0] if p else 0
        iv = {2: 5, 3: 3, 4: 3, 7: 1, 8: 1, 9: 1}.get(ratio, 2)
        ih = 1
        scroll_off = self.sixel_scrolling_set
        if scroll_off:
            left = x = y = 0
        else:
            left = x = (self.col - 1) * CELL_W
            y = (self.row - 1) * CELL_H
        start = (self.row, self.col)
        colour = None
        registers = {}
        drawn = False
        width = rows_left = 0  # the raster attributes' size; rows_left: not yet passed by a newline
        data = m.end()
        i = data
        while i < len(body):
            c = body[i]
            if 63 <= c <= 126 or c == ord("!"):
                count = 1
                if c == ord("!"):
                    n = re.match(rb"!(\d*)", body[i:])
                    count = int(n.group(1) or b"0")
                    i += n.end()
                    if i >= len(body):
                        break
                    c = body[i]
                    if not 63 <= c <= 126:
                        continue
                drawn = True
                bits = c - 63
                span_end = min(x + count * ih, WIDTH)
                if bits and x < WIDTH:
                    for bit in range(6):
                        if bits >> bit & 1:
                            for j in range(iv):
                                row = y + bit * iv + j
                                if 0 <= row < HEIGHT:
                                    self.page[row][x:span_end] = [colour] * (span_end - x)
                x += count * ih
                i += 1
            elif c == ord('"'):
                n = re.match(rb'"(\d*);?(\d*);?(\d*);?(\d*)', body[i:])
                if not drawn:
                    iv = max(int(n.group(1) or b"0"), 1)
                    ih = max(int(n.group(2) or b"0"), 1)
                    width, rows_left = int(n.group(3) or b"0"), int(n.group(4) or b"0")
                i += n.end()
            elif c == ord("#"):
                n = re.match(rb"#(\d*)((?:;\d*)*)", body[i:])
                register = int(n.group(1) or b"0")
                values = [int(v or b"0") for v in n.group(2).split(b";")[1:]]
                if len(values) >= 4 and values[0] == 2:
                    registers[register] = tuple(min(v, 100) for v in values[1:4])
                colour = registers.get(register)
                i += n.end()
            elif c == ord("$"):
                x = left
                i += 1
            elif c == ord("-"):
                i += 1
                band = 6 * iv
                if scroll_off and y + band + band - 1 >= HEIGHT:
                    continue  # ignored: the position stays where it is
                x = left
                y += band
                rows_left -= min(rows_left, 6)
                while y + band - 1 >= HEIGHT:
                    self.scroll_up()
                    y -= CELL_H
            else:
                i += 1
        # The rows the raster attributes gave that no band reached are
        # filled with the background (black after SGR 0).
        y += 6 * iv
        rows_left -= min(rows_left, 6)
        if rows_left and width:
            for row in range(max(y, 0), min(y + rows_left, HEIGHT)):
                self.page[row][left:left + width] = [None] * len(self.page[row][left:left + width])
        if scroll_off:
            self.row, self.col = start
        else:  # the sixel newline at the end
            self.row = min(max((y - 1) // CELL_H + 1, 1), ROWS)
            self.col = min(left // CELL_W + 1, COLS)

    # ------------------------------------------------------------ reading the page

    def screen_entries(self, palette, scale=2):
        """The page read at the centre of each scale x scale block, each
        colour as the nearest entry of palette (8-bit (r, g, b) tuples; sixel
        colours are whole percents): 320 x 200 bytes, black where nothing
        was drawn."""
        nearest = {}

        def entry(percent):
            if percent not in nearest:
                rgb = tuple(round(p * 255 / 100) for p in percent)
                nearest[percent] = min(range(len(palette)),
                                       key=lambda e: sum((a - b) ** 2 for a, b in zip(rgb, palette[e])))
            return nearest[percent]

        return bytes(entry(self.page[y * scale + scale // 2][x * scale + scale // 2] or (0, 0, 0))
                     for y in range(HEIGHT // scale) for x in range(WIDTH // scale))

    def blocks_whole(self, scale=2):
        """True when every scale x scale block of the page is one colour."""
        for y in range(0, HEIGHT, scale):
            rows = self.page[y:y + scale]
            for x in range(0, WIDTH, scale):
                if len({(r[x + dx] or (0, 0, 0)) for r in rows for dx in range(scale)}) != 1:
                    return False
        return True
