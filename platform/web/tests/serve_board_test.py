#!/usr/bin/env python3
"""scripts/serve-web --board FILE as a person starts it.

Usage: serve_board_test.py SERVE_WEB SITE_DIR. FILE, named from where the
command is given, is served as /board.toml beside the built page, and edited
it is served afresh, whatever its modification time says; two servers side by
side each serve their own FILE. A FILE that is not a readable file is refused
with one line and status 2 before anything is built or served.
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)
from support.web import get, request  # noqa: E402

SERVE_WEB = SITE = None


def validators(headers):
    """The conditional request a browser sends back for a response with these headers."""
    back = {}
    if headers["ETag"]:
        back["If-None-Match"] = headers["ETag"]
    if headers["Last-Modified"]:
        back["If-Modified-Since"] = headers["Last-Modified"]
    return back


def write(path, text, mtime=None):
    with open(path, "w") as f:
        f.write(text)
    if mtime is not None:
        os.utime(path, (mtime, mtime))


class ServeBoard(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def serve(self, board):
        """Starts scripts/serve-web --board BOARD on a free port; its port."""
        server = subprocess.Popen([SERVE_WEB, "--board", board, "0"], cwd=self.dir.name,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(processes.stop, server)
        line = server.stdout.readline()
        m = re.fullmatch(r"serve-web: the intro is at http://localhost:(\d+)/, the designer at http://localhost:\1/designer.html "
                         r"\(Ctrl\+C stops\)\n", line)
        self.assertTrue(m, line)
        return int(m.group(1))

    def test_the_board_file_is_the_pages_board_toml(self):
        board = os.path.join(self.dir.name, "my board.toml")
        write(board, 'name = "NIGHTOWL"\n')
        port = self.serve("my board.toml")
        self.assertEqual(get(port, "/board.toml"), (200, b'name = "NIGHTOWL"\n'))
        with open(os.path.join(SITE, "index.html"), "rb") as f:
            self.assertEqual(get(port, "/"), (200, f.read()))
        write(board, 'name = "LATE OWL"\n')
        self.assertEqual(get(port, "/board.toml"), (200, b'name = "LATE OWL"\n'), "the file is read afresh")
        # Nothing above the built site is served (its folder is build/web/site).
        for path in ("/../../../CMakeLists.txt", "/%2e%2e/%2e%2e/%2e%2e/CMakeLists.txt"):
            with self.subTest(path=path):
                self.assertEqual(get(port, path)[0], 404)

    def test_two_servers_each_serve_their_own_board(self):
        write(os.path.join(self.dir.name, "one.toml"), 'name = "FIRST LIGHT"\n')
        write(os.path.join(self.dir.name, "two.toml"), 'name = "SECOND SUN"\n')
        first = self.serve("one.toml")
        second = self.serve("two.toml")
        self.assertEqual(get(first, "/board.toml"), (200, b'name = "FIRST LIGHT"\n'))
        self.assertEqual(get(second, "/board.toml"), (200, b'name = "SECOND SUN"\n'))

    def test_a_changed_board_is_never_answered_not_modified(self):
        board = os.path.join(self.dir.name, "board.toml")
        older = os.path.join(self.dir.name, "older.toml")
        then = int(time.time()) - 10
        write(board, 'name = "DUSK"\n', then)
        write(older, 'name = "DAWN"\n', then - 3600)
        port = self.serve("board.toml")
        # Each change keeps the time of the answer before it, or goes back
        # before it: only the bytes say that the board is new.
        changes = [
            ("replaced by mv with an older time", lambda: os.replace(older, board), b'name = "DAWN"\n'),
            ("edited again in the same second", lambda: write(board, 'name = "NOON"\n', then - 3600),
             b'name = "NOON"\n'),
        ]
        for what, change, bytes_now in changes:
            with self.subTest(what):
                _, headers, _ = request(port, "/board.toml")
                self.assertEqual(request(port, "/board.toml", validators(headers))[0], 304, "while unchanged")
                change()
                status, _, body = request(port, "/board.toml", validators(headers))
                self.assertEqual((status, body), (200, bytes_now))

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
    processes.run_tests()
