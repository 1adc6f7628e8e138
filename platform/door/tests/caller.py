"""The caller's side of a door, for the door's tests: drop files, a board
file of invented content, a screen that takes what the door writes, the
telnet stream taken apart, and sixel images decoded.

    Screen(80, 25).feed(data).rows()       the characters, one string a row
    split_telnet(raw) -> (data, commands)  raises on a lone IAC
    sixel_images(data) -> [(w, h, pixels)] pixels: (r, g, b) in percent, or None
"""

import re

# A board for the tests: its name holds U+00A0, code page 437's 0xFF, so
# that what a socket door writes has 0xFF bytes for telnet to double.
BOARD_NAME = "TIDE\u00a0POOL"
BOARD_SYSOP = "KRILLWAVE"
BOARD_TOML = f'name = "{BOARD_NAME}"\nsysop_1_handle = "{BOARD_SYSOP}"\n'

FRAME_ENDS = b"\x1b[?2026l"
IAC, SB, SE = 255, 250, 240
WILL, WONT, DO, DONT = 251, 252, 253, 254
NAWS = 31


def crlf(lines):
    return "".join(f"{line}\r\n" for line in lines).encode("cp437")


def door32(comm=0, handle=-1, emulation=1, minutes=30, alias="NEMO TESTER"):
    """DOOR32.SYS: comm type, handle, baud, BBS, user number, real name,
    alias, security level, minutes left, emulation, node."""
    return crlf([comm, handle, 38400, "Made-Up Board", 7, "Nemo Tester", alias, 20, minutes, emulation, 1])


def door_sys(graphics="GR", rows=25, minutes=30, port="COM0:"):
    """DOOR.SYS, 52 lines: 1 the port (COM0: local), 4 node, 10 name, 19 minutes
    left, 20 graphics, 21 rows, 36 alias; the rest filler that is never read."""
    lines = ["0"] * 52
    lines[0] = port
    lines[3] = "1"
    lines[9] = "NEMO TESTER"
    lines[18] = str(minutes)
    lines[19] = graphics
    lines[20] = str(rows)
    lines[35] = "NEMO"
    return crlf(lines)


def dorinfo(graphics=1, minutes=30):
    """DORINFO1.DEF, 13 lines: 4 COM0, 7/8 the name, 10 graphics, 12 minutes left."""
    return crlf(["MADE-UP BOARD", "SYSOP", "OF IT", "COM0", "38400 BAUD,N,8,1", "0", "NEMO", "TESTER",
                 "NOWHERE", str(graphics), "20", str(minutes), "-1"])


def bbsdev(comm="stdio", handle="", columns=80, rows=25, ansi="Y", encoding="CP437", logoff=""):
    """BBSDEV.DRP: version, comm type, its parameter, alias, ..., columns,
    rows, ANSI, RIP, CTerm version, logoff, encoding, ..., node (line 18)."""
    lines = ["1.0", comm, str(handle), "NEMO", "Nemo Tester", str(columns), str(rows), ansi, "N", "", logoff,
             encoding, "", "", "", "", "", "1", ""]
    return "".join(f"{line}\n" for line in lines).encode("utf-8")


