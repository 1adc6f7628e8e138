#!/usr/bin/env python3
"""The libretro core in Debian's RetroArch, under a virtual X display.

Each run starts its own Xvfb, and RetroArch inside dbus-run-session (it
aborts without a session bus), with a configuration of its own in a
temporary home: the "gl" video driver on Mesa's software renderer, the "x"
input driver (the only one that xdotool's keys reach), no audio, nearest
scaling, and load_dummy_on_core_shutdown off so that a core that shuts down
ends RetroArch. --max-frames=N with --max-frames-ss has RetroArch write a
screenshot of frame N and quit; bbs-intro-capture gives the headless screen
of that frame. Everything started is stopped again, whatever happens.

Usage: retroarch_test.py CORE INFO_FILE BBS_INTRO_CAPTURE BOARD_FILE [TEST ...]
Exit status 77 (skipped) when RetroArch, dbus-run-session, Xvfb or xdotool
are missing.
"""
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# The virtual display and the intro's colour table (tests/support: what the tests share).
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests"))
from support import processes  # noqa: E402
from support.headless import palette  # noqa: E402
from support.xvfb import Display  # noqa: E402

CORE = INFO = CAPTURE = BOARD = None
SKIP = 77
SHOT_FRAME = 100  # page 2 (bit 6 of the frame counter set)

SETTINGS = """\
video_driver = "gl"
input_driver = "x"
audio_driver = "null"
video_smooth = "false"
video_fullscreen = "false"
load_dummy_on_core_shutdown = "false"
config_save_on_exit = "false"
history_list_enable = "false"
libretro_info_path = "{info}"
core_info_cache_enable = "false"
screenshot_directory = "{home}"
savefile_directory = "{home}"
savestate_directory = "{home}"
"""


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("%s: expected 8-bit RGB or RGBA, not interlaced" % path)
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = previous[x]
            c = previous[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, bpp)])
        previous = line
    return width, height, rows


def headless_screen(frame, *args):
    """The 64000 colour indices of `frame`, from bbs-intro-capture."""
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "screen.raw")
        subprocess.run([CAPTURE, *args, "--first", str(frame), "--frames", "1", raw], check=True, timeout=120)
        with open(raw, "rb") as f:
            return f.read()


