#!/usr/bin/env python3
"""Every tool that writes files, against what the folder it writes into may
hold: bbs-intro-capture in each format and bbs-intro-board new and com.

Usage: files_test.py CAPTURE_TOOL BOARD_TOOL RENAME_FAULTS.so [unittest args]

Each case runs a tool over a folder that holds, or does not hold, the file
it is to write, and checks what the folder holds after: the new files whole,
or the old ones with their old bytes, and no temporary file. RENAME_FAULTS.so
(rename_faults.cpp) makes a chosen rename come with an interrupt, or fail. The
cases of another user's link and of a file one may not write run the tool as
the user nobody where the test runs as root, and are skipped otherwise (a
read-only file of one's own is refused as a file one may not write).
"""

import os
import pwd
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes  # noqa: E402  (tests/support: what the tests share)

CAPTURE = BOARD = FAULTS = None
ROOT = os.geteuid() == 0
NOBODY = pwd.getpwnam("nobody") if ROOT else None

# A board of invented content, and one whose name holds what can break a
# line or a terminal: a line separator, bidi overrides, ESC, C1's NEL and
# the Arabic letter mark.
BOARD_TOML = 'name = "EELGRASS"\nsysop_1_handle = "HERONRY"\n'
HOSTILE_NAME = "A\u2028B\u202eC\u001bD\u0085E\u061cF"


class Writer:
    """A tool that writes files: its name, the output name it is given in a
    folder, its command for that name, the names it writes for it, and
    whether it writes over a file that exists."""

    def __init__(self, name, out, command, names=lambda out: [out], over=True):
        self.name, self.out, self.command, self.names, self.over = name, out, command, names, over

    def path(self, folder):
        return os.path.join(folder, self.out)


def capture(ext, frames):
    def names(out):
        if ext == ".png" and frames > 1:
            return [out[:-4] + "-%04d.png" % n for n in range(1, frames + 1)]
        return [out]
    name = ext[1:] + (" sequence" if len(names("x" + ext)) > 1 else "")
    return Writer(name, "out" + ext, lambda out: [CAPTURE, "--frames", str(frames), out], names)


def fault_env(variable, at):
    """The environment that makes rename `at` come with a fault (rename_faults.cpp)."""
    return {"LD_PRELOAD": FAULTS, variable: str(at),
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}


