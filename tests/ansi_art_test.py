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
from support.ans_screen import Screen  # noqa: E402

try:
    from support import picture_error  # noqa: E402
except ImportError as missing:
    print("skipped: %s (Debian's python3-numpy and python3-pil)" % missing)
    sys.exit(77)

CAPTURE = None

# Frames of both pages, the lights together (1: a grey relief) and apart
# (815), between.
FRAMES = {1: "page 1, lights together", 100: "page 2", 300: "page 1", 815: "page 1, lights apart",
          1000: "page 2, lights apart"}

# The backgrounds under which bright white reads (4.5:1 and more): black,
# red, brown, blue, magenta; with iCE colours dark grey and light blue too.
READABLE = {0, 1, 3, 4, 5}
READABLE_ICE = READABLE | {8, 12}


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


class Pictures(unittest.TestCase):
    """The relief of the picture measured against the relief: the frame
    without its page, over the cells that hold no written character, beside
    chafa's picture of that same relief over the same cells. A piece of the
    frame's large text, or a background that is not the relief's, is an
    error there."""

    def measure(self, folder, frame, *options):
        m = picture_error.against_relief(CAPTURE, folder, frame, ice="--ice" in options)
        return m["ours_error"], m["chafa_error"]

    def test_the_relief_as_near_as_chafa_on_each_frame_and_the_mean_three_quarters(self):
        ours, theirs = {}, {}
        with tempfile.TemporaryDirectory(prefix="bbs-intro-ansi-") as folder:
            for frame in FRAMES:
                ours[frame], theirs[frame] = self.measure(folder, frame)
        report = ", ".join("%d: %.2f (chafa %.2f)" % (f, ours[f], theirs[f]) for f in FRAMES)
        print("the relief, mean CIE76 after a blur of sigma 4:", report)
        for frame, what in FRAMES.items():
            self.assertLessEqual(ours[frame], theirs[frame], "frame %d (%s): %s" % (frame, what, report))
        mean_ours, mean_theirs = sum(ours.values()) / len(ours), sum(theirs.values()) / len(theirs)
        self.assertLessEqual(mean_ours, 0.75 * mean_theirs, report)

    def test_ice_colours_come_nearer_on_the_grey_relief_its_lines_included(self):
        # Over every cell, the lines' too, against the relief; the frame's
        # large text is no measure for lines written a cell a character.
        none = [[False] * 80 for _ in range(25)]
        with tempfile.TemporaryDirectory(prefix="bbs-intro-ansi-") as folder:
            relief = os.path.join(folder, "1-relief.png")
            plain, chafa = self.measure(folder, 1)
            ice, _ = self.measure(folder, 1, "--ice")
            plain_all, ice_all, chafa_all = (picture_error.cells_error(relief, os.path.join(folder, p), none)
                                             for p in ("1.ans.png", "1-ice.ans.png", "1-chafa.png"))
        print("frame 1, the relief: %.2f, with iCE colours %.2f (chafa %.2f); every cell: %.2f, with iCE colours %.2f "
              "(chafa %.2f)" % (plain, ice, chafa, plain_all, ice_all, chafa_all))
        self.assertLess(ice, plain)
        self.assertLess(ice_all, plain_all)
        self.assertLess(ice_all, chafa_all)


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
        # Each word bright white on one background under which it reads, in
        # the 8 colours and in iCE colours, on a grey relief and a coloured one.
        for first, words, options in ((1, page_1, ()), (65, page_2, ()), (1, page_1, ("--ice",)),
                                      (815, page_1, ()), (815, page_1, ("--ice",))):
            data = self.capture("--first", first, "--frames", 1, *options)
            ice = bool(options)
            screen = Screen(ice).feed(data[:-129])
            rows = screen.text()
            for word in " ".join(words).split():  # a line's blanks show the relief
                self.assertTrue(any(word in r for r in rows), "%r not on frame %d:\n%s" % (word, first, "\n".join(rows)))
            for r, (written, colours) in enumerate(zip(screen.written(), screen.colours)):
                backgrounds = []  # of the word being read
                for c in range(80):
                    if not written[c]:
                        backgrounds = []
                        continue
                    fg, bg = colours[c]
                    where = "frame %d %s row %d column %d: %r" % (first, options, r, c, rows[r])
                    self.assertEqual(fg, 15, where)
                    self.assertIn(bg, READABLE_ICE if ice else READABLE, where)
                    self.assertTrue(not backgrounds or backgrounds[-1] == bg, "one background a word: " + where)
                    backgrounds.append(bg)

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
        self.assertEqual(sauce(self.capture("--frames", 1, "--ice"))["flags"], 0x03, "iCE colours, an 8-pixel font")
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
        # In iCE colours, ansilove -i draws the blink bit as a bright
        # background, as a CTerm does after CSI ? 33 h.
        for first, frames, ice in ((1, 1, False), (65, 1, False), (1, 811, False), (1, 1, True), (1, 811, True)):
            with self.subTest(first=first, frames=frames, ice=ice):
                data = self.capture("--first", first, "--frames", frames, *(["--ice"] if ice else []))
                screen = Screen(ice).feed(data[:-129])
                if ice:
                    self.assertTrue(any(bg > 7 for row in screen.colours for _, bg in row), "no bright background")
                self.assertEqual(screen.scrolls, 0, "the page scrolled on a terminal that wraps at once")
                self.assertEqual(screen.chars[24][79], " ", "the last cell was written")
                pictures = []
                for name, content in (("file", data), ("cells", screen.cells_ans())):
                    ans, png = self.path(name + ".ans"), self.path(name + ".png")
                    with open(ans, "wb") as f:
                        f.write(content)
                    picture_error.render(ans, png, ice)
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
