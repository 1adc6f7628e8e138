#!/usr/bin/env python3
"""bbs-intro in a real X display, as a person meets it.

Starts its own Xvfb (on a display number Xvfb picks itself), runs bbs-intro in
it, reads the screen with xwd and compares it with the headless screens that
bbs-intro-capture writes, sends real key events with xdotool, a close request
as a window manager sends one, and signals. Every Xvfb and bbs-intro it starts
is stopped again, whatever happens.

Usage: window_test.py BBS_INTRO BBS_INTRO_CAPTURE CLOSE_REQUEST [TEST ...]
Exit status 77 (skipped) when Xvfb, xdotool or xwd are missing.
"""
import fcntl
import os
import pty
import re
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests"))
from support import processes, xvfb  # noqa: E402  (tests/support: what the tests share)
from support.frame_rate import MODE_RATE, FrameRate  # noqa: E402
from support.headless import FrameMatching, capture  # noqa: E402

INTRO = CAPTURE = CLOSE_REQUEST = None


class Intro:
    """One bbs-intro in a Display; killed at close() if it is still running."""

    def __init__(self, display, *args):
        self.display = display
        self.process = subprocess.Popen([INTRO, *args], env=display.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.window = self.wait_for_window()

    def wait_for_window(self, timeout=10):
        def settled():
            if self.process.poll() is not None:
                raise AssertionError("bbs-intro ended at start: " + self.process.stderr.read())
            if self.find_window():
                # Start-up done and frames flowing. SDL may have made the
                # window anew for its renderer meanwhile: look again.
                time.sleep(1.0)
                return self.find_window()
        window = processes.until(settled, timeout)
        if not window:
            raise AssertionError("no window from bbs-intro within %d s" % timeout)
        return window

    def find_window(self):
        return self.display.find_window(pid=self.process.pid)

    def key(self, name):
        """A real key event (XTEST) to the window, given the focus first."""
        self.display.run("xdotool", "windowfocus", "--sync", self.window)
        self.display.run("xdotool", "key", name)

    def running_after(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return False
        except subprocess.TimeoutExpired:
            return True

    def wait(self, timeout=5):
        """The return code, or None if it has not ended within timeout."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        processes.stop(self.process)


class WindowTest(FrameRate, FrameMatching, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screens = capture(CAPTURE)
        cls.display = xvfb.Display("1280x720")

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def start(self, *args):
        intro = Intro(self.display, *args)
        self.addCleanup(intro.close)
        return intro

    def test_full_screen_shows_an_intro_screen_at_4_3(self):
        intro = self.start()
        width, height, rgb = self.display.screenshot()
        self.assertEqual((width, height), (1280, 720))
        first = self.assert_shows_a_frame(width, height, rgb)
        # A later screenshot shows a later frame: the intro is animating.
        time.sleep(0.5)
        self.assertNotEqual(self.assert_shows_a_frame(*self.display.screenshot()), first)
        intro.key("a")
        self.assertEqual(intro.wait(), 1)

    def test_frames_follow_the_modes_refresh(self):
        intro = self.start()
        self.assert_rate(self.unwrap(self.frames_over_time(3.0)), MODE_RATE)
        intro.key("a")
        self.assertEqual(intro.wait(), 1)

    def test_rate_sets_another_rate(self):
        intro = self.start("--rate", "35")
        self.assert_rate(self.unwrap(self.frames_over_time(3.0)), 35)
        intro.key("a")
        self.assertEqual(intro.wait(), 1)

    def test_after_a_stall_it_carries_on_without_a_burst(self):
        intro = self.start()
        before = self.frames_over_time(0)
        intro.process.send_signal(signal.SIGSTOP)
        time.sleep(1.0)
        intro.process.send_signal(signal.SIGCONT)
        time.sleep(0.2)
        after = self.frames_over_time(1.0)
        # The stopped second is not made up: from the shot before the stop to
        # the first after it, only the frames of the time it ran, not the 70
        # more of a catch-up.
        (t0, _, _), (t1, advanced, _) = self.unwrap(before + after[:1])
        self.assertLessEqual(advanced, MODE_RATE * (t1 - t0 - 1.0) + 5, (t1 - t0, advanced))
        # Then on at the mode's rate.
        self.assert_rate(self.unwrap(after), MODE_RATE)
        intro.key("a")
        self.assertEqual(intro.wait(), 1)

    def test_title_names_the_loaded_board(self):
        # É is code 0x90 in the pages' records and two bytes of UTF-8 in the title.
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        board = os.path.join(tmp.name, "title.toml")
        with open(board, "w", encoding="utf-8") as f:
            f.write('name = "\u00c9TOILE"\n')
        intro = self.start("--window", "--board", board)
        title = subprocess.run(["xdotool", "getwindowname", intro.window], env=self.display.env,
                               capture_output=True, timeout=30, check=True).stdout
        self.assertEqual(title.decode("utf-8").strip(), "\u00c9TOILE")

    def test_window_keeps_4_3_when_resized(self):
        intro = self.start("--window")
        geometry = self.display.run("xdotool", "getwindowgeometry", intro.window).stdout
        self.assertIn("960x720", geometry)
        for size in ((700, 300), (400, 600)):
            self.display.run("xdotool", "windowsize", "--sync", intro.window, *map(str, size))
            time.sleep(0.5)
            width, height, rgb = self.display.screenshot(intro.window)
            self.assertEqual((width, height), size)
            self.assert_shows_a_frame(width, height, rgb)
        intro.key("space")
        self.assertEqual(intro.wait(), 1)

    def test_modifiers_and_lock_keys_alone_do_not_end_it(self):
        intro = self.start()
        for key in ("Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Super_L",
                    "Caps_Lock", "Caps_Lock", "Num_Lock", "Num_Lock", "Scroll_Lock", "Scroll_Lock"):
            intro.key(key)
            self.assertTrue(intro.running_after(0.3), key + " ended the intro")
        intro.key("q")
        self.assertEqual(intro.wait(), 1)

    def test_keys_that_make_a_keystroke_end_it_with_1(self):
        for key in ("Escape", "Return", "F1", "Left", "shift+a"):
            with self.subTest(key=key):
                intro = self.start()
                intro.key(key)
                self.assertEqual(intro.wait(), 1)
                self.assertEqual(intro.process.stderr.read(), "")

    def test_close_request_ends_it_with_1(self):
        for args in ((), ("--window",)):
            with self.subTest(args=args):
                intro = self.start(*args)
                sent = self.display.run(CLOSE_REQUEST, intro.window)
                self.assertEqual(sent.returncode, 0, sent.stderr)
                self.assertEqual(intro.wait(), 1)

    def test_signals_end_it_with_128_plus_the_signal_and_close_the_window(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                intro = self.start()
                intro.process.send_signal(sig)
                self.assertEqual(intro.wait(), 128 + sig)
                left = self.display.run("xdotool", "search", "--pid", str(intro.process.pid))
                self.assertEqual(left.stdout.split(), [])


class CommandLineTest(unittest.TestCase):
    def run_intro(self, args, env=None):
        return subprocess.run([INTRO, *args], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL, env=env)

    def test_help_version_and_bad_arguments(self):
        help_ = self.run_intro(["--help"])
        self.assertEqual(help_.returncode, 0)
        self.assertIn("--window", help_.stdout)
        version = self.run_intro(["--version"])
        self.assertEqual(version.returncode, 0)
        self.assertTrue(version.stdout.startswith("bbs-intro "), version.stdout)
        self.assertIn("--rate", help_.stdout)
        # The modes, the intro's period (1920 frames at 25.175 MHz / (800 x 449))
        # and the rates, as they are.
        self.assertIn("--terminal-graphics=auto|kitty|sixel|blocks|text\n", help_.stdout)
        self.assertIn("periods of 1920 frames\n               (27.4 s) too", help_.stdout)
        self.assertIn("(1 to 1000); the default is 70.086,", help_.stdout)
        # It names the board that text/board.h holds.
        board_h = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "text", "board.h")
        with open(board_h) as f:
            name = re.search(r'\bname\[\] = "([^"]*)"', f.read()).group(1)
        self.assertIn("Shows the %s BBS intro" % name, help_.stdout)
        # With a board file it names that board, wherever --help stands.
        board = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "docs", "example-board.toml")
        for args in (["--board", board, "--help"], ["--help", "--board", board]):
            with self.subTest(args=args):
                loaded = self.run_intro(args)
                self.assertEqual(loaded.returncode, 0, loaded.stderr)
                self.assertIn("Shows the NIGHTOWL BBS intro", loaded.stdout)
        for args in (["--fast"], ["--rate"], ["--rate", "0"], ["--rate", "1001"], ["--rate", "fast"],
                     ["--rate=70x"], ["--rate", "nan"], ["--rate", "inf"]):
            with self.subTest(args=args):
                bad = self.run_intro(args)
                self.assertEqual(bad.returncode, 2)
                self.assertEqual(bad.stderr.count("\n"), 1, bad.stderr)
                self.assertTrue(bad.stderr.startswith("bbs-intro: "), bad.stderr)

    def test_a_value_follows_its_option_after_a_space_or_equals(self):
        board = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..", "docs", "example-board.toml")
        bare = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        bare["ASAN_OPTIONS"] = "detect_leaks=0"
        no_window = "no display for a window "
        cases = [
            # Taken: it goes on to find no display.
            (["--rate", "5"], no_window), (["--rate=5"], no_window), (["--rate", "70.086"], no_window),
            (["--rate", "display"], no_window),
            *[(["--terminal-graphics", mode], no_window) for mode in ("auto", "kitty", "sixel", "text")],
            (["--terminal-graphics=blocks"], no_window),
            (["--board", board], no_window), (["--board=" + board], no_window),
            (["-window-id", "0x2a00007"], "cannot open the X display"),
            (["--window-id=0x2a00007"], "cannot open the X display"),
            # A rate is plain decimal digits with an optional fraction.
            *[(["--rate", rate], "--rate takes frames a second (1 to 1000) or 'display', not '%s'" % rate)
              for rate in ("0x10", "1e3", " 5", "5 ", "+5", "-5", "5.", ".5e1", "Infinity", "NaN", "",
                           # Past the range by digits that a double rounds away.
                           "1000.00000000000000000000000001", "0.99999999999999999999999999", "00001000.5")],
            (["--rate", "1000.000"], no_window), (["--rate", "0001"], no_window),
            (["--rate="], "--rate takes frames a second (1 to 1000) or 'display', not ''"),
            (["--terminal-graphics", "bogus"],
             "unknown terminal graphics 'bogus': use auto, kitty, sixel, blocks or text"),
            (["--terminal-graphics", "Sixel"], "unknown terminal graphics 'Sixel'"),
            (["--terminal-graphics"], "--terminal-graphics needs a mode: auto, kitty, sixel, blocks or text"),
            (["-window-id"], "-window-id needs a window id"),
            (["--board="], "--board needs a board file"),
            (["--rates=5"], "unknown argument '--rates=5'"),
            # One board a run; what a refusal quotes shows its control characters escaped.
            (["--board", board, "--board=" + board], "--board may be given only once"),
            (["--rate", "\x1b[31m5"], "--rate takes frames a second (1 to 1000) or 'display', not '\\u001B[31m5'"),
            (["--x\ny"], "unknown argument '--x\\ny'"),
            (["--charset", "utf-7"], "unknown character set 'utf-7'"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                result = subprocess.run([INTRO, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=30, env=bare)
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr, r"\Abbs-intro: " + re.escape(line) + r"[^\n]*\n\Z")

    def test_a_host_that_cannot_start_says_why_in_one_line(self):
        # SDL would play it unseen on its offscreen driver; it must not. An
        # explicit --window never falls back to the terminal, even in one.
        bare = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER")}
        bare["ASAN_OPTIONS"] = "detect_leaks=0"
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        out, full = tempfile.TemporaryFile(), open("/dev/full", "w")
        cases = [
            # (arguments, environment added, standard input, standard output, the line)
            ([], {}, slave, out, "no display for a window (DISPLAY and WAYLAND_DISPLAY are not set), "
                                 "and standard output is not a terminal: "),
            ([], {}, subprocess.DEVNULL, out, "no display for a window (DISPLAY and WAYLAND_DISPLAY are not set), "
                                              "and standard output is not a terminal: "),
            (["--window"], {"DISPLAY": ":199"}, subprocess.DEVNULL, out,
             "no display for a window (DISPLAY=:199: "),
            (["--window"], {"DISPLAY": ":199"}, slave, slave, "no display for a window (DISPLAY=:199: "),
            (["--window"], {"SDL_VIDEODRIVER": "bogus"}, subprocess.DEVNULL, out,
             "no display for a window (SDL_VIDEODRIVER=bogus: "),
            (["--window", "--terminal"], {}, slave, slave, "--window and --terminal exclude each other"),
            # One device a run, whichever options ask for them.
            (["--door", "DOOR32.SYS", "--window"], {}, slave, slave, "--door and --window exclude each other"),
            (["-root", "--terminal"], {}, slave, slave, "-root and --terminal exclude each other"),
            (["--help"], {}, subprocess.DEVNULL, full,
             "cannot write to standard output: No space left on device"),
        ]
        try:
            for args, added, stdin, stdout, line in cases:
                with self.subTest(args=args, env=added, stdin=stdin, stdout=stdout):
                    result = subprocess.run([INTRO, *args], stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                            text=True, timeout=30, env=dict(bare, **added))
                    self.assertEqual(result.returncode, 2)
                    self.assertRegex(result.stderr, r"\Abbs-intro: " + re.escape(line) + r"[^\n]*\n\Z")
        finally:
            os.close(master)
            os.close(slave)
            out.close()
            full.close()


def main():
    global INTRO, CAPTURE, CLOSE_REQUEST
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    INTRO, CAPTURE, CLOSE_REQUEST = sys.argv[1:4]
    processes.skip_unless_installed("Xvfb", "xdotool", "xwd")
    processes.run_tests([sys.argv[0], *sys.argv[4:]])


if __name__ == "__main__":
    main()