class Screen:
    """What the door's control sequences and characters leave on a screen of
    cols x rows: cursor moves (CUP, CUF), erase in display, characters in
    code page 437 or UTF-8; colours and modes are taken and ignored, and so
    are device control strings (sixel images)."""

    CSI = re.compile(rb"\x1b\[([0-?]*)([ -/]*)([@-~])")

    def __init__(self, cols, rows, charset="cp437"):
        self.cols, self.rows, self.charset = cols, rows, charset
        self.cells = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0

    def put(self, ch):
        if 0 <= self.row < self.rows and 0 <= self.col < self.cols:
            self.cells[self.row][self.col] = ch
        self.col = min(self.col + 1, self.cols - 1)

    def feed(self, data):
        i = 0
        text = bytearray()

        def flush():
            for ch in bytes(text).decode(self.charset, errors="replace"):
                self.put(ch)
            text.clear()

        while i < len(data):
            b = data[i]
            if b == 0x1b:
                flush()
                m = self.CSI.match(data, i)
                if m:
                    self.csi(m.group(1).decode(), m.group(3).decode())
                    i = m.end()
                elif data[i + 1:i + 2] == b"P":
                    end = data.find(b"\x1b\\", i)
                    i = len(data) if end < 0 else end + 2
                else:
                    i += 2
                continue
            if b == 13:
                flush()
                self.col = 0
            elif b == 10:
                flush()
                self.row = min(self.row + 1, self.rows - 1)
            elif b >= 32:
                text.append(b)
            i += 1
        flush()
        return self

    def csi(self, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        if final == "H":
            self.row = (numbers[0] if numbers and numbers[0] else 1) - 1
            self.col = (numbers[1] if len(numbers) > 1 and numbers[1] else 1) - 1
        elif final == "C":
            self.col = min(self.col + (numbers[0] if numbers and numbers[0] else 1), self.cols - 1)
        elif final == "J" and numbers[:1] == [2]:
            self.cells = [[" "] * self.cols for _ in range(self.rows)]

    def rows_text(self):
        return ["".join(r) for r in self.cells]


def split_telnet(raw):
    """The data and the commands of a telnet stream (RFC 854): IAC IAC is a
    0xFF data byte; IAC WILL/WONT/DO/DONT x, IAC SB ... IAC SE and IAC
    240..249 are commands. Anything else after IAC raises ValueError."""
    data, commands = bytearray(), []
    i = 0
    while True:
        j = raw.find(b"\xff", i)
        if j < 0:
            data += raw[i:]
            return bytes(data), commands
        data += raw[i:j]
        if j + 1 >= len(raw):
            raise ValueError(f"a lone IAC at the end, byte {j}")
        verb = raw[j + 1]
        if verb == IAC:
            data.append(IAC)
            i = j + 2
        elif verb in (WILL, WONT, DO, DONT):
            commands.append(raw[j:j + 3])
            i = j + 3
        elif verb == SB:
            end = raw.find(b"\xff\xf0", j)
            if end < 0:
                raise ValueError(f"a subnegotiation that never ends, byte {j}")
            commands.append(raw[j:end + 2])
            i = end + 2
        elif 240 <= verb <= 249:
            commands.append(raw[j:j + 2])
            i = j + 2
        else:
            raise ValueError(f"IAC followed by {verb:#04x} at byte {j}: a 0xFF that was not doubled")


def sixel_images(data):
    """Every whole sixel image (DCS ... q ... ST) in data, decoded: its
    raster width and height and its pixels row by row, each the colour of
    the register that drew it (r, g, b in percent, as defined in the image)
    or None where nothing was drawn."""
    images = []
    for m in re.finditer(rb"\x1bP[0-9;]*q(.*?)\x1b\\", data, re.S):
        body = m.group(1)
        r = re.match(rb'"(\d+);(\d+);(\d+);(\d+)', body)
        width, height = int(r.group(3)), int(r.group(4))
        pixels = [None] * (width * height)
        registers, colour = {}, None
        x = band = 0
        i = r.end()
        while i < len(body):
            c = body[i]
            if c == ord("#"):
                d = re.match(rb"#(\d+)(?:;2;(\d+);(\d+);(\d+))?", body[i:])
                n = int(d.group(1))
                if d.group(2) is not None:
                    registers[n] = tuple(int(d.group(k)) for k in (2, 3, 4))
                else:
                    colour = registers[n]
                i += d.end()
                continue
            count = 1
            if c == ord("!"):
                d = re.match(rb"!(\d+)", body[i:])
                count = int(d.group(1))
                i += d.end()
                c = body[i]
            if c == ord("$"):
                x = 0
            elif c == ord("-"):
                x, band = 0, band + 1
            elif 63 <= c <= 126:
                bits = c - 63
                for dx in range(count):
                    for bit in range(6):
                        y = band * 6 + bit
                        if bits >> bit & 1 and y < height and x + dx < width:
                            pixels[y * width + x + dx] = colour
                x += count
            i += 1
        images.append((width, height, pixels))
    return images
