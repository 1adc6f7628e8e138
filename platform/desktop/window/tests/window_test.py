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
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

INTRO = CAPTURE = CLOSE_REQUEST = None
SKIP = 77

# The screen repeats after 1920 frames: the lights take 120 frames per lap and
# the pages 128 frames per pair, so frames 1..1920 hold every screen there is.
PERIOD = 1920
LAP = 120

# The refresh of the PC's 320 x 200 mode: 25.175 MHz / (800 x 449).
MODE_RATE = 25175000 / (800 * 449)


def palette():
    """The colour table by the intro's rule, 6-bit levels scaled to 8 bits."""
    def scale(v):
        return (v * 255 + 31) // 63
    table = [(4 * (e >> 4), 4 * (e >> 4), 4 * (e & 15)) for e in range(256)]
    table[254] = (16, 16, 16)
    table[255] = (63, 63, 63)
    return [tuple(scale(c) for c in rgb) for rgb in table]


def read_xwd(data):
    """Width, height and a function (x, y) -> (r, g, b) for an xwd dump."""
    fields = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        raise ValueError("expected a 32-bit ZPixmap dump")
    pixels = data[header_size + 12 * ncolors:]
    order = "<" if byte_order == 0 else ">"
    shifts = [(m & -m).bit_length() - 1 for m in masks]

    def rgb(x, y):
        (p,) = struct.unpack_from(order + "I", pixels, y * bytes_per_line + 4 * x)
        return tuple((p & m) >> s for m, s in zip(masks, shifts))
    return width, height, rgb


def picture_rect(width, height):
    """The 4:3 picture centred in width x height, worked out independently."""
    if width * 3 >= height * 4:
        w, h = round(height * 4 / 3), height
    else:
        w, h = width, round(width * 3 / 4)
    return (width - w) // 2, (height - h) // 2, w, h


