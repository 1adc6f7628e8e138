#!/usr/bin/env python3
"""bbs-intro as an xscreensaver module, as the daemon and a person meet it.

Starts its own Xvfb, runs `bbs-intro -window-id` in windows that another client
owns (foreign_window), resizes and destroys them, reads them with xwd and
compares them with the headless screens; then starts Debian's xscreensaver
daemon, as the unprivileged user nobody (the daemon runs no module as root),
with a home folder whose settings list only this module, activates it,
compares a screenshot of the screen, deactivates it and checks that no
bbs-intro is left. Everything it starts is stopped again, whatever happens.

Usage: screensaver_test.py BBS_INTRO BBS_INTRO_CAPTURE FOREIGN_WINDOW [TEST ...]
Exit status 77 (skipped) when Xvfb or xwd are missing.
"""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests"))
from support import processes, xvfb  # noqa: E402  (tests/support: what the tests share)
from support.headless import FrameMatching, capture, picture_rect  # noqa: E402

INTRO = CAPTURE = FOREIGN_WINDOW = None


def running(path):
    """Pids of processes running the program at path."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) == path:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def display(size):
    """An Xvfb that any local user may use (-ac): the daemon runs as nobody."""
    return xvfb.Display(size, "-ac")


class ForeignWindow:
    """A window of another client, driven through foreign_window's stdin."""

    def __init__(self, display, width, height):
        self.process = subprocess.Popen([FOREIGN_WINDOW, str(width), str(height)], env=display.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.id = self.process.stdout.readline().strip()

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        self.process.stdout.readline()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)
        self.process.stdout.close()


