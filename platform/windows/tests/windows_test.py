#!/usr/bin/env python3
"""bbs-intro.exe and bbs-intro.scr under Wine, as a Windows user meets them.

Starts its own Xvfb (on a display number Xvfb picks itself) and its own Wine
in a fresh prefix (a temporary folder), runs the programs there, reads the
screen with xwd and compares it with the headless screens that
bbs-intro-capture writes, sends real key and mouse events with xdotool. At
the end every Wine process of the prefix is stopped (wineserver -k), Xvfb
too, and the prefix is removed.

Usage: windows_test.py WINDOWS_BUILD BBS_INTRO_CAPTURE [TEST ...]
WINDOWS_BUILD is the folder of scripts/build-windows (bbs-intro.exe,
bbs-intro.scr, tests/preview_box.exe). Exit status 77 (skipped) when Wine,
Xvfb, xdotool or xwd are missing or the Windows build is not there.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import processes, xvfb  # noqa: E402  (tests/support: what the tests share)
from support.frame_rate import MODE_RATE, FrameRate  # noqa: E402
from support.headless import FrameMatching, capture  # noqa: E402

BUILD = CAPTURE = None
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
EXAMPLE_BOARD = os.path.join(SOURCE, "docs", "example-board.toml")

# Wine's first start in a new prefix makes the prefix: up to a minute on a
# loaded machine.
FIRST_START = 120


class Wine:
    """A Wine prefix of its own in a temporary folder, on an Xvfb of its own."""

    def __init__(self, size="1280x800", *options):
        self.folder = tempfile.mkdtemp(prefix="bbs-intro-wine-")
        try:
            self.display = xvfb.Display(size, *options)
        except Exception:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise
        self.env = dict(self.display.env, WINEPREFIX=os.path.join(self.folder, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")  # no .NET or Gecko installer at the first start
        self.env.pop("WINELOADERNOEXEC", None)
        # Making the prefix, once, before any test's clock runs.
        subprocess.run(["wine", "wineboot", "--init"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=FIRST_START, check=True)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=FIRST_START)

    def start(self, program, *args, stdout=subprocess.PIPE):
        return subprocess.Popen(["wine", program, *args], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=stdout, stderr=subprocess.PIPE)

    def run(self, program, *args, timeout=60):
        result = subprocess.run(["wine", program, *args], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=timeout)
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def windows(self, name):
        """The visible X windows named `name` exactly."""
        found = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(name))
        return found.stdout.split()

    def wait_for_window(self, process, name, timeout=30):
        def shown():
            if process.poll() is not None:
                raise AssertionError("ended at start with %d: %s" % (process.returncode, process.stderr.read()))
            return self.windows(name)
        found = processes.until(shown, timeout)
        if not found:
            raise AssertionError("no window %r within %d s" % (name, timeout))
        time.sleep(1.0)  # its first frames drawn
        return found[0]

    def key(self, window, name):
        self.display.run("xdotool", "windowfocus", "--sync", window)
        self.display.run("xdotool", "key", name)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)
        self.display.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def wait(process, timeout=10):
    """The exit status, or None if it has not ended within timeout."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def running_after(process, seconds):
    return wait(process, seconds) is None


def board_name():
    """The board's name as text/board.h holds it."""
    with open(os.path.join(SOURCE, "text", "board.h")) as f:
        return re.search(r'\bname\[\] = "([^"]*)"', f.read()).group(1)


