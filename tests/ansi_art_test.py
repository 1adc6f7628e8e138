"""The 16-colour code page 437 picture against Debian's chafa, and the .ans
files of bbs-intro-capture: their text, their SAUCE record, ansilove's
rendering of them (tests/support/picture_error.py measures the pictures).

Usage: ansi_art_test.py CAPTURE_TOOL. 77: ansilove, chafa, iconv, numpy or
Pillow is missing."""
import datetime
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__))))
from support import processes  # noqa: E402

try:
    from support import picture_error  # noqa: E402
except ImportError as missing:
    print("skipped: %s (Debian's python3-numpy and python3-pil)" % missing)
    sys.exit(77)

CAPTURE = None

# Frames of both pages, the lights together (1) and apart (815), between.
FRAMES = {1: "page 1, lights together", 100: "page 2", 300: "page 1", 815: "page 1, lights apart",
          1000: "page 2, lights apart"}
# The door's text must stay readable: its lines are drawn at half the
# picture's width, white over a dark background. Where the relief is one
# grey (lights together) that costs more than chafa, which draws the text as
# blocks; measured: without its lines the door's picture of frame 1 is
# about as near as chafa's (3.9 against 3.8), with them 1.7 times further. There it may be at most this
# much further than chafa; everywhere else no further.
LIGHTS_TOGETHER_ALLOWANCE = 1.75


def run(*args, **kw):
    return subprocess.run([CAPTURE, *map(str, args)], capture_output=True, timeout=120, **kw)


def sauce(data):
    """The SAUCE record's fields, read by its published layout."""
    assert data[-129] == 0x1A, "the end-of-file mark precedes the record"
    r = data[-128:]
    fields = struct.unpack("<5s2s35s20s20s8sIBBHHHHBB22s", r)
    names = ("id", "version", "title", "author", "group", "date", "size", "data_type", "file_type",
             "tinfo1", "tinfo2", "tinfo3", "tinfo4", "comments", "flags", "font")
    return dict(zip(names, fields))


class Screen:
    """What an 80 x 25 code page 437 screen shows after an ANSI file, as a
    board's caller on SyncTERM sees it (CTerm): CUP, CUF, ED 2 and the SGR
    that ANSI.SYS and ansilove know (0, 1, 30-37, 40-47; anything else, SGR
    22 among them, fails); characters that wrap as soon as the 80th column is
    written, so that writing the last row's last cell scrolls the page up a
    row (counted in `scrolls`)."""

    def __init__(self):
        self.chars = [[" "] * 80 for _ in range(25)]
        self.colours = [[(7, 0)] * 80 for _ in range(25)]
        self.row = self.col = 0
        self.fg, self.bg = 7, 0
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
                        elif 30 <= p <= 37:
                            self.fg = self.fg & 8 | p - 30
                        elif 40 <= p <= 47:
                            self.bg = p - 40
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
                out += b"\x1b[%d;%dH\x1b[0;%s3%d;4%dm" % (r + 1, c + 1, b"1;" if fg & 8 else b"", fg & 7, bg)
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


class Pictures(unittest.TestCase):
    def test_each_frame_at_least_as_near_as_chafa_and_the_mean_three_quarters(self):
        ours, theirs = {}, {}
        with tempfile.TemporaryDirectory(prefix="bbs-intro-ansi-") as folder:
            for frame in FRAMES:
                png, ans = os.path.join(folder, "%d.png" % frame), os.path.join(folder, "%d.ans" % frame)
                for out in (png, ans):
                    self.assertEqual(run("--first", frame, "--frames", 1, out).returncode, 0)
                ours[frame] = picture_error.ans_error(png, ans, folder)
                theirs[frame] = picture_error.chafa_error(png, folder)
        report = ", ".join("%d: %.2f (chafa %.2f)" % (f, ours[f], theirs[f]) for f in FRAMES)
        print("mean CIE76 after a blur of sigma 4:", report)
        for frame, what in FRAMES.items():
            bound = theirs[frame] * (LIGHTS_TOGETHER_ALLOWANCE if frame == 1 else 1.0)
            self.assertLessEqual(ours[frame], bound, "frame %d (%s): %s" % (frame, what, report))
        mean_ours, mean_theirs = sum(ours.values()) / len(ours), sum(theirs.values()) / len(theirs)
        self.assertLessEqual(mean_ours, 0.75 * mean_theirs, report)


class AnsFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="bbs-intro-ans-")
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def capture(self, *args, env=None):
        out = self.path("out.ans")
        done = run(*args, out, env={**os.environ, **(env or {})})
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(out, "rb") as f:
            return f.read()

    def test_every_line_of_both_pages_reads_as_cp437(self):
        # Frame 1 shows page 1, frame 65 page 2 (64 frames a page).
        page_1 = ["»» VOXELMOON ««", "sysops : QUASAR .NEBULA", "LUMEN .PHOSPHOR", "co-sysops : ZIRCON .KILOWATT",
                  "BYTEFOX .VOID", "NIGHTJAR .HALCYON", "oriented", "DEMOS/PPE/UNDERGROUND/ART",
                  "NoDE [1] 1-555-0101 (24H) USR VI 33.6", "NoDE [2] 1-555-0102 (24H) USR V34",
                  "NoDE [3] 1-555-0103 PM ZOLTRIX VFC"]
        page_2 = ["-= WORLD HQ FOR =-", "NEBULA CRYPTIC VOID PHOSPHOR ORBITAL", "KILOWATT AURORA FLUX TANGERINE",
                  "HALCYON & some others", "-= EUROPE HQ FOR =-", "IRONGLASS MOTHWING", "-= FRENCH HQ FOR =-",
                  "LUCIOLE MISTRAL ABSINTHE CORBEAU NOIR", "BRUME SAPHIR ORAGE VERGLAS CIGUE",
                  "PAPILLON/ECLAIR FANTOME GIVRE LYNX", "RAFALE COMETE TOURNESOL BRASIER ILE", "& many others ..",
                  "-= DISTRIBUTION SITES FOR =-", "NEBULA,FLUX,HALCYON,VOID,SAPHIR..."]
        for first, words in ((1, page_1), (65, page_2)):
            data = self.capture("--first", first, "--frames", 1)
            rows = Screen().feed(data[:-129]).text()
            for word in " ".join(words).split():  # a line's blanks show the relief
                self.assertTrue(any(word in r for r in rows), "%r not on frame %d:\n%s" % (word, first, "\n".join(rows)))

    def test_sauce_record_field_by_field(self):
        data = self.capture("--frames", 1, env={"SOURCE_DATE_EPOCH": "1700000000"})
        s = sauce(data)
        self.assertEqual((s["id"], s["version"]), (b"SAUCE", b"00"))
        self.assertEqual(s["title"], b"VOXELMOON".ljust(35))
        self.assertEqual(s["author"], b"QUASAR".ljust(20))
        self.assertEqual(s["group"], b"NEBULA".ljust(20))
        self.assertEqual(s["date"], b"20231114")  # 1700000000 s: 14 November 2023, 22:13 UTC
        self.assertEqual(s["size"], len(data) - 129)
        self.assertEqual((s["data_type"], s["file_type"], s["tinfo1"], s["tinfo2"]), (1, 1, 80, 25))
        self.assertEqual(s["flags"] & 1, 0, "no iCE colours: no bright background is used")
        self.assertEqual(s["font"].rstrip(b"\0"), b"IBM VGA")
        today = self.capture("--frames", 1, env={"SOURCE_DATE_EPOCH": ""})
        self.assertEqual(sauce(today)["date"], datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%d").encode())

    def test_board_with_non_ascii_names_in_cp437(self):
        board = self.path("board.toml")
        with open(board, "w", encoding="utf-8") as f:
            f.write('name = "ÇÅFÉ BBS"\nsysop_1_handle = "ÑANDÜ"\n')
        data = self.capture("--frames", 1, "--board", board)
        s = sauce(data)
        self.assertEqual(s["title"], "ÇÅFÉ BBS".encode("cp437").ljust(35))
        self.assertEqual(s["author"], "ÑANDÜ".encode("cp437").ljust(20))
        rows = Screen().feed(data[:-129]).text()
        self.assertTrue(any("ÇÅFÉ BBS" in r for r in rows))

    def test_syncterm_shows_each_cell_where_ansilove_draws_it(self):
        # A board shows the bytes before the SAUCE record. On a CTerm, which
        # wraps at once, nothing scrolls; ansilove draws the same cells as
        # the screen they leave: one frame of each page, and an ANSImation's
        # last screen (811 frames, the lights apart).
        for first, frames in ((1, 1), (65, 1), (1, 811)):
            with self.subTest(first=first, frames=frames):
                data = self.capture("--first", first, "--frames", frames)
                screen = Screen().feed(data[:data.rindex(b"\x1a")])
                self.assertEqual(screen.scrolls, 0, "the page scrolled on a terminal that wraps at once")
                self.assertEqual(screen.chars[24][79], " ", "the last cell was written")
                pictures = []
                for name, content in (("file", data), ("cells", screen.cells_ans())):
                    ans, png = self.path(name + ".ans"), self.path(name + ".png")
                    with open(ans, "wb") as f:
                        f.write(content)
                    picture_error.render(ans, png)
                    pictures.append(picture_error.rgb_of(png))
                differ = (pictures[0] != pictures[1]).any(axis=-1)
                cells = {(y // 16, x // 8) for y, x in zip(*differ.nonzero())}
                self.assertEqual(len(cells), 0, "cells ansilove draws elsewhere: %s" % sorted(cells)[:10])

    def test_an_animation_draws_each_frame_over_the_last_and_ansilove_takes_it(self):
        one = self.capture("--first", 2, "--frames", 1)
        both = self.capture("--frames", 2)
        # The second frame's changes, played over the first, give frame 2.
        self.assertEqual(Screen().feed(both[:-129]).looks(), Screen().feed(one[:-129]).looks())
        self.assertLess(len(both) - 129, 2 * (len(one) - 129), "the second frame sends its changes only")
        out = self.path("out.ans")
        with open(out, "wb") as f:
            f.write(both)
        picture_error.render(out, self.path("out.png"))


def main():
    global CAPTURE
    if len(sys.argv) != 2:
        sys.exit("usage: ansi_art_test.py CAPTURE_TOOL")
    CAPTURE = sys.argv.pop()
    processes.skip_unless_installed("ansilove", "chafa", "iconv")
    processes.run_tests()


if __name__ == "__main__":
    main()