class ForeignWindowTest(FrameMatching, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screens = SCREENS
        cls.display = display("1024x768")

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def start(self, *args, env=None):
        process = subprocess.Popen([INTRO, *args], env=env or self.display.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(processes.stop, process)
        return process

    def window(self, width, height):
        window = ForeignWindow(self.display, width, height)
        self.addCleanup(window.close)
        return window

    def test_follows_the_window_it_is_given_and_ignores_keys(self):
        window = self.window(640, 480)
        intro = self.start("-window-id", window.id)
        time.sleep(1.5)
        first = self.assert_shows_a_frame(*self.display.screenshot(window.id))
        time.sleep(0.5)
        self.assertNotEqual(self.assert_shows_a_frame(*self.display.screenshot(window.id)), first)
        # Keys belong to the daemon: one sent to the window changes nothing.
        self.display.run("xdotool", "key", "--window", window.id, "a")
        # Sizes whose factor is 3 or more: smaller factors blend the
        # neighbours into the pixels where the check samples.
        for size in ((1000, 500), (600, 760)):
            window.command("resize %d %d" % size)
            time.sleep(0.5)
            width, height, rgb = self.display.screenshot(window.id)
            self.assertEqual((width, height), size)
            self.assert_shows_a_frame(width, height, rgb)
        # A preview's size: too small to match screens pixel for pixel, but
        # the picture is there, 4:3, between black bars.
        window.command("resize 160 200")
        time.sleep(0.5)
        width, height, rgb = self.display.screenshot(window.id)
        x0, y0, w, h = picture_rect(width, height)
        self.assertEqual((x0, y0, w, h), (0, 40, 160, 120))
        lit = sum(rgb(x, y) != (0, 0, 0) for y in range(y0 + 2, y0 + h - 2, 3) for x in range(0, w, 3))
        self.assertGreater(lit, 100)
        for x in range(0, width, 7):
            self.assertEqual(rgb(x, 10), (0, 0, 0))
            self.assertEqual(rgb(x, height - 10), (0, 0, 0))
        self.assertIsNone(intro.poll(), "bbs-intro ended")
        intro.send_signal(signal.SIGTERM)
        self.assertEqual(intro.wait(timeout=2), 0)
        self.assertEqual(intro.stderr.read(), "")

    def test_the_windows_end_or_a_signal_ends_it_at_once_with_0(self):
        for how in ("destroy", "SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(how=how):
                window = self.window(320, 240)
                # As the daemon starts it: the window comes in the environment.
                intro = self.start(env=dict(self.display.env, XSCREENSAVER_WINDOW=window.id))
                time.sleep(1.0)
                self.assertIsNone(intro.poll())
                if how == "destroy":
                    window.command("destroy")
                else:
                    intro.send_signal(getattr(signal, how))
                self.assertEqual(intro.wait(timeout=1), 0)
                self.assertEqual(intro.stderr.read(), "")

    def test_a_signal_ends_it_while_the_display_is_stopped(self):
        for how in ("SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(how=how):
                window = self.window(320, 240)
                intro = self.start("-window-id", window.id)
                time.sleep(1.0)
                self.display.process.send_signal(signal.SIGSTOP)
                try:
                    # Its next frames wait on a server that answers nothing.
                    time.sleep(0.5)
                    intro.send_signal(getattr(signal, how))
                    self.assertEqual(intro.wait(timeout=2), 0)
                finally:
                    self.display.process.send_signal(signal.SIGCONT)
                self.assertEqual(intro.stderr.read(), "")

    def test_a_window_larger_than_the_screen_takes_a_picture_of_the_screens_size(self):
        window = self.window(640, 480)
        intro = self.start("-window-id", window.id)
        time.sleep(1.0)
        window.command("resize 32767 32767")
        time.sleep(1.5)
        self.assertIsNone(intro.poll(), intro.stderr.read() if intro.poll() is not None else "")
        with open("/proc/%d/status" % intro.pid) as f:
            peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) * 1024
        # The 1024 x 768 screen's picture is 3 MB; the window's would be
        # 32767 x 24575 pixels, 3.2 GB.
        self.assertLess(peak, 512 << 20)
        # The window stands at the screen's corner: the screen shows its
        # picture, 4:3 in the screen's size.
        width, height, rgb = self.display.screenshot()
        self.assertEqual((width, height), (1024, 768))
        self.assert_shows_a_frame(width, height, rgb)
        intro.send_signal(signal.SIGTERM)
        self.assertEqual(intro.wait(timeout=2), 0)

    def test_a_window_of_its_own_is_named_for_the_loaded_board(self):
        board = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "docs", "example-board.toml")
        intro = self.start("--screensaver", "-window", "--board", board)
        deadline = time.monotonic() + 10
        found = None
        while time.monotonic() < deadline and intro.poll() is None:
            found = self.display.run("xdotool", "search", "--name", "^NIGHTOWL$")
            if found.returncode == 0:
                break
            time.sleep(0.2)
        self.assertIsNone(intro.poll(), intro.stderr.read() if intro.poll() is not None else "")
        self.assertEqual(found.returncode, 0, "no window named NIGHTOWL")

    def test_a_window_that_is_not_there_is_one_line_and_2(self):
        for args in (("-window-id", "0x7fffff"), ("-window-id", "twelve")):
            with self.subTest(args=args):
                intro = self.start(*args)
                self.assertEqual(intro.wait(timeout=10), 2)
                error = intro.stderr.read()
                self.assertEqual(error.count("\n"), 1, error)
                self.assertTrue(error.startswith("bbs-intro: "), error)


class DaemonTest(FrameMatching, unittest.TestCase):
    """The real daemon runs the module; it runs no module as root."""

    def setUp(self):
        if shutil.which("xscreensaver") is None or shutil.which("setpriv") is None:
            self.skipTest("xscreensaver or setpriv not installed (scripts/install-deps installs them)")
        self.screens = SCREENS
        self.display = display("1024x768")
        self.addCleanup(self.display.close)
        nobody = pwd.getpwnam("nobody")
        self.home = tempfile.mkdtemp(prefix="bbs-intro-saver-")
        self.addCleanup(shutil.rmtree, self.home, True)
        # The module is copied where nobody may run it; the build folder may
        # not be open to other users.
        self.module = os.path.join(self.home, "bbs-intro")
        shutil.copy(INTRO, self.module)
        with open(os.path.join(self.home, ".xscreensaver"), "w") as f:
            f.write("timeout:\t0:30:00\nlock:\tFalse\nsplash:\tFalse\nfade:\tFalse\nunfade:\tFalse\n"
                    "mode:\tone\nselected:\t0\n"
                    "programs:\t\"BBS Intro\" %s --screensaver --root \\n\n" % self.module)
        for path in (self.home, self.module, os.path.join(self.home, ".xscreensaver")):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        os.chmod(self.home, 0o755)
        self.env = {"HOME": self.home, "DISPLAY": self.display.env["DISPLAY"], "PATH": "/usr/bin:/bin",
                    "ASAN_OPTIONS": "detect_leaks=0"}
        self.as_nobody = ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                          "--clear-groups", "--"]
        self.log = open(os.path.join(self.home, "daemon.log"), "w+")
        self.addCleanup(self.log.close)
        self.daemon = subprocess.Popen(self.as_nobody + ["xscreensaver", "--no-splash", "--verbose"],
                                       env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop_daemon)

    def stop_daemon(self):
        below = processes.descendants(self.daemon.pid)
        processes.stop(self.daemon, grace=10)
        for pid in below:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def command(self, *args):
        return subprocess.run(self.as_nobody + ["xscreensaver-command", *args], env=self.env,
                              capture_output=True, text=True, timeout=30)

    def test_the_daemon_shows_the_intro_and_stops_it(self):
        # The daemon answers once it is up.
        self.assertTrue(processes.until(lambda: self.command("-time").returncode == 0, 15),
                        "the daemon did not come up: " + self.daemon_log())
        activated = self.command("-select", "1")
        self.assertEqual(activated.returncode, 0, activated.stderr)
        self.assertTrue(processes.until(lambda: running(self.module), 15),
                        "the daemon started no bbs-intro: " + self.daemon_log())
        time.sleep(2.0)
        width, height, rgb = self.display.screenshot()
        self.assertEqual((width, height), (1024, 768))
        self.assert_shows_a_frame(width, height, rgb)
        self.assertIn('forked "%s --screensaver --root"' % self.module, self.daemon_log())
        deactivated = self.command("-deactivate")
        self.assertEqual(deactivated.returncode, 0, deactivated.stderr)
        self.assertTrue(processes.until(lambda: not running(self.module), 10), "a bbs-intro is left running")
        self.assertNotIn("bbs-intro: ", self.daemon_log())

    def daemon_log(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()


SCREENS = None


def main():
    global INTRO, FOREIGN_WINDOW, SCREENS
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    INTRO, CAPTURE, FOREIGN_WINDOW = sys.argv[1:4]
    INTRO = os.path.abspath(INTRO)
    processes.skip_unless_installed("Xvfb", "xwd", "xdotool")
    SCREENS = capture(CAPTURE)
    processes.run_tests([sys.argv[0], *sys.argv[4:]])


if __name__ == "__main__":
    main()
