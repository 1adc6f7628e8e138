#!/usr/bin/env python3
"""scripts/serve-web --board FILE as a person starts it.

Usage: serve_board_test.py SERVE_WEB SITE_DIR. FILE, named from where the
command is given, is served as /board.toml beside the built page, and edited
it is served afresh; a FILE that is not a readable file is refused with one
line and status 2 before anything is built or served.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)
from support.web import get  # noqa: E402

SERVE_WEB = SITE = None


class ServeBoard(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_the_board_file_is_the_pages_board_toml(self):
        board = os.path.join(self.dir.name, "my board.toml")
        with open(board, "w") as f:
            f.write('name = "NIGHTOWL"\n')
        server = subprocess.Popen([SERVE_WEB, "--board", "my board.toml", "0"], cwd=self.dir.name,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(processes.stop, server)
        line = server.stdout.readline()
        m = re.fullmatch(r"serve-web: the intro is at http://localhost:(\d+)/ \(Ctrl\+C stops\)\n", line)
        self.assertTrue(m, line)
        port = int(m.group(1))
        self.assertEqual(get(port, "/board.toml"), (200, b'name = "NIGHTOWL"\n'))
        with open(os.path.join(SITE, "index.html"), "rb") as f:
            self.assertEqual(get(port, "/"), (200, f.read()))
        with open(board, "w") as f:
            f.write('name = "LATE OWL"\n')
        self.assertEqual(get(port, "/board.toml"), (200, b'name = "LATE OWL"\n'), "the file is read afresh")
        # The built site is a sibling of the folder served: no path reaches it.
        for path in ("/../site/index.html", "/%2e%2e/site/index.html"):
            with self.subTest(path=path):
                self.assertEqual(get(port, path)[0], 404)

    def test_a_board_that_is_not_a_readable_file_is_refused(self):
        cases = [
            (["--board"], "serve-web: --board needs a board file, e.g. scripts/serve-web --board myboard.toml\n"),
            (["--board", "missing.toml"], "serve-web: --board missing.toml: not a readable file: give a board file "
                                          "(bbs-intro-board new myboard.toml writes one)\n"),
            (["--board", "."], "serve-web: --board .: not a readable file: give a board file "
                               "(bbs-intro-board new myboard.toml writes one)\n"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                run = subprocess.run([SERVE_WEB, *args], cwd=self.dir.name, capture_output=True, text=True,
                                     timeout=30)
                self.assertEqual((run.returncode, run.stdout, run.stderr), (2, "", line))


if __name__ == "__main__":
    SERVE_WEB, SITE = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
