"""fTelnet, the HTML5 telnet client that bulletin boards' web pages embed,
as its shipped release script behaves with its default settings (measured
through Debian's websockify in Chromium, 2027-01-04), for the tests of
programs that talk to one.

    term = FTelnet()
    term.start()                     # what it sends on connecting
    replies = term.receive(data)     # bytes from the board: telnet answers at once
    replies = term.draw(seconds)     # draws for that long: answers as it reaches the questions
    term.drawn_all()                 # nothing left to draw
    term.drawn                       # the data bytes drawn, in order
    term.screen                      # 25 rows of 80 (character, fg, bg); colours 0..15
    term.scrolls                     # text rows the page has scrolled up

The page reads the WebSocket as fast as bytes come, so TCP never holds the
board back, and draws what it holds at its own pace: about 6.5 KB a second
behind other output (6.2 to 6.9 measured; the first read after a quiet
spell takes what has come at once, modelled as a credit of at most 8 KB).
It answers in order, once it has drawn everything before the question:
CSI c with CSI ? 50;86;84;88 c, CSI 6 n with the cursor's place, CSI 5 n
with CSI 0 n, CSI ? 2 ; 1 S with CSI ? 2;0;960;575 S (its canvas); nothing
else (CSI 14 t, 16 t, 18 t, ? 80 $ p, < 0 c, DECRQSS: unknown). It ignores
CSI ? 7 l and wraps as soon as the last column is written, so writing the
last row's last cell scrolls the page. SGR 0, 1, 22, 30-37, 39, 40-47, 49,
90-97 and 100-107 are known; 38 and 48 take their colour's parameters
(a colour outside the 16 is kept as -1). Its 16 colours are the VGA's; bytes
0x80-0xFF are code page 437. Telnet: it sends IAC WONT ECHO and IAC WILL
SEND-LOCATION on connecting, answers DO NAWS with WILL NAWS and its 80 x 25,
DO TTYPE with WILL TTYPE and "ansi-bbs", WILL ECHO and WILL SGA with DO,
and anything else with a refusal. Its Enter is CR alone.
"""

import re

COLS, ROWS = 80, 25
RATE = 6500.0       # bytes drawn a second
CREDIT = 8192.0     # the most drawn at once after a quiet spell

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS, SEND_LOCATION = 1, 3, 24, 31, 23

_CSI = re.compile(rb"\x1b\[([0-?]*)([ -/]*)([@-~])")
_STRING = re.compile(rb"\x1b[P_\]^X].*?(?:\x1b\\|\x07)", re.S)