class RetroArch:
    """One RetroArch in `display`, with a home and settings of its own."""

    def __init__(self, display, home, *args):
        config = os.path.join(home, "retroarch.cfg")
        with open(config, "w") as f:
            f.write(SETTINGS.format(info=os.path.dirname(INFO), home=home))
        self.log_path = os.path.join(home, "retroarch.log")
        env = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        # A process group of its own: dbus-run-session, its bus and RetroArch
        # are stopped together.
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                ["dbus-run-session", "--", "retroarch", "--verbose", "--config", config, "-L", CORE, *args],
                env=env, cwd=home, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True)

    def wait(self, timeout=60):
        """The return code, or None if it has not ended within timeout."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        else:
            # dbus-run-session ended; a bus it left behind goes with its group.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class RetroArchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.colours = palette()

    def setUp(self):
        self.display = Display("1280x720")
        self.addCleanup(self.display.close)
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)

    def start(self, *args):
        retroarch = RetroArch(self.display, self.home.name, *args)
        self.addCleanup(retroarch.close)
        return retroarch

    def screenshot_of_frame(self, frame, *content):
        """RetroArch's own screenshot of `frame`, after which it quits."""
        shot = os.path.join(self.home.name, "shot.png")
        retroarch = self.start("--max-frames=%d" % frame, "--max-frames-ss", "--max-frames-ss-path=" + shot,
                               *content)
        self.assertEqual(retroarch.wait(), 0, retroarch.log()[-3000:])
        self.assertTrue(os.path.exists(shot), retroarch.log()[-3000:])
        return read_png(shot), retroarch.log()

    def assert_shows(self, png, screen):
        """The picture is 4:3 and each screen pixel's colour is at its centre."""
        width, height, rows = png
        self.assertLessEqual(abs(width * 3 - height * 4), 3, (width, height))
        wrong = []
        for sy in range(200):
            row = rows[int((sy + 0.5) * height / 200)]
            for sx in range(320):
                got = row[int((sx + 0.5) * width / 320)]
                want = self.colours[screen[sy * 320 + sx]]
                if got != want:
                    wrong.append((sx, sy, got, want))
        self.assertEqual(wrong[:5], [], "%d of 64000 pixels differ" % len(wrong))

    def test_without_content_it_plays_the_intro_at_4_3(self):
        png, log = self.screenshot_of_frame(SHOT_FRAME)
        self.assert_shows(png, headless_screen(SHOT_FRAME))
        # What RetroArch understood of the core.
        for line in ("SET_SUPPORT_NO_GAME: yes", "SET_PIXEL_FORMAT: XRGB8888", "SET_KEYBOARD_CALLBACK"):
            self.assertIn(line, log)

    def test_a_key_ends_it_and_retroarch_exits(self):
        retroarch = self.start()
        deadline = time.monotonic() + 20
        window = None
        while window is None and time.monotonic() < deadline:
            self.assertIsNone(retroarch.process.poll(), retroarch.log()[-3000:])
            found = self.display.run("xdotool", "search", "--onlyvisible", "--class", "retroarch").stdout.split()
            window = found[-1] if found else None
            time.sleep(0.2)
        self.assertIsNotNone(window, "no RetroArch window within 20 s")
        # The core is running once the frontend's video is up; a key before
        # that would reach no core.
        time.sleep(1.5)
        self.assertIsNone(retroarch.wait(timeout=0.5), "RetroArch ended before any key")
        self.display.run("xdotool", "windowfocus", "--sync", window)
        # A key that RetroArch binds to nothing of its own (space toggles its
        # fast-forward, and never reaches the core).
        self.display.run("xdotool", "key", "g")
        self.assertEqual(retroarch.wait(timeout=15), 0, retroarch.log()[-3000:])
        log = retroarch.log()
        self.assertIn("the intro ended with return code 1", log)
        self.assertIn("[Environ]: SHUTDOWN", log)

    def test_a_board_file_as_content_shows_that_board(self):
        board = headless_screen(SHOT_FRAME, "--board", BOARD)
        self.assertNotEqual(board, headless_screen(SHOT_FRAME))  # the fixture changes page 2
        png, _ = self.screenshot_of_frame(SHOT_FRAME, BOARD)
        self.assert_shows(png, board)

    def test_a_bad_board_is_reported_and_nothing_crashes(self):
        bad = os.path.join(self.home.name, "bad.toml")
        with open(bad, "w") as f:
            f.write('name = "FAR TOO LONG A NAME"\n')
        retroarch = self.start("--max-frames=%d" % SHOT_FRAME, bad)
        code = retroarch.wait()
        self.assertIsNotNone(code)
        self.assertGreaterEqual(code, 0, "ended by signal %d" % -(code or 0))  # not a crash
        self.assertRegex(retroarch.log(), r"SET_MESSAGE_EXT: %s:1:8: name: 19 characters, at most 9 fit\n"
                         % re.escape(bad))


class InfoFileTest(unittest.TestCase):
    def test_says_what_a_frontend_needs_before_loading_the_core(self):
        with open(INFO) as f:
            fields = dict(re.findall(r'^(\w+) = "(.*)"$', f.read(), re.M))
        self.assertEqual(fields.get("supports_no_game"), "true")
        self.assertEqual(fields.get("supported_extensions"), "toml")
        for key in ("display_name", "license", "corename", "display_version"):
            self.assertTrue(fields.get(key), key)


def main():
    global CORE, INFO, CAPTURE, BOARD
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    CORE, INFO, CAPTURE, BOARD = (os.path.abspath(a) for a in sys.argv[1:5])
    missing = [tool for tool in ("retroarch", "dbus-run-session", "Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("skipped: %s not installed (scripts/install-deps libretro-test installs them)" % ", ".join(missing))
        sys.exit(SKIP)
    processes.run_tests([sys.argv[0], *sys.argv[5:]])


if __name__ == "__main__":
    main()
