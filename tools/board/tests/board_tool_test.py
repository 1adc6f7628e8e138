#!/usr/bin/env python3
"""bbs-intro-board as a sysop runs it: new, check, com, and templates not of ours.

Usage: board_tool_test.py TOOL MADE_BOARD.toml
"""
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)

TOOL = BOARD = None


def run(*args, file_limit=None):
    def limit():
        # A file size limit makes writes fail as on a full disk.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    p = subprocess.run([TOOL, *args], capture_output=True, text=True,
                       preexec_fn=limit if file_limit is not None else None)
    return p.returncode, p.stdout, p.stderr


class BoardTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="bbs-intro-board-")
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_new_writes_a_file_that_checks_and_never_overwrites(self):
        status, out, _ = run("new", self.path("b.toml"))
        self.assertEqual(status, 0)
        status, out, _ = run("check", self.path("b.toml"))
        self.assertEqual(status, 0)
        self.assertIn("every field fits", out)
        self.assertIn("   33 |  sysops    : QUASAR   .NEBULA", out)
        with open(self.path("b.toml"), "a") as f:
            f.write("# mine\n")
        status, _, err = run("new", self.path("b.toml"))
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1)
        self.assertIn("exists already", err)
        with open(self.path("b.toml")) as f:
            self.assertTrue(f.read().endswith("# mine\n"))

    def test_check_gives_every_verdict_and_one_line_status_2(self):
        with open(self.path("bad.toml"), "w") as f:
            f.write('name = "TENLETTERS"\n')
        status, out, err = run("check", self.path("bad.toml"))
        self.assertEqual(status, 2)
        self.assertEqual(err, "bbs-intro-board: %s:1:8: name: 10 characters, at most 9 fit\n" % self.path("bad.toml"))
        self.assertIn("name              does not fit", out)
        self.assertIn('sysop_1_handle     6 of  9  "QUASAR"  (left out', out)

    def test_com_writes_the_fields_in_code_page_437(self):
        template = os.path.join(os.path.dirname(TOOL), "BBSINTRO.COM")
        status, out, err = run("com", BOARD, self.path("OUT.COM"))
        self.assertEqual(status, 0, err)
        with open(template, "rb") as f:
            before = f.read()
        with open(self.path("OUT.COM"), "rb") as f:
            after = f.read()
        self.assertEqual(len(before), len(after))
        # Each field laid out as the pages' table says, encoded by Python's
        # own code page 437, stands in the program's data.
        for entry in [" ORBITÉ  ", "ÅNGSTRÖM ", "Ω-LABS".ljust(13), "THIRTEEN-WIDE",
                      "ALPHA BETA".ljust(36), " " * 36, "NORDLICHT ÆTHER".ljust(18)]:
            self.assertIn(entry.encode("cp437"), after, entry)
        changed = sum(a != b for a, b in zip(before, after))
        self.assertGreater(changed, 0)
        self.assertLess(changed, 23 * 37)
        self.assertEqual([f for f in os.listdir(self.dir.name)], ["OUT.COM"])

    def test_templates_not_of_ours_are_refused(self):
        template = os.path.join(os.path.dirname(TOOL), "BBSINTRO.COM")
        with open(template, "rb") as f:
            image = f.read()
        at = image.index(b"BBSBOARD")
        cases = {
            "marker": (image[:at] + b"BBSBOARX" + image[at + 8:], "no marker"),
            "format": (image[:at + 8] + b"\x02\x00" + image[at + 10:], "format 2, this tool knows 1"),
            "version": (image[:at + 12] + b"0.9.0\0" + image[at + 18:], "version 0.9.0, not this tool's"),
            "count": (image[:at + 10] + b"\x16\x00" + image[at + 12:], "23 fields"),
            "size": (image + bytes(83 * 1024 - len(image)), "%d bytes, too large" % (83 * 1024)),
        }
        for what, (bad, words) in cases.items():
            with self.subTest(what):
                with open(self.path("T.COM"), "wb") as f:
                    f.write(bad)
                status, _, err = run("com", BOARD, self.path("OUT.COM"), "--template", self.path("T.COM"))
                self.assertEqual(status, 2)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(words, err)
                self.assertFalse(os.path.exists(self.path("OUT.COM")))

    def test_the_template_follows_after_a_space_or_equals_and_once(self):
        template = os.path.join(os.path.dirname(TOOL), "BBSINTRO.COM")
        for args in (["--template", template], ["--template=" + template]):
            with self.subTest(args=args):
                status, _, err = run("com", BOARD, self.path("OUT.COM"), *args)
                self.assertEqual(status, 0, err)
                os.remove(self.path("OUT.COM"))
        for args, words in ((["--template", template, "--template=" + template], "--template may be given only once"),
                            (["--template"], "--template needs the path"),
                            (["--template="], "--template needs the path")):
            with self.subTest(args=args):
                status, _, err = run("com", BOARD, self.path("OUT.COM"), *args)
                self.assertEqual(status, 2)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(words, err)
                self.assertEqual(os.listdir(self.dir.name), [])

    def test_a_template_that_is_a_pipe_is_refused_at_once(self):
        os.mkfifo(self.path("T.COM"))
        p = subprocess.run([TOOL, "com", BOARD, self.path("OUT.COM"), "--template", self.path("T.COM")],
                           capture_output=True, text=True, timeout=10)
        self.assertEqual(p.returncode, 2)
        self.assertIn("not a regular file", p.stderr)
        self.assertEqual(p.stderr.count("\n"), 1, p.stderr)

    def test_a_bad_board_makes_no_program(self):
        with open(self.path("bad.toml"), "w") as f:
            f.write('europe_hq = "ŁÓDŹ"\n')
        status, _, err = run("com", self.path("bad.toml"), self.path("OUT.COM"))
        self.assertEqual(status, 2)
        self.assertIn("U+0141", err)
        self.assertFalse(os.path.exists(self.path("OUT.COM")))