class WineTest(FrameRate, FrameMatching, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.screens = capture(CAPTURE)
        cls.wine = Wine()  # 1280 x 800: room for a 960 x 720 client area and its frame
        cls.display = cls.wine.display
        cls.exe = os.path.join(BUILD, "bbs-intro.exe")
        cls.scr = os.path.join(BUILD, "bbs-intro.scr")
        cls.tmp = tempfile.TemporaryDirectory(prefix="bbs-intro-windows-test-")

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()
        cls.tmp.cleanup()

    def start(self, program, *args, name=None):
        process = self.wine.start(program, *args)
        self.addCleanup(processes.stop, process)
        window = self.wine.wait_for_window(process, name or board_name())
        return process, window

    def board_file(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path


class ExeTest(WineTest):
    def test_full_screen_shows_an_intro_screen_and_a_key_ends_it_with_1(self):
        process, window = self.start(self.exe)
        width, height, rgb = self.display.screenshot()
        self.assertEqual((width, height), (1280, 800))
        first = self.assert_shows_a_frame(width, height, rgb)
        time.sleep(0.5)
        self.assertNotEqual(self.assert_shows_a_frame(*self.display.screenshot()), first)
        for key in ("Shift_L", "Control_R", "Alt_L", "Super_L", "Caps_Lock", "Caps_Lock", "Num_Lock", "Num_Lock"):
            self.wine.key(window, key)
            self.assertTrue(running_after(process, 0.3), key + " ended the intro")
        self.wine.key(window, "a")
        self.assertEqual(wait(process), 1)

    def test_frames_follow_the_modes_refresh_and_match_the_headless_screens(self):
        # Every screenshot matches one of the headless host's screens: the
        # core's bytes, frame after frame, are the Linux build's.
        process, window = self.start(self.exe)
        self.assert_rate(self.unwrap(self.frames_over_time(4.0)), MODE_RATE)
        self.wine.key(window, "Escape")
        self.assertEqual(wait(process), 1)

    def test_window_keeps_4_3_when_resized_and_a_close_request_ends_it(self):
        process, window = self.start(self.exe, "--window")
        geometry = self.display.run("xdotool", "getwindowgeometry", window).stdout
        self.assertIn("960x720", geometry)
        for size in ((700, 300), (400, 600)):
            self.display.run("xdotool", "windowsize", "--sync", window, *map(str, size))
            time.sleep(0.7)
            width, height, rgb = self.display.screenshot(window)
            self.assertEqual((width, height), size)
            self.assert_shows_a_frame(width, height, rgb)
        self.wine.key(window, "alt+F4")
        self.assertEqual(wait(process), 1)

    def test_board_gives_the_title_and_the_pages_its_name(self):
        # É is code 0x90 in the pages' records and two bytes of UTF-8 in the title.
        board = self.board_file("étoile.toml", 'name = "\u00c9TOILE"\n')
        process, window = self.start(self.exe, "--board", board, name="\u00c9TOILE")
        self.wine.key(window, "space")
        self.assertEqual(wait(process), 1)

    def test_help_version_and_refusals_are_one_line(self):
        status, out, err = self.wine.run(self.exe, "--help")
        self.assertEqual(status, 0, err)
        self.assertIn("Shows the %s BBS intro" % board_name(), out)
        self.assertIn("--window", out)
        status, out, _ = self.wine.run(self.exe, "--board", EXAMPLE_BOARD, "--help")
        self.assertIn("Shows the NIGHTOWL BBS intro", out)
        status, out, _ = self.wine.run(self.exe, "--version")
        self.assertEqual(status, 0)
        self.assertRegex(out, r"\Abbs-intro \d+\.\d+\.\d+\n")
        long_name = self.board_file("long.toml", 'name = "ABCDEFGHIJKLMNOP"\n')
        not_toml = self.board_file("bad.toml", 'name = "X\n')
        cases = [
            (["--fast"], "unknown argument '--fast'"),
            (["--board"], "--board needs a board file"),
            (["--board", os.path.join(self.tmp.name, "none.toml")], "none.toml: cannot read it: "),
            (["--board", self.tmp.name], "cannot read it: "),  # a folder
            (["--board", long_name], "long.toml:1:8: name: "),
            (["--board", not_toml], "bad.toml:1:"),
            (["--board", EXAMPLE_BOARD, "--board", EXAMPLE_BOARD], "--board may be given only once"),
            (["--x\x1by"], "unknown argument '--x\\u001By'"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                status, out, err = self.wine.run(self.exe, *args)
                self.assertEqual(status, 2, err)
                self.assertRegex(err, r"\Abbs-intro: [^\n]*" + re.escape(line) + r"[^\n]*\n\Z")

    def test_code_page_437_is_the_one_of_the_other_builds(self):
        # Windows gives the code page itself (no iconv): the same characters
        # as Python's cp437 codec, and the PC's symbols for 1..31 and 127.
        status, out, _ = self.wine.run(os.path.join(BUILD, "tests", "cp437_chart.exe"))
        self.assertEqual(status, 0)
        chart = {int(code, 16): int(point[2:], 16) for code, point in (line.split() for line in out.splitlines())}
        self.assertEqual(len(chart), 255)
        for code in list(range(32, 127)) + list(range(128, 256)):
            self.assertEqual(chr(chart[code]), bytes([code]).decode("cp437"), "code %02X" % code)
        self.assertEqual((chart[1], chart[3], chart[127]), (0x263A, 0x2665, 0x2302))

    def test_without_a_console_a_refusal_is_a_message_box(self):
        # Started the way Explorer starts it: no standard handles, no console.
        process = subprocess.Popen(["wine", "start", "/wait", "/unix", self.exe, "--fast"], env=self.wine.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(processes.stop, process)
        box = self.wine.wait_for_window(process, "bbs-intro")
        self.assertTrue(running_after(process, 0.3), "ended before the message box was closed")
        self.wine.key(box, "Return")
        self.assertEqual(wait(process), 2)
        self.assertEqual(process.stdout.read() + process.stderr.read(), b"")


class ScrTest(WineTest):
    def test_full_screen_shows_an_intro_screen_and_ends_with_a_key_or_the_mouse(self):
        for form, end in (("/s", "key"), ("/S", "mouse"), ("-s", "button")):
            with self.subTest(form=form, end=end):
                self.display.run("xdotool", "mousemove", "640", "360")
                process, window = self.start(self.scr, form)
                self.assert_shows_a_frame(*self.display.screenshot())
                # A nudge of a pixel or two is not a move.
                self.display.run("xdotool", "mousemove", "642", "361")
                self.assertTrue(running_after(process, 0.5), "a small nudge ended it")
                if end == "key":
                    self.wine.key(window, "Shift_L")  # any key at all
                elif end == "mouse":
                    self.display.run("xdotool", "mousemove", "700", "400")
                else:
                    self.display.run("xdotool", "click", "1")
                self.assertEqual(wait(process), 0)

    def test_full_screen_shows_the_board_chosen_in_the_settings(self):
        key = r"HKEY_CURRENT_USER\Software\bbs-intro"
        windows_path = "Z:" + os.path.abspath(EXAMPLE_BOARD).replace("/", "\\")
        status, _, err = self.wine.run("reg", "add", key, "/v", "Board", "/d", windows_path, "/f")
        self.assertEqual(status, 0, err)
        self.addCleanup(self.wine.run, "reg", "delete", key, "/f")
        process, window = self.start(self.scr, "/s", name="NIGHTOWL")
        self.wine.key(window, "a")
        self.assertEqual(wait(process), 0)

    def test_full_screen_covers_every_monitor(self):
        # Two monitors: Xvfb's two screens as Xinerama heads (Wine reads
        # those rather than XRandR's one output), both at the origin.
        wine = Wine("800x600", "-screen", "1", "640x480x24", "+xinerama")
        self.addCleanup(wine.close)
        status, _, err = wine.run("reg", "add", r"HKEY_CURRENT_USER\Software\Wine\X11 Driver", "/v", "UseXRandR",
                                  "/d", "N", "/f")
        self.assertEqual(status, 0, err)
        process = wine.start(self.scr, "/s")
        self.addCleanup(processes.stop, process)
        wine.wait_for_window(process, board_name())
        sizes = sorted(wine.display.run("xdotool", "getwindowgeometry", window).stdout.split()[-1]
                       for window in wine.windows(board_name()))
        self.assertEqual(sizes, ["640x480", "800x600"])
        top = wine.windows(board_name())[-1]
        self.assertEqual(wine.display.run("xdotool", "getwindowgeometry", top).stdout.split()[-1], "640x480")
        self.assert_shows_a_frame(*wine.display.screenshot(top))
        wine.key(top, "a")
        self.assertEqual(wait(process), 0)

    def test_preview_is_a_child_of_the_box_and_ends_when_the_box_closes(self):
        for form in ("/p {}", "/p:{}", "/P {}"):
            with self.subTest(form=form):
                box = self.wine.start(os.path.join(BUILD, "tests", "preview_box.exe"))
                self.addCleanup(processes.stop, box)
                number = box.stdout.readline().decode().strip()
                self.assertRegex(number, r"\A\d+\Z")
                scr = self.wine.start(self.scr, *form.format(number).split())
                self.addCleanup(processes.stop, scr)
                self.assertEqual(box.stdout.readline().decode().strip(),
                                 "child bbs-intro screensaver 304x228")
                # Keys belong to the settings, not the preview.
                box_window = self.wine.windows("preview box")[0]
                self.assertTrue(running_after(scr, 0.5))
                self.wine.key(box_window, "q")  # closes the box
                self.assertEqual(wait(box), 0)
                self.assertEqual(wait(scr), 0)

    def test_settings_dialog_opens_and_closes(self):
        for args in ((), ("/c",), ("/C",), ("-c",)):
            with self.subTest(args=args):
                process, window = self.start(self.scr, *args, name="bbs-intro screensaver")
                self.wine.key(window, "Escape")
                self.assertEqual(wait(process), 0)

    def test_unknown_arguments_are_refused_in_one_line(self):
        for args in (["/x"], ["/p"], ["/p", "abc"], ["/p:0"], ["/p", "99999"], ["/s", "extra"], ["/sx"],
                     ["/c:12ab"], ["/p", "30000000000000000000"]):
            with self.subTest(args=args):
                status, _, err = self.wine.run(self.scr, *args)
                self.assertEqual(status, 2, err)
                self.assertRegex(err, r"\Abbs-intro\.scr: [^\n]+\n\Z")
                self.assertNotIn("11553255926290448384", err, "a number past 64 bits taken for another")


def main():
    global BUILD, CAPTURE
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD, CAPTURE = sys.argv[1:3]
    processes.skip_unless_installed("wine", "wineserver", "Xvfb", "xdotool", "xwd")
    if not os.path.exists(os.path.join(BUILD, "bbs-intro.exe")):
        print("skipped: no Windows build in %s (scripts/build-windows makes it)" % BUILD)
        sys.exit(processes.SKIP)
    processes.run_tests([sys.argv[0], *sys.argv[3:]])


if __name__ == "__main__":
    main()