class FTelnet:
    def __init__(self, wraps_at_once=True):
        """wraps_at_once=False: a VT100's wrap (the cursor stays on the last
        column), for a screen to hold fTelnet's against."""
        self.wraps_at_once = wraps_at_once
        self.screen = [[(" ", 7, 0)] * COLS for _ in range(ROWS)]
        self.row = self.col = 0
        self.fg, self.bg = 7, 0
        self.scrolls = 0
        self.waiting = bytearray()  # received, not yet drawn
        self.telnet = bytearray()   # a telnet command not whole yet
        self.credit = CREDIT
        self.drawn = bytearray()    # data bytes drawn, in all

    # ------------------------------------------------------------ telnet

    def start(self):
        return bytes([IAC, WONT, ECHO, IAC, WILL, SEND_LOCATION])

    def receive(self, data):
        """Takes bytes from the board; returns its telnet answers, sent at once."""
        replies = bytearray()
        buf = self.telnet + data
        self.telnet = bytearray()
        i = 0
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                self.waiting.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            verb = buf[i + 1]
            if verb == IAC:
                self.waiting.append(IAC)
                i += 2
            elif verb in (WILL, WONT, DO, DONT):
                if i + 2 >= len(buf):
                    break
                replies += self.negotiate(verb, buf[i + 2])
                i += 3
            elif verb == SB:
                end = buf.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                if buf[i + 2:i + 4] == bytes([TTYPE, 1]):  # SEND
                    replies += bytes([IAC, SB, TTYPE, 0]) + b"ansi-bbs" + bytes([IAC, SE])
                i = end + 2
            else:
                i += 2
        self.telnet = bytearray(buf[i:])
        return bytes(replies)

    def negotiate(self, verb, option):
        if verb == DO and option == NAWS:
            return bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, COLS, 0, ROWS, IAC, SE])
        if verb == DO and option == TTYPE:
            return bytes([IAC, WILL, TTYPE])
        if verb == WILL and option in (ECHO, SGA):
            return bytes([IAC, DO, option])
        if verb == DO:
            return bytes([IAC, WONT, option])
        if verb == WILL:
            return bytes([IAC, DONT, option])
        return b""

    # ------------------------------------------------------------ drawing

    def drawn_all(self):
        return not self.waiting

    def draw(self, seconds):
        """Draws for `seconds` at its pace; returns the answers to the
        questions it reached."""
        self.credit = min(CREDIT, self.credit + RATE * seconds)
        replies = bytearray()
        while self.waiting and self.credit >= 1:
            n = self.unit(self.waiting)
            if n == 0:
                break  # a sequence not whole yet
            unit = bytes(self.waiting[:n])
            del self.waiting[:n]
            self.credit -= n
            self.drawn += unit
            replies += self.play(unit)
        return bytes(replies)

    def play_all(self, data):
        """Draws `data` at once, whatever the pace; returns the answers."""
        self.waiting += data
        self.credit = float("inf")
        replies = self.draw(0)
        self.credit = CREDIT
        return replies

    @staticmethod
    def unit(data):
        """The length of the character or sequence that starts data; 0
        when it has not all come."""
        if data[0] != 0x1b:
            return 1
        if len(data) < 2:
            return 0
        if data[1] == ord("["):
            m = _CSI.match(data)
            if m:
                return m.end()
            cut = re.match(rb"\x1b\[[0-?]*[ -/]*\x1b", bytes(data))
            if cut:  # ESC ends a sequence cut short, and begins the next
                return cut.end() - 1
            return 0 if len(data) < 64 else 2
        if data[1] in b"P_]^X":
            m = _STRING.match(data)
            return m.end() if m else 0
        return 2

    def play(self, unit):
        if unit[0] != 0x1b:
            b = unit[0]
            if b == 13:
                self.col = 0
            elif b == 10:
                self.line_feed()
            elif b in (0, 7, 8, 9, 12):
                pass
            else:
                self.put(bytes([b]).decode("cp437"))
            return b""
        m = _CSI.match(unit)
        if not m:
            return b""  # a string command, or ESC and a byte: taken, shown as nothing
        params, final = m.group(1).decode(), m.group(3).decode()
        marker = params[:1] if params[:1] in "?=<>" else ""
        numbers = [int(p) if p.isdigit() else 0 for p in params[len(marker):].split(";")] if params[len(marker):] else []
        first = numbers[0] if numbers else 0
        if marker == "?":
            if final == "S" and numbers[:2] == [2, 1]:
                return b"\x1b[?2;0;960;575S"
            return b""  # ?7l among them: ignored
        if marker:
            return b""
        if final == "c" and first == 0:
            return b"\x1b[?50;86;84;88c"
        if final in "Hf":
            self.row = min(max(first, 1), ROWS) - 1
            self.col = min(max(numbers[1] if len(numbers) > 1 else 1, 1), COLS) - 1
        elif final == "C":
            self.col = min(self.col + max(first, 1), COLS - 1)
        elif final == "J" and first == 2:
            self.screen = [[(" ", 7, self.bg)] * COLS for _ in range(ROWS)]
            self.row = self.col = 0
        elif final == "m":
            self.sgr(numbers or [0])
        elif final == "n" and first == 6:
            return b"\x1b[%d;%dR" % (self.row + 1, self.col + 1)
        elif final == "n" and first == 5:
            return b"\x1b[0n"
        return b""

    def sgr(self, numbers):
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n == 0:
                self.fg, self.bg = 7, 0
            elif n == 1:
                self.fg |= 8
            elif n == 22:
                self.fg &= 7
            elif 30 <= n <= 37:
                self.fg = self.fg & 8 | n - 30
            elif n == 39:
                self.fg = self.fg & 8 | 7
            elif 40 <= n <= 47:
                self.bg = n - 40
            elif n == 49:
                self.bg = 0
            elif 90 <= n <= 97:
                self.fg = n - 90 + 8
            elif 100 <= n <= 107:
                self.bg = n - 100
            elif n in (38, 48):
                form = numbers[i + 1] if i + 1 < len(numbers) else 0
                if n == 38:
                    self.fg = -1
                else:
                    self.bg = -1
                i += 4 if form == 2 else 2 if form == 5 else 0
            i += 1

    def put(self, ch):
        self.screen[self.row][self.col] = (ch, self.fg, self.bg)
        if self.col + 1 < COLS:
            self.col += 1
        elif self.wraps_at_once:  # as soon as the last column is written
            self.col = 0
            self.line_feed()

    def line_feed(self):
        if self.row == ROWS - 1:
            self.screen = self.screen[1:] + [[(" ", 7, self.bg)] * COLS]
            self.scrolls += 1
        else:
            self.row += 1