class Display:
    """An Xvfb of the given size, on a display number it chose itself."""

    def __init__(self, size):
        read_end, write_end = os.pipe()
        # -noreset: without it the server resets whenever its last client leaves,
        # and a client that connects meanwhile (the next run) is turned away.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number.decode())
        self.env.pop("WAYLAND_DISPLAY", None)
        # The sanitised build links Mesa and X, whose leaks are not ours.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"

    def run(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)

    def screenshot(self, window="root"):
        dump = subprocess.run(["xwd", "-silent", "-id" if window != "root" else "-root"]
                              + ([window] if window != "root" else []),
                              env=self.env, capture_output=True, timeout=30, check=True).stdout
        return read_xwd(dump)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Intro:
    """One bbs-intro in a Display; killed at close() if it is still running."""

    def __init__(self, display, *args):
        self.display = display
        self.process = subprocess.Popen([INTRO, *args], env=display.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.window = self.wait_for_window()

    def wait_for_window(self, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("bbs-intro ended at start: " + self.process.stderr.read())
            if self.find_window():
                # Start-up done and frames flowing. SDL may have made the
                # window anew for its renderer meanwhile: look again.
                time.sleep(1.0)
                window = self.find_window()
                if window:
                    return window
            time.sleep(0.1)
        raise AssertionError("no window from bbs-intro within %d s" % timeout)

    def find_window(self):
        found = self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid))
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None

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
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def headless_screens(directory):
    raw = os.path.join(directory, "screens.raw")
    subprocess.run([CAPTURE, "--frames", str(PERIOD), raw], check=True, timeout=300)
    with open(raw, "rb") as f:
        data = f.read()
    os.remove(raw)
    return data


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.screens = headless_screens(cls.tmp.name)
        cls.colours = palette()
        cls.display = Display("1280x720")

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        cls.tmp.cleanup()

    def start(self, *args):
        intro = Intro(self.display, *args)
        self.addCleanup(intro.close)
        return intro

    def assert_shows_a_frame(self, width, height, rgb, origin=(0, 0)):
        """The 4:3 scaling of one headless screen, between black bars."""
        x0, y0, w, h = picture_rect(width, height)
        samples = [(sx, sy) for sy in range(1, 199, 4) for sx in range(0, 320, 4)]
        seen = [rgb(origin[0] + x0 + int((sx + 0.5) * w / 320), origin[1] + y0 + int((sy + 0.5) * h / 200))
                for sx, sy in samples]

        def matches(frame, subset):
            base = frame * 64000
            hits = 0
            for i in subset:
                sx, sy = samples[i]
                want = self.colours[self.screens[base + sy * 320 + sx]]
                if all(abs(a - b) <= 2 for a, b in zip(seen[i], want)):
                    hits += 1
            return hits

        probe = range(0, len(samples), 23)
        ranked = sorted(range(PERIOD), key=lambda f: -matches(f, probe))[:5]
        best = max(ranked, key=lambda f: matches(f, range(len(samples))))
        share = matches(best, range(len(samples))) / len(samples)
        self.assertGreater(share, 0.99, "best match is frame %d with %.1f%% of samples" % (best + 1, 100 * share))
        # Black bars around the picture, and black screen rows 0 and 199.
        bars = [(x, y) for y in range(0, height, 37) for x in list(range(0, x0)) + list(range(x0 + w, width))]
        bars += [(x, y) for x in range(0, width, 41) for y in list(range(0, y0)) + list(range(y0 + h, height))]
        bars += [(x0 + int((sx + 0.5) * w / 320), y0 + int((sy + 0.5) * h / 200))
                 for sx in range(0, 320, 13) for sy in (0, 199)]
        for x, y in bars:
            self.assertEqual(rgb(origin[0] + x, origin[1] + y), (0, 0, 0), (x, y))
        return best + 1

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

    def frames_over_time(self, seconds, every=0.3):
        """(time, frame) from screenshots taken for `seconds`, one at least."""
        shots = []
        end = time.monotonic() + seconds
        while not shots or time.monotonic() < end:
            if shots:
                time.sleep(every)
            before = time.monotonic()
            shot = self.display.screenshot()
            shots.append(((before + time.monotonic()) / 2, shot))
        return [(t, self.assert_shows_a_frame(*shot)) for t, shot in shots]

    @staticmethod
    def unwrap(frames):
        """(time, frame) pairs to (time, frames advanced since the first). A
        screen tells only its frame's place in the lights' lap of 120 frames;
        shots 0.3 s apart, about 21 frames, count the laps between them."""
        out = [(frames[0][0], 0)]
        for (_, a), (t, b) in zip(frames, frames[1:]):
            out.append((t, out[-1][1] + (b - a) % LAP))
        return out

    def assert_rate(self, counted, rate):
        """The frame shown after the measured interval is within 3 frames of
        `rate` frames a second from the first. A busy machine may stall the
        intro for a while, and after a stall the clock rightly carries on
        rather than catching up: a span between two shots that falls more
        than 4 frames short is taken for a stall and left out, at most two of
        them. A span that runs ahead is never left out."""
        spans = []
        for (ta, a), (tb, b) in zip(counted, counted[1:]):
            spans.append((tb - ta, b - a))
        kept = [(dt, n) for dt, n in spans if n >= rate * dt - 4]
        stalls = len(spans) - len(kept)
        self.assertLessEqual(stalls, 2, "more than two stalls: %s" % counted)
        seconds = sum(dt for dt, _ in kept)
        advanced = sum(n for _, n in kept)
        expected = rate * seconds
        self.assertLessEqual(abs(advanced - expected), 3,
                             "%d frames in %.2f s, %.1f expected at %.3f a second (%d stalls left out): %s"
                             % (advanced, seconds, expected, rate, stalls, counted))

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
        (t0, _), (t1, advanced) = self.unwrap(before + after[:1])
        self.assertLessEqual(advanced, MODE_RATE * (t1 - t0 - 1.0) + 5, (t1 - t0, advanced))
        # Then on at the mode's rate.
        self.assert_rate(self.unwrap(after), MODE_RATE)
        intro.key("a")
        self.assertEqual(intro.wait(), 1)

    def test_title_names_the_loaded_board(self):
        # É is code 0x90 in the pages' records and two bytes of UTF-8 in the title.
        board = os.path.join(self.tmp.name, "title.toml")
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
            (["--terminal-graphics", "sixel"], no_window), (["--terminal-graphics=blocks"], no_window),
            (["--board", board], no_window), (["--board=" + board], no_window),
            (["-window-id", "0x2a00007"], "cannot open the X display"),
            (["--window-id=0x2a00007"], "cannot open the X display"),
            # A rate is plain decimal digits with an optional fraction.
            *[(["--rate", rate], "--rate takes frames a second (1 to 1000) or 'display', not '%s'" % rate)
              for rate in ("0x10", "1e3", " 5", "5 ", "+5", "-5", "5.", ".5e1", "Infinity", "NaN", "")],
            (["--rate="], "--rate takes frames a second (1 to 1000) or 'display', not ''"),
            (["--terminal-graphics", "bogus"], "unknown terminal graphics 'bogus'"),
            (["--terminal-graphics"], "--terminal-graphics needs a mode"),
            (["-window-id"], "-window-id needs a window id"),
            (["--board="], "--board needs a board file"),
            (["--rates=5"], "unknown argument '--rates=5'"),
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
             "cannot open a window: no display (DISPLAY=:199: "),
            (["--window"], {"DISPLAY": ":199"}, slave, slave, "cannot open a window: no display (DISPLAY=:199: "),
            (["--window"], {"SDL_VIDEODRIVER": "bogus"}, subprocess.DEVNULL, out,
             "cannot open a window: no display (SDL_VIDEODRIVER=bogus: "),
            (["--window", "--terminal"], {}, slave, slave, "--window and --terminal exclude each other"),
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
    missing = [tool for tool in ("Xvfb", "xdotool", "xwd") if shutil.which(tool) is None]
    if missing:
        print("skipped: %s not installed (scripts/install-deps installs them)" % ", ".join(missing))
        sys.exit(SKIP)
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[4:]])


if __name__ == "__main__":
    main()
