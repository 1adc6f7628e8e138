#!/usr/bin/env python3
"""bbs-intro in terminals that show pixels, and how it finds out that they do.

Usage: pixels_test.py BBS_INTRO BBS_INTRO_CAPTURE [--save DIR] [unittest args]

Detection: bbs-intro runs on a pty of its own whose other end, played by the
test, answers its queries as a terminal would, or stays silent. Each answer
must give its mode, silence half blocks within the time limit, and neither the
screen nor the shell may see any of the answers.

Real terminals: xterm as a VT340 with sixel (at 80 x 24 cells, 1:1, and at
1600 x 1200 pixels, 5:6), mlterm (sixel) and kitty (its graphics protocol)
run bbs-intro under an Xvfb that the test starts. A screenshot (xwd) is read at
the centre of every screen pixel; for sixel each must be the headless host's
screen exactly (the nearest palette entry of the colour seen), for kitty, which
scales the picture smoothly itself, nearly every one. With --save the
screenshots are kept as PNGs. Terminals that are missing are skipped, and the run with them (exit status 77).
"""

import fcntl
import math
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tests"))
from support import cterm, headless, png, processes, script, xvfb  # noqa: E402  (tests/support: what the tests share)
from support.processes import read_text  # noqa: E402

BBS_INTRO = CAPTURE = SAVE = None
TIMEOUT = 20.0
QUERIES = (b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[?1;1;0S\x1b[?2;1;0S\x1b[?2;1S\x1b[14t\x1b[16t"
           b"\x1b[=3n\x1b[<c\x1b[c")
SIXEL, KITTY, BLOCKS = b"\x1bP0;1;0q", b"\x1b_Ga=T", "\u2580".encode()
DETECT_LIMIT = 0.6  # seconds bbs-intro waits for answers (terminal::kDetectMs)


def mode_of(output):
    """The mode of the first frame in the output."""
    found = [(output.find(mark), name) for mark, name in ((SIXEL, "sixel"), (KITTY, "kitty"), (BLOCKS, "blocks"))]
    found = [f for f in found if f[0] >= 0]
    return min(found)[1] if found else None


_HEADLESS = {}


def headless_screens():
    """The headless host's distinct screens (canonical palette entries), the
    colour table, and the map of an entry to its canonical one: made once."""
    if not _HEADLESS:
        canonical = headless.canonical()  # 254 looks like 68: 68 for both
        _HEADLESS["screens"] = sorted({s.translate(canonical) for s in headless.capture(CAPTURE)})
        _HEADLESS["colours"], _HEADLESS["canonical"] = headless.palette(), canonical
    return _HEADLESS["screens"], _HEADLESS["colours"], _HEADLESS["canonical"]


# ---------------------------------------------------------------- a scripted terminal

class Conversation:
    """A check for FakeTerminal.read_until: feeds a model terminal what
    bbs-intro wrote since the last look and types the model's replies back,
    true once done() is; `fed` is how much of the output the model has."""

    def __init__(self, model, term, done):
        self.model, self.term, self.done, self.fed = model, term, done, 0

    def __call__(self, output):
        if len(output) > self.fed:
            replies = self.model.feed(output[self.fed:])
            self.fed = len(output)
            if replies:
                self.term.type(replies)
        return self.done()


class FakeTerminal:
    """bbs-intro on a pty; the test reads what it writes and types for it."""

    def __init__(self, cols=80, rows=24, xpixel=0, ypixel=0, args=("--terminal",), env=None):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, xpixel, ypixel))
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TERM": "xterm-256color",
                       "COLORTERM": "truecolor"}
        environment.update(env or {})
        self.proc = subprocess.Popen([BBS_INTRO] + list(args), stdin=self.slave, stdout=self.slave,
                                     stderr=self.slave, env=environment, start_new_session=True)
        self.output = bytearray()

    def read_until(self, check, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not check(self.output):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out; the output so far ends %r" % bytes(self.output[-200:]))
            ready, _, _ = select.select([self.master], [], [], min(left, 0.05))
            if ready:
                try:
                    self.output += os.read(self.master, 1 << 16)
                except OSError:
                    return

    def type(self, data, timeout=TIMEOUT):
        """Writes all of data, reading the output meanwhile, so that a
        bbs-intro that stopped reading fails the test rather than hang it."""
        deadline = time.monotonic() + timeout
        flags = fcntl.fcntl(self.master, fcntl.F_GETFL)
        fcntl.fcntl(self.master, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            while data:
                if time.monotonic() > deadline:
                    raise AssertionError("bbs-intro stopped reading its input")
                readable, writable, _ = select.select([self.master], [self.master], [], 0.05)
                if readable:
                    try:
                        self.output += os.read(self.master, 1 << 16)
                    except OSError:
                        pass
                if writable:
                    try:
                        data = data[os.write(self.master, data[:4096]):]
                    except BlockingIOError:
                        pass
        finally:
            fcntl.fcntl(self.master, fcntl.F_SETFL, flags)

    def finish(self):
        """Its return code, once it ended, and what was left unread in the
        terminal's input (what the shell would read next)."""
        self.read_until(lambda out: out.endswith(b"\x1b[?1049l") and self.proc.poll() is not None)
        rc = self.proc.wait(timeout=TIMEOUT)
        flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
        fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        attrs = termios.tcgetattr(self.slave)
        attrs[3] &= ~termios.ICANON  # read what is there, a whole line or not
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        try:
            left = os.read(self.slave, 4096)
        except BlockingIOError:
            left = b""
        return rc, left

    def close(self):
        processes.stop(self.proc)
        os.close(self.master)
        os.close(self.slave)


class Detection(unittest.TestCase):
    XTERM_ANSWER = b"\x1b[?1;0;256S\x1b[?63;1;2;4;6;9;15;22c"
    SIZE_ANSWER = b"\x1b[4;408;640t\x1b[6;17;8t"

    def play(self, answer, mode, winsize=(0, 0), env=None, args=("--terminal",)):
        term = FakeTerminal(xpixel=winsize[0], ypixel=winsize[1], env=env, args=args)
        try:
            if answer is not None:
                term.read_until(lambda out: QUERIES in out)
                asked = time.monotonic()
                term.type(answer)
            else:
                asked = time.monotonic()
            term.read_until(lambda out: mode_of(out) is not None)
            waited = time.monotonic() - asked
            self.assertEqual(mode_of(term.output), mode)
            if answer:
                self.assertNotIn(answer[2:8], term.output, "an answer reached the screen")
            term.type(b"q" + b"echo left\r")
            rc, left = term.finish()
            self.assertEqual(rc, 1)
            self.assertEqual(left, b"echo left\r", "the shell would not read just what was typed after the key")
            return term.output, waited
        finally:
            term.close()

    def test_each_answer_gives_its_mode(self):
        cases = [
            ("xterm as a VT340, pixels in the window size", self.XTERM_ANSWER, (640, 408), None, "sixel"),
            ("sixel, pixels from CSI 14 t and 16 t", self.SIZE_ANSWER + self.XTERM_ANSWER, (0, 0), None, "sixel"),
            ("kitty graphics answered OK", b"\x1b_Gi=31;OK\x1b\\" + self.SIZE_ANSWER + b"\x1b[?62;22c", (0, 0),
             None, "kitty"),
            ("sixel and kitty: kitty", b"\x1b_Gi=31;OK\x1b\\" + self.XTERM_ANSWER, (640, 408), None, "kitty"),
            ("no sixel attribute", b"\x1b[?62;22c", (640, 408), None, "blocks"),
            ("sixel with 16 registers", b"\x1b[?1;0;16S\x1b[?63;4c", (640, 408), None, "blocks"),
            ("sixel, no pixel size anywhere", self.XTERM_ANSWER, (0, 0), None, "blocks"),
            ("kitty inside tmux", b"\x1b_Gi=31;OK\x1b\\\x1b[?1;2c", (640, 408), {"TMUX": "/tmp/x,1,0"}, "blocks"),
            ("tmux that passes sixel on", b"\x1b[?1;2;4c", (640, 408), {"TMUX": "/tmp/x,1,0"}, "sixel"),
        ]
        for name, answer, winsize, env, mode in cases:
            with self.subTest(name):
                self.play(answer, mode, winsize, env)

    def test_silence_gives_half_blocks_within_the_time_limit(self):
        _, waited = self.play(None, "blocks", (640, 408))
        self.assertLess(waited, DETECT_LIMIT + 1.0)

    def test_blocks_asked_for_asks_nothing(self):
        output, _ = self.play(None, "blocks", (640, 408), args=("--terminal", "--terminal-graphics=blocks"))
        self.assertNotIn(b"\x1b[c", output)

    def test_a_key_typed_while_it_answers_ends_it_and_no_answer_is_left(self):
        term = FakeTerminal(xpixel=640, ypixel=408)
        try:
            term.read_until(lambda out: QUERIES in out)
            term.type(b"x" + self.XTERM_ANSWER + b"more")
            self.assertEqual(term.finish(), (1, b"more"))
            self.assertEqual(mode_of(term.output), "sixel")  # one frame was still shown
        finally:
            term.close()

    def test_answers_whenever_they_come_are_never_keys(self):
        """Late, huge, broken, cut off and repeated answers: the intro runs on
        until a real key, ends with 1, and nothing is left for the shell."""
        late = b"\x1b[4;800;1000t\x1b[6;20;10t\x1b[?63;1;4c"
        cases = [
            ("0.6 s late", b"", 0.6, late),
            ("5 s late", b"", 5.0, late),
            ("a second device attributes answer", self.XTERM_ANSWER, 0.6, b"\x1b[?63;1;2;4;6;9;15;22c"),
            ("a megabyte of graphics answer", b"", 0.6, b"\x1b_Gi=31;" + b"A" * (1 << 20) + b"\x1b\\"),
            ("garbage", b"", 0.6, b"\x1b[?6\x01\xff3;4c\x1bPjunk\x1b]11;rgb:0/0/0\x07\x1b[=;;c\x1b[12;40R"),
            ("an answer cut off", b"", 0.6, b"\x1b[?63;1;4"),
        ]
        for name, first, delay, answer in cases:
            with self.subTest(name):
                term = FakeTerminal(xpixel=640, ypixel=408)
                try:
                    term.read_until(lambda out: QUERIES in out)
                    asked = time.monotonic()
                    if first:
                        term.type(first)
                    time.sleep(max(0.0, asked + delay - time.monotonic()))
                    term.type(answer)
                    time.sleep(0.5)  # an answer cut off is dropped after 0.2 s
                    shown = len(term.output)
                    term.read_until(lambda out: len(out) > shown + 1000)  # still drawing
                    self.assertIsNone(term.proc.poll(), "the answer ended the intro")
                    term.type(b"q")
                    self.assertEqual(term.finish(), (1, b""))
                finally:
                    term.close()

    def test_huge_cells_claimed_a_key_ends_it_promptly(self):
        for name, cols, answer in [
            ("999999-pixel cells", 100, b"\x1b[6;999999;999999t"),
            ("999999-pixel cells, 3000 columns", 3000, b"\x1b[6;999999;999999t"),
            ("the largest cells taken", 100, b"\x1b[6;1024;1024t"),
            ("a huge text area", 3000, b"\x1b[4;32767;32767t"),
        ]:
            with self.subTest(name):
                term = FakeTerminal(cols=cols, rows=40)
                try:
                    term.read_until(lambda out: QUERIES in out)
                    term.type(answer + b"\x1b[?63;1;4c")
                    term.read_until(lambda out: mode_of(out) is not None)
                    term.type(b"q")
                    # A liveness bound, far above the time a key takes.
                    term.read_until(lambda out: term.proc.poll() is not None, timeout=3.0)
                    self.assertEqual(term.finish(), (1, b""))
                finally:
                    term.close()

    def test_cterm_draws_whole_frames_and_gets_its_sixel_scrolling_back(self):
        """SyncTERM as tests/support/cterm.py plays it, at 80 x 25 with no
        pixels in the window size: sixel at 2 x 2 on its 640 x 400 page, every
        frame a whole screen, the page never scrolled, and its mode 80 as it
        was (reset, set, or not reported: reset, its default) when the intro
        ends."""
        screens, colours, canonical = headless_screens()
        for name, was_set, reports in (("reset", False, True), ("set", True, True), ("not reported", False, False)):
            with self.subTest(name):
                model = cterm.CTerm(sixel_scrolling_set=was_set, reports_modes=reports)
                term = FakeTerminal(cols=80, rows=25)
                conversation = Conversation(model, term, lambda: model.images >= 3)
                try:
                    term.read_until(conversation)
                    self.assertEqual(mode_of(term.output), "sixel")
                    self.assertEqual(model.scrolls, 0, "the page scrolled")
                    self.assertTrue(model.blocks_whole(), "a 2 x 2 block of two colours: a picture shifted or torn")
                    self.assertTrue(model.screen_entries(colours).translate(canonical) in set(screens),
                                    "the page is no screen of the intro")
                    term.type(b"q")
                    self.assertEqual(term.finish(), (1, b""))
                    model.feed(term.output[conversation.fed:])
                    self.assertEqual(model.sixel_scrolling_set, was_set, "its sixel scrolling not put back")
                finally:
                    term.close()

    def test_an_answer_split_around_the_ending_key_is_read_to_its_end(self):
        # A CTerm's sixel scrolling comes late, after the wait for it: its
        # first part with the key that ends the intro, the rest 0.1 s after.
        # None of it is left for the shell.
        model = cterm.CTerm(reports_modes=False)
        term = FakeTerminal(cols=80, rows=25)
        try:
            term.read_until(Conversation(model, term, lambda: model.images >= 2))
            term.type(b"q\x1b[?80;")
            time.sleep(0.1)
            term.type(b"2$y")
            self.assertEqual(term.finish(), (1, b""))
        finally:
            term.close()

    def test_kitty_images_are_deleted_before_the_screen_is_given_back(self):
        output, _ = self.play(b"\x1b_Gi=31;OK\x1b\\\x1b[?62c", "kitty", (640, 408))
        tail = output[output.rfind(b"\x1b[?2026l\x1b[0m"):]
        self.assertTrue(tail.endswith(b"\x1b[?25h\x1b[?7h\x1b[?1049l"))
        before = output[:len(output) - len(tail)]
        self.assertTrue(before.endswith(b"\x1b_Ga=d,d=I,q=2,i=1447165953\x1b\\\x1b_Ga=d,d=I,q=2,i=1447165954\x1b\\"),
                        bytes(before[-120:]))

    def test_every_frame_is_synchronized(self):
        for answer, mode in ((self.XTERM_ANSWER, "sixel"), (b"\x1b[?62c", "blocks")):
            with self.subTest(mode):
                term = FakeTerminal(xpixel=640, ypixel=408)
                try:
                    term.read_until(lambda out: QUERIES in out)
                    term.type(answer)
                    term.read_until(lambda out: out.count(b"\x1b[?2026l") >= 4)
                    frames = bytes(term.output).split(b"\x1b[?2026h")[1:4]
                    for frame in frames:
                        self.assertIn(SIXEL if mode == "sixel" else BLOCKS, frame)
                        self.assertIn(b"\x1b[?2026l", frame)
                finally:
                    term.close()


# ---------------------------------------------------------------- real terminals under Xvfb

def sixel_layout(cols, rows, cw, ch, limit=None):
    """Scale and origin (pixels in the text area) of the sixel picture, by
    the rule: the largest step of the ladder (scale_x nearest 5/6 of scale_y
    in ratio) that fits above the last row, centred, whole cells then
    pixels, and whose image (the picture and its offset inside the first
    cell) fits the terminal's largest image."""
    def scale_x(b):
        lo = 5 * b // 6
        return 1 if lo == 0 else min((lo, lo + 1), key=lambda a: abs(math.log(a * 6 / (5 * b))))

    width, usable = cols * cw, (rows - 1) * ch
    for b in range(usable // 200, 0, -1):
        a = scale_x(b)
        x, y = (width - 320 * a) // 2, min((rows * ch - 200 * b) // 2, usable - 200 * b)
        if 320 * a <= width and (limit is None or (x % cw + 320 * a <= limit[0] and y % ch + 200 * b <= limit[1])):
            return a, b, x, y
    raise AssertionError("no step fits")


def kitty_layout(cols, rows, cw, ch):
    """The 4:3 cell area, in pixels of the text area."""
    w, h = cols * cw, rows * ch
    w, h = (h * 4 // 3, h) if w * 3 >= h * 4 else (w, w * 3 // 4)
    c, r = min(cols, round(w / cw)), min(rows, round(h / ch))
    return (cols - c) // 2 * cw, (rows - r) // 2 * ch, c * cw, r * ch


class RealTerminals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xwd", "xwininfo"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(tool + " is not installed (scripts/install-deps installs it)")
        cls.dir = tempfile.mkdtemp(prefix="bbs-intro-pixels-")
        cls.screens, cls.colours, _ = headless_screens()
        cls.screen_set = set(cls.screens)
        cls.nearest = {}
        try:
            cls.display = xvfb.Display("1920x1440")
        except BaseException:
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise
        cls.env = dict(cls.display.env, LIBGL_ALWAYS_SOFTWARE="1", COLORTERM="truecolor")
        cls.env.pop("TMUX", None)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def code(self, rgb):
        """The canonical palette entry nearest to a colour seen."""
        c = self.nearest.get(rgb)
        if c is None:
            c = min(range(256), key=lambda e: sum((a - b) ** 2 for a, b in zip(rgb, self.colours[e])))
            c = self.colours.index(self.colours[c])
            self.nearest[rgb] = c
        return c

    def run_terminal(self, name, command, check):
        """Starts the terminal running bbs-intro (through a script that
        records the window size and the return code), calls check(shot) on
        screenshots taken with bbs-intro stopped until it returns true, then
        ends bbs-intro with a key."""
        if shutil.which(command[0]) is None:
            self.skipTest(command[0] + " is not installed (scripts/install-deps installs it)")
        run = os.path.join(self.dir, name)
        script = ("import fcntl, os, struct, subprocess, sys, termios\n"
                  "open(sys.argv[1] + '.size', 'w').write(' '.join(map(str, struct.unpack('HHHH', "
                  "fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8))))))\n"
                  "p = subprocess.Popen([sys.argv[2], '--terminal'])\n"
                  "open(sys.argv[1] + '.pid', 'w').write(str(p.pid))\n"
                  "open(sys.argv[1] + '.rc', 'w').write(str(p.wait()))\n")
        with open(run + ".py", "w") as f:
            f.write(script)
        terminal = subprocess.Popen(command + [sys.executable, run + ".py", run, BBS_INTRO], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            pid = int(self.wait_for("bbs-intro", lambda: read_text(run + ".pid")))
            rows, cols, xpixel, ypixel = map(int, read_text(run + ".size").split())
            window = self.wait_for("the window", lambda: self.display.find_window(terminal.pid, command[0]))
            ok = False
            deadline = time.monotonic() + TIMEOUT
            while not ok and time.monotonic() < deadline:
                # Continued after a stop, bbs-intro takes the terminal again
                # and redraws it from a cleared screen: give it a moment.
                time.sleep(1.0)
                os.kill(pid, signal.SIGSTOP)
                time.sleep(0.4)  # the terminal takes in and draws what was sent
                shot = self.display.screenshot(window)
                os.kill(pid, signal.SIGCONT)
                origin = ((shot.width - xpixel) // 2, (shot.height - ypixel) // 2)
                ok = check(shot, origin, cols, rows, xpixel // cols, ypixel // rows)
            self.save(shot, name)
            self.assertTrue(ok, "no screenshot showed an intro screen; the last is " + name + ".png with --save")
            subprocess.run(["xdotool", "key", "--window", window, "q"], env=self.env, check=True)
            self.assertEqual(self.wait_for("the end", lambda: read_text(run + ".rc")), "1")
        finally:
            os.killpg(terminal.pid, signal.SIGTERM)
            terminal.wait(timeout=10)

    def wait_for(self, what, check):
        found = processes.until(check, TIMEOUT)
        if not found:
            self.fail("timed out waiting for " + what)
        return found

    def save(self, shot, name):
        if not SAVE:
            return
        os.makedirs(SAVE, exist_ok=True)
        rows = [b"".join(bytes(shot.rgb(x, y)) for x in range(shot.width)) for y in range(shot.height)]
        png.write(os.path.join(SAVE, name + ".png"), shot.width, shot.height, rows)

    def sampled(self, shot, x0, y0, w, h):
        """The canonical entry seen at the centre of each screen pixel of a
        picture at (x0, y0), w x h pixels of the window."""
        out = bytearray(64000)
        for sy in range(200):
            y = y0 + (2 * sy + 1) * h // 400
            for sx in range(320):
                out[sy * 320 + sx] = self.code(shot.rgb(x0 + (2 * sx + 1) * w // 640, y))
        return bytes(out)

    def best_share(self, seen):
        probe = range(0, 64000, 97)
        best = max(self.screens, key=lambda s: sum(s[i] == seen[i] for i in probe))
        return sum(a == b for a, b in zip(best, seen)) / 64000

    def check_sixel(self, scale=None, limit=None):
        def check(shot, origin, cols, rows, cw, ch):
            a, b, x, y = sixel_layout(cols, rows, cw, ch,
                                      limit and (min(limit[0], cols * cw), min(limit[1], rows * ch)))
            if scale:
                self.assertEqual((a, b), scale)
            seen = self.sampled(shot, origin[0] + x, origin[1] + y, 320 * a, 200 * b)
            return seen in self.screen_set
        return check

    def test_xterm_vt340_shows_the_exact_picture(self):
        # DejaVu Sans Mono at 10 points has 8 x 17 cells, at 9.2 8 x 16.
        for name, geometry, size, limit, scale in [
                ("xterm-80x24", "80x24", "10", "2000x2000", (1, 1)),
                ("xterm-1600x1200", "200x72", "10", "2000x2000", (5, 6)),
                # Its default maxGraphicSize, 1000 x 1000, in a 1600 x 1224 window:
                # 4:5 would be 1000 rows plus its offset, and shows nothing.
                ("xterm-default-limit", "200x72", "10", None, (3, 4)),
                # 640 x 400: xterm scrolls under, or clips, any image that
                # reaches into the last row, so 1:1 keeps above it.
                ("xterm-640x400", "80x25", "9.2", None, (1, 1))]:
            with self.subTest(name):
                resources = ["-xrm", "XTerm*maxGraphicSize: " + limit] if limit else []
                self.run_terminal(name, ["xterm", "-ti", "vt340", "-b", "0", "-geometry", geometry,
                                         "-fa", "DejaVu Sans Mono", "-fs", size,
                                         "-xrm", "XTerm*numColorRegisters: 256", *resources,
                                         "-xrm", "XTerm*allowSendEvents: true", "-e"],
                                  self.check_sixel(scale, (1000, 1000) if limit is None else None))

    def test_mlterm_shows_the_exact_picture(self):
        self.run_terminal("mlterm-80x24", ["mlterm", "-g", "80x24", "--sbmod=none", "-e"], self.check_sixel())

    def test_kitty_shows_the_picture_scaled_to_4_3(self):
        def check(shot, origin, cols, rows, cw, ch):
            x, y, w, h = kitty_layout(cols, rows, cw, ch)
            return self.best_share(self.sampled(shot, origin[0] + x, origin[1] + y, w, h)) > 0.9

        self.run_terminal("kitty-80x24", ["kitty", "--config", "NONE", "-o", "initial_window_width=80c",
                                          "-o", "initial_window_height=24c", "-o", "window_padding_width=0",
                                          "-o", "font_family=DejaVu Sans Mono"], check)


if __name__ == "__main__":
    (BBS_INTRO, CAPTURE), SAVE, argv = script.arguments(__doc__, 2, "--save")
    processes.run_tests(argv)
