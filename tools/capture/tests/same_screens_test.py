#!/usr/bin/env python3
"""A cross build's bbs-intro-capture against the host build's: the same bytes.

Usage: same_screens_test.py TARGET_CAPTURE HOST_CAPTURE [unittest args]

TARGET_CAPTURE is the cross build's program as a command that runs it under
the emulator; HOST_CAPTURE is the host build's. Both write all 1920 screens
of one period as raw files, which must be equal byte for byte, then the same
frames as indexed PNG files (libpng and zlib of each build), the screens
of a board file, and ANSI art in the 16 colours, whose tables rest on
floating point and sorting.
"""

import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)

TARGET = HOST = None
SCREEN = 64000
PERIOD = 1920
BOARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "fixtures", "made_board.toml")


def first_difference(a, b):
    """(frame, x, y) of the first byte in which two raw files differ."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        at = 0
        while True:
            ca, cb = fa.read(SCREEN), fb.read(SCREEN)
            if ca != cb:
                i = next((k for k, (x, y) in enumerate(zip(ca, cb)) if x != y), min(len(ca), len(cb)))
                return at + 1, i % 320, i // 320
            if not ca:
                return None
            at += 1


class SameScreens(unittest.TestCase):
    def setUp(self):
        if not os.access(HOST, os.X_OK):
            self.fail("%s is missing: build the host first (cmake --preset default && "
                      "cmake --build --preset default)" % HOST)
        self.dir = tempfile.mkdtemp(prefix="bbs-intro-cross-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def both(self, args, name):
        """Runs both programs with args and the output NAME; their two paths."""
        paths = []
        for side, program in (("target", TARGET), ("host", HOST)):
            os.makedirs(os.path.join(self.dir, side), exist_ok=True)
            path = os.path.join(self.dir, side, name)
            r = subprocess.run([program] + args + [path], capture_output=True, text=True, timeout=600)
            self.assertEqual(r.returncode, 0, "%s %s: %s" % (side, " ".join(args), r.stderr))
            paths.append(path)
        return paths

    def assert_same_raw(self, target, host, frames):
        self.assertEqual(os.path.getsize(host), frames * SCREEN)
        self.assertEqual(os.path.getsize(target), frames * SCREEN)
        self.assertIsNone(first_difference(target, host), "first differing frame, x, y")

    def test_every_screen_of_a_period_is_the_hosts(self):
        self.assert_same_raw(*self.both(["--loops", "1"], "period.raw"), PERIOD)

    def test_png_files_are_the_hosts(self):
        # Frames 63 to 66: page 1 and the turn to page 2.
        target, host = self.both(["--frames", "4", "--first", "63"], "turn.png")
        for n in range(1, 5):
            a, b = ("%s-%04d.png" % (p[:-4], n) for p in (target, host))
            self.assertTrue(filecmp.cmp(a, b, shallow=False), "frame %d's PNG differs" % (62 + n))

    def test_a_board_files_screens_are_the_hosts(self):
        self.assert_same_raw(*self.both(["--board", BOARD, "--frames", "130"], "board.raw"), 130)

    def test_ansi_art_is_the_hosts(self):
        # A lap of the lights on both pages, in 8 and in 16 backgrounds; one date.
        os.environ["SOURCE_DATE_EPOCH"] = "1700000000"
        for args in (["--frames", "120"], ["--ice", "--first", "700", "--frames", "120"]):
            with self.subTest(args=args):
                target, host = self.both(args, "art.ans")
                self.assertTrue(filecmp.cmp(target, host, shallow=False), "the .ans files differ")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    TARGET, HOST = (os.path.abspath(a) for a in sys.argv[1:3])
    processes.run_tests(sys.argv[:1] + sys.argv[3:])