class Writers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="bbs-intro-files-")
        os.chmod(self.dir, 0o755)
        self.addCleanup(subprocess.run, ["rm", "-rf", self.dir])
        self.board = os.path.join(self.dir, "board.toml")
        with open(self.board, "w", encoding="utf-8") as f:
            f.write(BOARD_TOML)
        os.chmod(self.board, 0o644)
        self.writers = [capture(e, n) for e, n in ((".ans", 2), (".png", 3), (".png", 1), (".gif", 2),
                                                    (".raw", 2), (".mkv", 2), (".mp4", 2), (".y4m", 2))]
        self.writers += [Writer("board new", "out.toml", lambda out: [BOARD, "new", out], over=False),
                         Writer("board com", "OUT.COM", lambda out: [BOARD, "com", self.board, out])]

    def folder(self, name, owner=None):
        """A folder of its own for one case, writable by `owner` (a passwd entry) too."""
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        if owner:
            os.chown(path, owner.pw_uid, owner.pw_gid)
        return path

    def run_tool(self, command, user=None, env=None, file_limit=None):
        def child():
            if file_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
            if user:
                os.setgid(user.pw_gid)
                os.setgroups([])
                os.setuid(user.pw_uid)
        environment = {**os.environ, **(env or {})}
        return subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=120,
                              preexec_fn=child, env=environment)

    def old_files(self, names, mode=0o640):
        """Plants an old file at each name; returns their bytes."""
        old = {}
        for n, name in enumerate(names):
            with open(name, "wb") as f:
                f.write(b"old bytes %d\n" % n)
            os.chmod(name, mode)
            old[name] = b"old bytes %d\n" % n
        return old

    def assert_as_before(self, folder, old, what):
        for name, data in old.items():
            with open(name, "rb") as f:
                self.assertEqual(f.read(), data, "%s: %s lost its old bytes" % (what, name))
        self.assert_no_leftovers(folder, what)

    def assert_no_leftovers(self, folder, what):
        left = [n for n in os.listdir(folder) if n.startswith(".bbs-intro-") or ".partial" in n]
        self.assertEqual(left, [], "%s left temporary files" % what)

    def assert_one_line(self, done, what, *words):
        self.assertEqual(done.stderr.count("\n"), 1, "%s: %r" % (what, done.stderr))
        for w in words:
            self.assertIn(w, done.stderr, what)

    def test_a_new_file_and_one_written_over_keep_the_old_mode(self):
        for w in self.writers:
            with self.subTest(w.name):
                folder = self.folder("plain " + w.name)
                out = w.path(folder)
                done = self.run_tool(w.command(out))
                self.assertEqual(done.returncode, 0, done.stderr)
                for n in w.names(out):
                    self.assertGreater(os.path.getsize(n), 0)
                self.assert_no_leftovers(folder, w.name)
                # A name of 250 characters, as the folder takes it.
                long_out = os.path.join(folder, "n" * (250 - len(w.out)) + w.out)
                done = self.run_tool(w.command(long_out))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assert_no_leftovers(folder, w.name)
                if not w.over:
                    continue
                for n in w.names(out):
                    os.chmod(n, 0o640)
                done = self.run_tool(w.command(out))
                self.assertEqual(done.returncode, 0, done.stderr)
                for n in w.names(out):
                    self.assertEqual(stat.S_IMODE(os.stat(n).st_mode), 0o640, "%s: the old mode" % n)

    def test_an_interrupt_or_a_failed_rename_leaves_every_old_file(self):
        # A sequence of three PNG files, and each single file: the
        # interrupt at the first rename and at the last, a rename that fails
        # at the second (or the only one).
        for w in self.writers:
            if not w.over:
                continue
            for fault, at in (("interrupt", 1), ("interrupt", 3), ("fail", 2)):
                with self.subTest(w.name, fault=fault, at=at):
                    folder = self.folder("%s %s %d" % (w.name, fault, at))
                    out = w.path(folder)
                    count = len(w.names(out))
                    if count < at and fault == "interrupt":
                        continue
                    old = self.old_files(w.names(out))
                    variable = "BBS_TEST_RENAME_INTERRUPT" if fault == "interrupt" else "BBS_TEST_RENAME_FAIL"
                    done = self.run_tool(w.command(out), env=fault_env(variable, min(at, count)))
                    if fault == "interrupt":
                        self.assertEqual(done.returncode, 128 + signal.SIGINT, done.stderr)
                        self.assert_one_line(done, w.name, "interrupted; nothing written")
                    else:
                        self.assertEqual(done.returncode, 1, done.stderr)
                        self.assert_one_line(done, w.name, "cannot write", "Input/output error")
                    self.assert_as_before(folder, old, w.name)
        # bbs-intro-board new writes no file that exists: an interrupt leaves none.
        folder = self.folder("new interrupted")
        out = os.path.join(folder, "b.toml")
        done = self.run_tool([BOARD, "new", out], env=fault_env("BBS_TEST_RENAME_INTERRUPT", 1))
        self.assertEqual(done.returncode, 128 + signal.SIGINT, done.stderr)
        self.assertFalse(os.path.exists(out))
        self.assert_no_leftovers(folder, "board new")

    def test_a_size_limit_is_a_write_error_and_leaves_every_old_file(self):
        for w in self.writers:
            with self.subTest(w.name):
                folder = self.folder("limit " + w.name)
                out = w.path(folder)
                old = self.old_files(w.names(out)) if w.over else {}
                done = self.run_tool(w.command(out), file_limit=1024)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assert_one_line(done, w.name, "File too large")
                self.assert_as_before(folder, old, w.name)
                if not w.over:
                    self.assertFalse(os.path.exists(out))

    def test_links_and_files_one_may_not_write(self):
        # A link of one's own names the file to write: that file is
        # replaced and the link stays. One that another user planted, and a
        # file one may not write (read-only, or another user's), are refused
        # in one line, and what they name keeps its bytes.
        for w in self.writers:
            if not w.over or len(w.names(w.out)) > 1:
                continue
            with self.subTest(w.name, link="own"):
                folder = self.folder("own link " + w.name)
                real = os.path.join(folder, "real")
                out = w.path(folder)
                self.old_files([real])
                os.symlink(real, out)
                done = self.run_tool(w.command(out))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(os.path.islink(out))
                self.assertGreater(os.path.getsize(real), 20)
                self.assert_no_leftovers(folder, w.name)
            with self.subTest(w.name, case="read-only, one's own"):
                folder = self.folder("read-only " + w.name, NOBODY)
                out = w.path(folder)
                old = self.old_files([out], mode=0o444)
                if ROOT:
                    os.chown(out, NOBODY.pw_uid, NOBODY.pw_gid)
                done = self.run_tool(w.command(out), user=NOBODY)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assert_one_line(done, w.name, "may not write it")
                self.assert_as_before(folder, old, w.name)
            if not ROOT:
                continue  # another user's link or file needs another user
            for case in ("another user's link", "another user's file"):
                with self.subTest(w.name, case=case):
                    folder = self.folder(case.replace("'", "") + " " + w.name, NOBODY)
                    out = w.path(folder)
                    secret = os.path.join(self.dir, "secret " + w.name)
                    old = self.old_files([secret], mode=0o644)
                    if case == "another user's link":
                        # root plants it in nobody's folder; nobody runs the tool.
                        os.symlink(secret, out)
                        words = ("link that another user made",)
                    else:
                        os.rename(secret, out)
                        old = {out: old[secret]}
                        words = ("may not write it",)
                    done = self.run_tool(w.command(out), user=NOBODY)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assert_one_line(done, w.name, *words)
                    self.assert_as_before(folder, old, w.name)
                    if case == "another user's link":
                        self.assertTrue(os.path.islink(out), "the link was replaced")