class Outputs(unittest.TestCase):
    """What the tool writes: only regular files are replaced, and nothing is left on an error."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="bbs-intro-board-")
        self.addCleanup(self.dir.cleanup)
        with open(BOARD, "rb") as f:
            self.board_bytes = f.read()
        self.board = self.path("board.toml")
        with open(self.board, "wb") as f:
            f.write(self.board_bytes)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def listing(self):
        return sorted(os.listdir(self.dir.name))

    def test_outputs_that_are_not_regular_files_are_refused_untouched(self):
        os.mkdir(self.path("folder"))
        os.mkfifo(self.path("pipe"))
        outs = [self.path("folder"), self.path("pipe")]
        try:
            # A device node of the test's own, so that a fault replaces no
            # device of the machine; making one needs root, as replacing did.
            os.mknod(self.path("null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            outs.append(self.path("null"))
        except PermissionError:
            pass
        names = self.listing()
        for out in outs:
            with self.subTest(out):
                before = os.stat(out)
                status, _, err = run("com", self.board, out)
                self.assertEqual(status, 1, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn("give the name of a file", err)
                after = os.stat(out)
                self.assertEqual((before.st_mode, before.st_ino, before.st_rdev),
                                 (after.st_mode, after.st_ino, after.st_rdev))
                self.assertEqual(self.listing(), names)
                self.assertEqual(os.listdir(self.path("folder")), [])

    def test_a_link_is_followed_and_stays_a_link(self):
        os.mkdir(self.path("real"))
        with open(self.path("real/OLD.COM"), "wb") as f:
            f.write(b"old")
        os.symlink("real/OLD.COM", self.path("LINK.COM"))
        status, _, err = run("com", self.board, self.path("LINK.COM"))
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.islink(self.path("LINK.COM")))
        with open(self.path("real/OLD.COM"), "rb") as f:
            self.assertIn(b"BBSBOARD", f.read())
        self.assertEqual(os.listdir(self.path("real")), ["OLD.COM"])

    def test_the_output_may_not_be_the_board_or_the_template(self):
        os.symlink("board.toml", self.path("alias.toml"))
        template = self.path("T.COM")
        with open(os.path.join(os.path.dirname(TOOL), "BBSINTRO.COM"), "rb") as src, open(template, "wb") as dst:
            image = src.read()
            dst.write(image)
        for out, words in [(self.board, "the board file itself"), (self.path("alias.toml"), "the board file itself"),
                           (template, "the template")]:
            with self.subTest(out):
                status, _, err = run("com", self.board, out, "--template", template)
                self.assertEqual(status, 2, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn(words, err)
                with open(self.board, "rb") as f:
                    self.assertEqual(f.read(), self.board_bytes)
                with open(template, "rb") as f:
                    self.assertEqual(f.read(), image)

    def test_names_from_outside_are_shown_escaped_on_one_line(self):
        odd = self.path("a\nb\x1b[31m.COM")
        cases = [
            (("com", self.board, os.path.join(odd, "OUT.COM")), 1, "a\\nb\\u001B[31m.COM"),
            (("new", self.board), 1, "board.toml exists already"),
            (("--\x1b[2J",), 2, "unknown option '--\\u001B[2J'"),
            (("check", odd), 2, "a\\nb\\u001B[31m.COM"),
        ]
        for args, status, words in cases:
            with self.subTest(args):
                code, out, err = run(*args)
                self.assertEqual(code, status, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertNotIn("\x1b", err + out)
                self.assertIn(words, err)

    def test_a_full_disk_leaves_nothing_behind(self):
        for args in [("new", self.path("new.toml")), ("com", self.board, self.path("OUT.COM"))]:
            with self.subTest(args[0]):
                status, _, err = run(*args, file_limit=1000)
                self.assertEqual(status, 1, err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertIn("cannot write", err)
                self.assertEqual(self.listing(), ["board.toml"])


if __name__ == "__main__":
    TOOL, BOARD = sys.argv[1], sys.argv[2]
    processes.run_tests(sys.argv[:1], verbosity=1)
