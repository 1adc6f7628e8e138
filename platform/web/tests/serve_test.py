#!/usr/bin/env python3
"""The page's server (platform/web/serve.py) as a person starts it.

Usage: serve_test.py SERVE_PY. Port 0 must print the port really bound, and a
request the file system cannot name must get an answer, not a traceback. With
--board the board file is /board.toml, validated by its bytes, and whatever
is put in its place gets an answer, never a hung request.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)
from support.web import request  # noqa: E402

SERVE = None


class Serve(unittest.TestCase):
    def setUp(self):
        self.site = tempfile.TemporaryDirectory()
        self.addCleanup(self.site.cleanup)
        with open(os.path.join(self.site.name, "index.html"), "w") as f:
            f.write("<p>page</p>")

    def start(self, *args):
        """Starts serve.py ARGS... PORT SITE on port 0; the server."""
        server = subprocess.Popen([sys.executable, SERVE, *args, "0", self.site.name], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        self.addCleanup(processes.stop, server)
        return server

    def port(self, server):
        line = server.stdout.readline()
        m = re.fullmatch(r"serve-web: the intro is at http://localhost:(\d+)/, the designer at http://localhost:\1/designer.html "
                         r"\(Ctrl\+C stops\)\n", line)
        self.assertTrue(m, line)
        return int(m.group(1))

    def get(self, port, path):
        status, _, body = request(port, path)
        return status, body

    def test_port_0_prints_the_port_bound_and_bad_paths_get_an_answer(self):
        self.server = self.start()
        port = self.port(self.server)
        self.assertNotEqual(port, 0)
        self.assertEqual(self.get(port, "/"), (200, b"<p>page</p>"))
        for path in ("/%00", "/index.html%00", "/%00/x"):
            with self.subTest(path=path):
                self.assertEqual(self.get(port, path)[0], 400)
        self.assertEqual(self.get(port, "/"), (200, b"<p>page</p>"), "the server still serves")
        self.server.kill()
        self.assertNotIn("Traceback", self.server.stderr.read())

    def test_the_board_is_the_file_given_and_its_etag_follows_its_bytes(self):
        board = os.path.join(self.site.name, "..", os.path.basename(self.site.name) + "-board.toml")
        self.addCleanup(os.remove, board)
        with open(board, "wb") as f:
            f.write(b'name = "OWN"\n')
        with open(os.path.join(self.site.name, "board.toml"), "w") as f:
            f.write('name = "SITE COPY"\n')
        port = self.port(self.start("--board", board))
        for path in ("/board.toml", "/./board.toml", "/x/../board.toml", "/board.toml?reload=1"):
            with self.subTest(path=path):
                status, headers, body = request(port, path)
                self.assertEqual((status, body), (200, b'name = "OWN"\n'))
                self.assertEqual(headers["Cache-Control"], "no-cache")
                self.assertIsNone(headers["Last-Modified"])
        etag = headers["ETag"]
        self.assertRegex(etag, r'^"[^"]+"$', "a strong entity tag")
        # If-None-Match as RFC 9110 reads it: a list, compared weakly, or *.
        for given, status in ((etag, 304), ("W/" + etag, 304), ('"other", ' + etag, 304), ("*", 304),
                              ('"other"', 200), (etag[:-2] + '"', 200)):
            with self.subTest(if_none_match=given):
                answer = request(port, "/board.toml", {"If-None-Match": given})
                self.assertEqual(answer[0], status)
                self.assertEqual(answer[1]["ETag"], etag)

    def test_whatever_takes_the_boards_place_gets_an_answer(self):
        board = os.path.join(self.site.name, "board.toml")
        with open(board, "w") as f:
            f.write('name = "OWN"\n')
        server = self.start("--board", board)
        port = self.port(server)

        def fifo():
            os.remove(board)
            os.mkfifo(board)

        def large():
            with open(board, "wb") as f:
                f.write(b"#" * 65537)

        # Each one after the last: what is put where the board was.
        cases = [(fifo, 403), (lambda: os.remove(board), 404), (lambda: os.mkdir(board), 403),
                 (lambda: os.rmdir(board), 404), (large, 413)]
        for change, status in cases:
            with self.subTest(change=change.__name__, status=status):
                change()
                self.assertEqual(self.get(port, "/board.toml")[0], status)
                self.assertEqual(self.get(port, "/"), (200, b"<p>page</p>"), "the server still serves")
        with open(board, "wb") as f:
            f.write(b"#" * 65536)
        self.assertEqual(self.get(port, "/board.toml"), (200, b"#" * 65536), "the most it serves")
        server.kill()
        self.assertNotIn("Traceback", server.stderr.read())

    def test_a_board_that_cannot_be_served_is_refused_before_it_listens(self):
        fifo = os.path.join(self.site.name, "fifo.toml")
        os.mkfifo(fifo)
        gone = self.site.name + "/no\nsuch\x1b[31m"
        cases = [(fifo, fifo, "the board file is not a regular file"),
                 (self.site.name, self.site.name, "the board file is not a regular file"),
                 (gone, self.site.name + "/no\\nsuch\\x1b[31m", "the board file is gone")]
        for board, shown, why in cases:
            with self.subTest(board=board):
                run = subprocess.run([sys.executable, SERVE, "--board", board, "0", self.site.name],
                                     capture_output=True, text=True, timeout=10)
                self.assertEqual((run.returncode, run.stdout, run.stderr),
                                 (1, "", f"serve-web: --board {shown}: {why}\n"))


if __name__ == "__main__":
    SERVE = sys.argv.pop(1)
    processes.run_tests()
