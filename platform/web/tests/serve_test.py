#!/usr/bin/env python3
"""The page's server (platform/web/serve.py) as a person starts it.

Usage: serve_test.py SERVE_PY. Port 0 must print the port really bound, and a
request the file system cannot name must get an answer, not a traceback.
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

SERVE = None


class Serve(unittest.TestCase):
    def setUp(self):
        self.site = tempfile.TemporaryDirectory()
        with open(os.path.join(self.site.name, "index.html"), "w") as f:
            f.write("<p>page</p>")
        self.server = subprocess.Popen([sys.executable, SERVE, "0", self.site.name], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)

    def tearDown(self):
        processes.stop(self.server)
        self.site.cleanup()

    def test_port_0_prints_the_port_bound_and_bad_paths_get_an_answer(self):
        line = self.server.stdout.readline()
        m = re.fullmatch(r"serve-web: the intro is at http://localhost:(\d+)/ \(Ctrl\+C stops\)\n", line)
        self.assertTrue(m, line)
        port = int(m.group(1))
        self.assertNotEqual(port, 0)
        self.assertEqual(get(port, "/"), (200, b"<p>page</p>"))
        for path in ("/%00", "/index.html%00", "/%00/x"):
            with self.subTest(path=path):
                self.assertEqual(get(port, path)[0], 400)
        self.assertEqual(get(port, "/"), (200, b"<p>page</p>"), "the server still serves")
        self.server.kill()
        self.assertNotIn("Traceback", self.server.stderr.read())


if __name__ == "__main__":
    SERVE = sys.argv.pop(1)
    unittest.main(verbosity=2)