class Refusals(unittest.TestCase):
    def test_a_refusal_stays_one_plain_line_whatever_it_quotes(self):
        # Each character that can break a line or a terminal comes out
        # escaped: a line separator, the bidi override, ESC, NEL (C1) and
        # the Arabic letter mark.
        folder = tempfile.mkdtemp(prefix="bbs-intro-refusals-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        toml = os.path.join(folder, "b.toml")
        with open(toml, "w", encoding="utf-8") as f:
            f.write('name = "%s"\n' % HOSTILE_NAME.encode("unicode_escape").decode().replace("\\x", "\\u00"))
        for command in ([BOARD, "check", toml], [CAPTURE, "--board", toml, "--frames", "1",
                                                   os.path.join(folder, "x.raw")]):
            with self.subTest(command[1]):
                done = subprocess.run(command, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                for stream in (done.stdout, done.stderr):
                    text = stream.decode("utf-8")
                    for c in "\u2028\u202e\u001b\u0085\u061c":
                        self.assertNotIn(c, text, "U+%04X printed as it is" % ord(c))
                self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                self.assertIn(b"\\u2028", done.stderr)


def main():
    global CAPTURE, BOARD, FAULTS
    if len(sys.argv) < 4:
        sys.exit("usage: files_test.py CAPTURE_TOOL BOARD_TOOL RENAME_FAULTS.so [unittest args]")
    CAPTURE, BOARD, FAULTS = sys.argv[1:4]
    del sys.argv[1:4]
    processes.run_tests()


if __name__ == "__main__":
    main()
