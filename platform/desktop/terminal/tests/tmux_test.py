#!/usr/bin/env python3
"""bbs-intro in a terminal, as a person meets it: run by a shell in tmux.

Usage: tmux_test.py BBS_INTRO BBS_INTRO_CAPTURE [--save-panes DIR] [unittest args]

Each test class starts its own tmux server (its own socket, -L) running an
interactive bash, types command lines into it, and reads the pane back with
capture-pane -e. The pane at 320 x 100 is compared, cell for cell, with the
screens the headless host makes (bbs-intro-capture). Two more run bbs-intro
on a pty of their own (one nobody reads) or with no terminal at all. With
--save-panes every compared pane is also written as a PNG, one pixel per half
cell, three times enlarged. Exits with 77 when tmux is not installed.
"""

import fcntl
import os
import pty
import re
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
from support import headless, png, processes, script  # noqa: E402  (tests/support: what the tests share)
from support.processes import read_text  # noqa: E402

BBS_INTRO = CAPTURE = SAVE_PANES = None
HALF_BLOCK = "\u2580"
TIMEOUT = 20.0  # seconds for anything the tests wait for


# ---------------------------------------------------------------- colours

def xterm_256(index):
    levels = (0, 95, 135, 175, 215, 255)
    if index >= 232:
        return (8 + 10 * (index - 232),) * 3
    i = index - 16
    return levels[i // 36], levels[i // 6 % 6], levels[i % 6]


def nearest_xterm(rgb):
    """Entry 16..255 at the least squared distance, the lower one on a tie."""
    return min(range(16, 256), key=lambda i: (sum((a - b) ** 2 for a, b in zip(rgb, xterm_256(i))), i))


# ---------------------------------------------------------------- the pane

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def parse_pane(text, width, height):
    """capture-pane -e output as rows of cells (char, fg, bg); a colour is an
    (r, g, b) tuple, an int 0..255 for the 256-colour palette, or None. Colours
    carry over from one line to the next, as capture-pane sends them."""
    rows = []
    fg = bg = None
    for line in text.split("\n")[:height]:
        cells = []
        at = 0
        while at < len(line):
            m = SGR.match(line, at)
            if m:
                p = [int(x) if x else 0 for x in m.group(1).split(";")]
                i = 0
                while i < len(p):
                    if p[i] == 0:
                        fg = bg = None
                    elif p[i] == 39:
                        fg = None
                    elif p[i] == 49:
                        bg = None
                    elif p[i] in (38, 48) and p[i + 1] == 2:
                        colour = tuple(p[i + 2:i + 5])
                        i += 4
                        fg, bg = (colour, bg) if p[i - 4] == 38 else (fg, colour)
                    elif p[i] in (38, 48) and p[i + 1] == 5:
                        fg, bg = (p[i + 2], bg) if p[i] == 38 else (fg, p[i + 2])
                        i += 2
                    i += 1
                at = m.end()
                continue
            cells.append((line[at], fg, bg))
            at += 1
        cells += [(" ", None, None)] * (width - len(cells))
        rows.append(cells)
    rows += [[(" ", None, None)] * width] * (height - len(rows))
    return rows


def write_png(path, rows, scale=3):
    """The pane as a picture: a half block's foreground above its
    background; any other cell in its background (None is black)."""
    def rgb(c):
        if c is None:
            return (0, 0, 0)
        return xterm_256(c) if isinstance(c, int) else c

    pixels = []
    for cells in rows:
        upper, lower = bytearray(), bytearray()
        for ch, fg, bg in cells:
            top = rgb(fg) if ch == HALF_BLOCK else rgb(bg)
            upper += bytes(top) * scale
            lower += bytes(rgb(bg)) * scale
        pixels += [upper] * scale + [lower] * scale
    png.write(path, len(pixels[0]) // 3, len(pixels), pixels)


# ---------------------------------------------------------------- headless screens

def headless_screens():
    """Every screen the intro can show: 120 light positions x 2 pages. Frames
    1..120 carry each position once; frames 961..1080 carry the same positions
    (961 = 1 + 8 laps) with the other page, since 960 is 7.5 page cycles."""
    return headless.capture(CAPTURE, 1, 120) + headless.capture(CAPTURE, 961, 120)


def cell_order(screen):
    """A 320 x 200 screen as the terminal's 320 x 100 cells draw it: row by
    row, each cell's upper pixel then its lower one."""
    out = bytearray(64000)
    for r in range(100):
        out[r * 640:(r + 1) * 640:2] = screen[2 * r * 320:(2 * r + 1) * 320]
        out[r * 640 + 1:(r + 1) * 640:2] = screen[(2 * r + 1) * 320:(2 * r + 2) * 320]
    return bytes(out)


def common_prefix(a, b):
    lo, hi = 0, len(a)
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if a[:mid] == b[:mid]:
            lo = mid
        else:
            hi = mid - 1
    return lo


# ---------------------------------------------------------------- tmux

# run.sh ID COMMAND...: runs COMMAND (its pid in ID.pid), then prints one
# line with its return code and whether the terminal's settings came back.
RUN_SH = """#!/bin/sh
id=$1; shift
s=$(stty -g)
sh -c 'echo $$ > "$0"; exec "$@"' "$id.pid" "$@"
rc=$?
if [ "$(stty -g)" = "$s" ]; then tty=same; else tty=changed; fi
echo "end-$id rc=$rc tty=$tty"
"""


class Tmux:
    def __init__(self, name, cols, rows, workdir):
        self.base = ["tmux", "-u", "-L", name, "-f", "/dev/null"]
        try:
            self.run("new-session", "-d", "-x", str(cols), "-y", str(rows), "-c", workdir,
                     "env -i PATH=/usr/bin:/bin TERM=screen HOME=/tmp PS1='$ ' bash --norc --noprofile -i")
            self.socket = self.show("#{socket_path}")
            self.run("set", "-g", "status", "off")
            # No job control: a stopped child stays in the foreground.
            self.type_line("set +m; ulimit -c 0")
        except BaseException:
            self.kill()
            raise

    def run(self, *args):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        return subprocess.run(self.base + list(args), check=True, capture_output=True, text=True,
                              env=env).stdout

    def kill(self):
        """Stops the server (and what runs in it) and removes its socket."""
        subprocess.run(self.base + ["kill-server"], capture_output=True)
        if getattr(self, "socket", None):
            try:
                os.unlink(self.socket)
            except FileNotFoundError:
                pass

    def type_line(self, line):
        self.run("send-keys", "-l", line)
        self.run("send-keys", "Enter")

    def show(self, fmt):
        return self.run("display-message", "-p", fmt).strip()

    def pane(self, escapes=True):
        """The visible pane; without escapes its wrapped lines joined."""
        return self.run("capture-pane", "-p", "-e" if escapes else "-J")

    def wait_for(self, what, check):
        result = processes.until(check, TIMEOUT, 0.05)
        if not result:
            raise AssertionError("timed out waiting for " + what + "; the pane shows:\n" + self.pane(False))
        return result


class TmuxCase(unittest.TestCase):
    """One tmux server for the class; each test starts bbs-intro afresh."""
    COLS, ROWS = 320, 100

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="bbs-intro-tmux-")
        os.symlink(BBS_INTRO, os.path.join(cls.dir, "bbs-intro"))
        with open(os.path.join(cls.dir, "run.sh"), "w") as f:
            f.write(RUN_SH)
        os.chmod(os.path.join(cls.dir, "run.sh"), 0o755)
        cls.tmux = Tmux("bbs-intro-test-%d-%s" % (os.getpid(), cls.__name__), cls.COLS, cls.ROWS, cls.dir)

    @classmethod
    def tearDownClass(cls):
        cls.tmux.kill()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.run_id = self.id().rsplit(".", 1)[-1]

    def start(self, environment="COLORTERM=truecolor", options="--terminal", wait=True):
        """Types the command line that runs bbs-intro (through run.sh, which
        then reports its return code and whether the terminal settings are as
        before) and waits for the alternate screen."""
        self.tmux.type_line("printf '\\033[H\\033[2J\\033[3J'")
        self.tmux.type_line("./run.sh %s env %s ./bbs-intro %s" % (self.run_id, environment, options))
        if wait:
            self.tmux.wait_for("the alternate screen", lambda: self.tmux.show("#{alternate_on}") == "1")
            pidfile = os.path.join(self.dir, self.run_id + ".pid")
            self.pid = int(self.tmux.wait_for("the pid file", lambda: read_text(pidfile)))

    def ended(self):
        """(return code, whether the tty settings are as before), once it ended."""
        # Not anchored at the line's start: keys typed after the intro gave the
        # terminal back are echoed there before run.sh reports.
        pattern = re.compile(r"end-%s rc=(\d+) tty=(\w+)$" % re.escape(self.run_id), re.M)
        m = self.tmux.wait_for("the end of the run", lambda: pattern.search(self.tmux.pane(False)))
        return int(m.group(1)), m.group(2)

    def assert_terminal_back(self):
        self.assertEqual(self.tmux.show("#{alternate_on}"), "0", "still in the alternate screen")
        self.assertEqual(self.tmux.show("#{cursor_flag}"), "1", "the cursor stays hidden")

    def save(self, rows, name):
        if SAVE_PANES:
            os.makedirs(SAVE_PANES, exist_ok=True)
            write_png(os.path.join(SAVE_PANES, name + ".png"), rows)


# ---------------------------------------------------------------- the text rendition

RELIEF = "\u2580\u2584\u2591\u2592\u2593"  # half blocks and shades: the relief, read as blanks
CSI_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")


def board_entries():
    """The entries of text/board.h, by name."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "text", "board.h")
    with open(path) as f:
        return dict(re.findall(r'inline constexpr char (\w+)\[\] = "([^"]*)";', f.read()))


def page_lines(page):
    """Each page's lines top to bottom, as (character index in its record,
    text) pairs: the board's entries and the pages' fixed labels, each record
    starting at x = 10."""
    b = board_entries()
    if page == 1:
        return [[(1, "sysops"), (13, b["sysop_1_handle"])], [(13, b["sysop_2_handle"])],
                [(1, "co-sysops"), (13, b["cosysop_1_handle"])], [(13, b["cosysop_2_handle"])],
                [(13, b["cosysop_3_handle"])], [(28, "oriented")], [(11, "DEMOS/PPE/UNDERGROUND/ART")],
                [(0, "NoDE [1] " + b["node_1_number"])], [(0, "NoDE [2] " + b["node_2_number"])],
                [(0, "NoDE [3] " + b["node_3_entry"])]]
    return [[(10, "-= WORLD HQ FOR =-")], [(0, b["world_hq_1"])], [(0, b["world_hq_2"])],
            [(8, b["world_hq_3"])], [(10, "-= EUROPE HQ FOR =-")], [(10, b["europe_hq"])],
            [(10, "-= FRENCH HQ FOR =-")], [(0, b["french_hq_1"])], [(3, b["french_hq_2"])],
            [(2, b["french_hq_3"])], [(2, b["french_hq_4"])], [(10, "& many others ..")],
            [(4, "-= DISTRIBUTION SITES FOR =-")], [(1, b["distribution"] + "...")]]


# At 80 x 24 the picture is 77 x 24 cells from column 1, and character k of a
# record at x = 10 has its middle at x = 14 + 8k: 20.25 + k of the picture's
# columns from its left, column 21 + k of the terminal.
TEXT_COLUMN_80 = 21


def text_problems(pane, page):
    """What is wrong with the page as a pane of 80 x 24 shows it as text
    (capture-pane -p): each line in its columns, and the lines in order."""
    rows = [line.translate({ord(c): " " for c in RELIEF}) for line in pane.split("\n")]
    problems, previous = [], -1
    for line in page_lines(page):
        found = []
        for k, text in line:
            at = TEXT_COLUMN_80 + k
            found.append([r for r, row in enumerate(rows) if row[at:at + len(text)] == text])
        on = [r for r in found[0] if all(r in f for f in found)]
        if not on:
            problems.append("%r not in its columns" % line)
        elif on[0] <= previous:
            problems.append("%r out of order" % line)
        else:
            previous = on[0]
    return problems


def run_on_pty(args, env, seconds, cols=80, rows=24, until=None):
    """bbs-intro on a pty of its own, read for `seconds` (or, with `until`,
    until those bytes have come outside the control sequences, however slow
    the build), then a key: all it wrote and its return code."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent"}
    environment.update(env)
    proc = subprocess.Popen([BBS_INTRO, "--terminal"] + list(args), stdin=slave, stdout=slave, stderr=slave,
                            env=environment, start_new_session=True)
    os.close(slave)
    output = bytearray()
    try:
        key_at = time.monotonic() + (seconds if until is None else TIMEOUT)
        deadline = key_at + TIMEOUT
        sent = False
        while time.monotonic() < deadline:
            if not sent and (time.monotonic() >= key_at or
                             (until is not None and until in CSI_SEQUENCE.sub(b"", bytes(output)))):
                os.write(master, b"q")
                sent = True
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(master, 1 << 16)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
        return bytes(output), proc.wait(timeout=TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)


# ---------------------------------------------------------------- the tests

class Picture(TmuxCase):
    """At 320 x 100 the pane is the headless screens pixel for pixel."""

    @classmethod
    def setUpClass(cls):
        cls.screens = [cell_order(s) for s in headless_screens()]
        super().setUpClass()

    def pane_codes(self, rows, code, black):
        out = bytearray()
        for r, cells in enumerate(rows):
            for c, (ch, fg, bg) in enumerate(cells):
                upper, lower = code(fg), code(bg)
                # The pane's last cell is never written (a terminal that
                # wraps at once would scroll): it keeps the clear's black,
                # a blank that capture-pane leaves out.
                if ch == " " and r == len(rows) - 1 and c == len(cells) - 1:
                    upper = lower = black
                elif ch != HALF_BLOCK:
                    return None
                if upper is None or lower is None:
                    return None
                out += bytes((upper, lower))
        return bytes(out)

    def matching_frames(self, pane, screens):
        """The pane is frame A up to some cell and frame B after it (A was
        being drawn over B when the pane was read): find such A and B."""
        backwards = pane[::-1]
        prefix = [common_prefix(s, pane) for s in screens]
        suffix = [common_prefix(s[::-1], backwards) for s in screens]
        a = max(range(len(screens)), key=prefix.__getitem__)
        b = max(range(len(screens)), key=suffix.__getitem__)
        return (a, b) if prefix[a] + suffix[b] >= len(pane) else None

    def check_pane(self, code, black, screens, name):
        last = [None]

        def matches():
            rows = parse_pane(self.tmux.pane(), self.COLS, self.ROWS)
            last[0] = rows
            pane = self.pane_codes(rows, code, black)
            return pane is not None and self.matching_frames(pane, screens)

        try:
            found = self.tmux.wait_for("a pane that shows headless screens", matches)
        finally:
            self.save(last[0], name)
        for index in found:
            self.assertIn(index, range(240))

    def test_true_colour_pane_is_the_headless_screens(self):
        colours = headless.colour_entries()  # entry 68 and 254 look alike
        self.start("COLORTERM=truecolor")
        screens = [s.translate(headless.canonical()) for s in self.screens]
        self.check_pane(lambda c: colours.get(c) if isinstance(c, tuple) else None, colours.get((0, 0, 0)), screens,
                        "truecolour-320x100")
        os.kill(self.pid, signal.SIGSTOP)  # two panes of the same moment, for the eye
        self.save(parse_pane(self.tmux.pane(), self.COLS, self.ROWS), "truecolour-320x100-stopped")
        os.kill(self.pid, signal.SIGCONT)
        self.tmux.run("send-keys", "q")
        self.assertEqual(self.ended(), (1, "same"))

    def test_256_colour_pane_is_the_nearest_entries(self):
        # screen-256color: TERM=screen's terminfo says 8 colours.
        self.start("COLORTERM= TERM=screen-256color")
        to_xterm = bytes(nearest_xterm(rgb) for rgb in headless.palette())
        screens = [s.translate(to_xterm) for s in self.screens]
        self.check_pane(lambda c: c if isinstance(c, int) else None, 16, screens, "256-colour-320x100")
        self.tmux.run("send-keys", "Enter")
        self.assertEqual(self.ended(), (1, "same"))


class Keys(TmuxCase):
    COLS, ROWS = 80, 24

    def test_one_key_ends_it_and_what_was_typed_after_it_reaches_the_shell(self):
        # The process is stopped while the key and the text after it are
        # typed, so all of it waits in the terminal before the first read.
        for name, key in [("q", ["q"]), ("Enter", ["Enter"]), ("Up", ["Up"]), ("F5", ["F5"]),
                          ("Ctrl+C", ["C-c"]), ("e acute", ["-l", "\u00e9"])]:
            with self.subTest(key=name):
                self.run_id = "key_" + re.sub(r"\W", "", name)
                self.start()
                os.kill(self.pid, signal.SIGSTOP)
                self.tmux.run("send-keys", *key)
                self.tmux.run("send-keys", "-l", "echo typed-$((6*7))")
                self.tmux.run("send-keys", "Enter")
                os.kill(self.pid, signal.SIGCONT)
                self.assertEqual(self.ended(), (1, "same"))
                self.assert_terminal_back()
                # The shell ran the typed-ahead line (42 is not in what was typed).
                self.tmux.wait_for("the typed-ahead line's output",
                                   lambda: re.search(r"^typed-42$", self.tmux.pane(False), re.M))

    def test_escape_alone_ends_it(self):
        self.start()
        self.tmux.run("send-keys", "Escape")
        self.assertEqual(self.ended(), (1, "same"))
        self.assert_terminal_back()

    def test_escape_and_a_line_typed_soon_after_it_are_two_things(self):
        # Escape is the keystroke; the line typed 20 ms later, within the
        # time the rest of a sequence may take, reaches the shell whole.
        self.start()
        self.tmux.run("send-keys", "Escape")
        time.sleep(0.02)
        self.tmux.run("send-keys", "-l", "echo typed-$((6*7))")
        self.tmux.run("send-keys", "Enter")
        self.assertEqual(self.ended(), (1, "same"))
        self.tmux.wait_for("the typed line's output",
                           lambda: re.search(r"^typed-42$", self.tmux.pane(False), re.M))

    def test_a_dumb_terminal_is_refused_in_one_line(self):
        self.start("TERM=dumb", wait=False)
        self.assertEqual(self.ended(), (2, "same"))
        self.assertRegex(self.tmux.pane(False), r"(?m)^bbs-intro: the terminal is a dumb one \(TERM=dumb\)")
        self.assertEqual(self.tmux.show("#{alternate_on}"), "0")

    def test_input_not_a_terminal_is_refused_in_one_line(self):
        # No raw mode and no key without a terminal to read: refused up front.
        self.tmux.type_line("./run.sh %s sh -c './bbs-intro --terminal </dev/null'" % self.run_id)
        self.assertEqual(self.ended(), (2, "same"))
        self.assertRegex(self.tmux.pane(False), r"(?m)^bbs-intro: standard input is not a terminal")

    def test_without_a_display_it_plays_in_the_terminal(self):
        self.start("-u DISPLAY -u WAYLAND_DISPLAY COLORTERM=truecolor", options="")
        self.tmux.run("send-keys", "x")
        self.assertEqual(self.ended(), (1, "same"))


class Signals(TmuxCase):
    COLS, ROWS = 80, 24

    def test_the_terminal_comes_back_on_every_ending_signal(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGSEGV, signal.SIGPIPE,
                    signal.SIGUSR1, signal.SIGALRM):
            with self.subTest(signal=sig.name):
                self.run_id = sig.name
                self.start()
                os.kill(self.pid, sig)
                self.assertEqual(self.ended(), (128 + sig, "same"))
                self.assert_terminal_back()

    def test_a_crash_gives_the_terminal_back_and_the_crash_ends_it(self):
        # SIGSEGV, as a fault raises it: the settings (echo, canonical input:
        # run.sh's tty=same), the cursor and the normal screen come back, and
        # the signal itself ends the process, which an exit with 139 would
        # not: a wrapper waits for bbs-intro and says how it ended.
        wrapper = ("import subprocess, sys; p = subprocess.Popen(sys.argv[1:]); "
                   "open('crash.pid', 'w').write(str(p.pid)); p.wait(); "
                   "print('ended-by', 'signal %d' % -p.returncode if p.returncode < 0 else 'exit')")
        self.tmux.type_line("printf '\\033[H\\033[2J\\033[3J'")
        self.tmux.type_line('./run.sh %s python3 -c "%s" ./bbs-intro --terminal' % (self.run_id, wrapper))
        self.tmux.wait_for("the alternate screen", lambda: self.tmux.show("#{alternate_on}") == "1")
        pid = int(self.tmux.wait_for("the pid file", lambda: read_text(os.path.join(self.dir, "crash.pid"))))
        os.kill(pid, signal.SIGSEGV)
        self.assertEqual(self.ended(), (0, "same"))
        self.assert_terminal_back()
        self.assertRegex(self.tmux.pane(False), r"(?m)^ended-by signal %d$" % signal.SIGSEGV)

    def test_a_closed_pane_ends_it_as_sighup_does(self):
        # The pane's shell survives the hang-up to report the status; only
        # it is sent SIGHUP, so bbs-intro learns of it from its input alone.
        rc_file = os.path.join(self.dir, "closed.rc")
        self.tmux.run("new-window", "-d", "-n", "closed", "-c", self.dir,
                      "bash -c 'trap : HUP; ./bbs-intro --terminal; echo $? > closed.rc'")
        self.tmux.wait_for("the alternate screen",
                           lambda: self.tmux.run("display-message", "-p", "-t", "closed",
                                                 "#{alternate_on}").strip() == "1")
        self.tmux.run("kill-pane", "-t", "closed")
        self.assertEqual(self.tmux.wait_for("the return code", lambda: read_text(rc_file)), "129")


class JobControl(TmuxCase):
    """Stopped from the shell and brought back with fg, it takes the
    terminal again: a key then ends it at once, with no Enter."""
    COLS, ROWS = 80, 24

    def test_stopped_and_continued_it_takes_the_terminal_again(self):
        self.tmux.type_line("set -m")
        for sig in (signal.SIGSTOP, signal.SIGTSTP):
            with self.subTest(signal=sig.name):
                self.tmux.type_line("printf '\\033[H\\033[2J\\033[3J'; s=$(stty -g)")
                self.tmux.type_line("./bbs-intro --terminal")
                self.tmux.wait_for("the alternate screen", lambda: self.tmux.show("#{alternate_on}") == "1")
                shell = self.tmux.show("#{pane_pid}")
                pid = int(self.tmux.wait_for("bbs-intro's pid", lambda: read_text(
                    "/proc/%s/task/%s/children" % (shell, shell))))
                os.kill(pid, sig)
                self.tmux.wait_for("the shell's report", lambda: "Stopped" in self.tmux.pane(False))
                if sig == signal.SIGTSTP:  # given back before it stopped
                    self.assert_terminal_back()
                self.tmux.type_line('fg; rc=$?; [ "$(stty -g)" = "$s" ] && t=same || t=changed; '
                                    'echo "end-%s rc=$rc tty=$t"' % sig.name)
                # Redrawn: the shell's lines are gone from the picture.
                self.tmux.wait_for("the picture again", lambda: self.tmux.show("#{alternate_on}") == "1"
                                   and "Stopped" not in self.tmux.pane(False))
                self.tmux.run("send-keys", "q")
                self.run_id = sig.name
                self.assertEqual(self.ended(), (1, "same"))
                self.assert_terminal_back()


class Text(TmuxCase):
    """At 80 x 24, where half blocks would blur every glyph, the pages are
    text over the relief's colours."""
    COLS, ROWS = 80, 24

    def check_both_pages(self):
        for page in (1, 2):
            last = [None]

            def shown():
                last[0] = self.tmux.pane(False)
                return not text_problems(last[0], page)

            try:
                self.tmux.wait_for("page %d as text" % page, shown)
            except AssertionError:
                self.fail("page %d: %s\n%s" % (page, text_problems(last[0], page), last[0]))

    def test_both_pages_read_as_text_over_the_relief(self):
        self.start("COLORTERM=truecolor")
        self.check_both_pages()
        # The board's name centred over the picture's middle (column 1 + 77 / 2),
        # between its two pairs of angle quotes, in bright white.
        name = board_entries()["name"]

        def name_row():
            rows = parse_pane(self.tmux.pane(), self.COLS, self.ROWS)
            return next((r for r in rows if name in "".join(c for c, _, _ in r)), None)

        row = self.tmux.wait_for("page 1 again", name_row)
        text = "".join(c for c, _, _ in row)
        start = text.index(name)
        self.assertLessEqual(abs((2 * start + len(name)) - (2 + 77)), 4, text)
        self.assertRegex(text, "\u00bb\u00bb.*%s.*\u00ab\u00ab" % name)
        self.assertEqual({fg for c, fg, _ in row[start:start + len(name)]}, {(255, 255, 255)})
        # Around the text every cell of the picture has its colours set, and
        # the relief's colours vary (its lights move over it).
        cells = [cell for r in parse_pane(self.tmux.pane(), self.COLS, self.ROWS) for cell in r[1:78]]
        self.assertTrue(all(fg is not None and bg is not None for _, fg, bg in cells))
        self.assertGreater(len({fg for c, fg, _ in cells if c == HALF_BLOCK}), 50)
        self.tmux.run("send-keys", "q")
        self.assertEqual(self.ended(), (1, "same"))
        self.assert_terminal_back()

    def test_sixteen_colours_send_only_the_ansi_colours(self):
        # xterm-16color's terminfo says 16 colours; the pane reads as before.
        self.start("TERM=xterm-16color COLORTERM=")
        self.check_both_pages()
        self.tmux.run("send-keys", "q")
        self.assertEqual(self.ended(), (1, "same"))
        # What the intro itself writes, past the turn to page 2 (64 frames):
        # SGR 0, bold (1) and normal (22) for the bright colours, 30-37, 40-47.
        for term in ("xterm-16color", "xterm", "linux"):
            with self.subTest(term=term):
                page_2 = board_entries()["distribution"].encode()
                output, code = run_on_pty([], {"TERM": term}, 2.0, until=page_2)
                self.assertEqual(code, 1)
                self.assertTrue(page_2 in CSI_SEQUENCE.sub(b"", output), "page 2 was never sent")
                allowed = {0, 1, 22} | set(range(30, 38)) | set(range(40, 48))
                for params in re.findall(rb"\x1b\[([0-9;]*)m", output):
                    used = {int(p) if p else 0 for p in params.split(b";")}
                    self.assertLessEqual(used, allowed, params)

    def test_code_page_437_sends_no_utf8(self):
        # Asked for, or where TERM's terminfo draws with code page 437 (pcansi)
        # or the locale is not UTF-8; and UTF-8 otherwise.
        name = board_entries()["name"].encode()
        for args, env, cp437 in [(["--charset=cp437"], {"TERM": "xterm-256color"}, True),
                                 ([], {"TERM": "pcansi"}, True),
                                 ([], {"TERM": "xterm-256color", "LANG": "fr_FR.ISO-8859-1"}, True),
                                 ([], {"TERM": "xterm-256color", "LANG": "fr_FR.UTF-8"}, False)]:
            with self.subTest(args=args, env=env):
                output, code = run_on_pty(args, env, 1.0)
                self.assertEqual(code, 1)
                text = CSI_SEQUENCE.sub(b"", output)
                self.assertIn(name, text)
                if cp437:
                    # C2h and E2h would begin the UTF-8 of every character sent
                    # (U+00AB, U+00BB, U+2580-2593); » is AFh.
                    self.assertEqual((output.count(b"\xc2"), output.count(b"\xe2")), (0, 0))
                    self.assertIn(b"\xaf\xaf", text)
                else:
                    self.assertIn("\u00bb\u00bb".encode(), text)
                    self.assertNotIn(b"\xaf\xaf", text)


class Sizes(TmuxCase):
    COLS, ROWS = 100, 40

    def resize(self, cols, rows):
        """Resizes the window and waits until its terminal has the new size
        (tmux passes it on a little later)."""
        self.tmux.run("resize-window", "-x", str(cols), "-y", str(rows))
        tty = self.tmux.show("#{pane_tty}")

        def size():
            fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY)
            try:
                r, c = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, bytes(8)))[:2]
            finally:
                os.close(fd)
            return (c, r) == (cols, rows)

        self.tmux.wait_for("the new size", size)

    def picture_rows(self, cols, rows):
        """The rows that hold half blocks, and the half blocks in each."""
        cells = parse_pane(self.tmux.pane(), cols, rows)
        counts = [sum(ch == HALF_BLOCK for ch, _, _ in r) for r in cells]
        return [(i, n) for i, n in enumerate(counts) if n], cells

    def test_the_picture_is_fitted_again_when_the_terminal_is_resized(self):
        # 100 x 40: 100 columns, 62.5 pixel rows -> 31 cell rows from row 4.
        # 60 x 30: 60 columns, 37.5 -> 19 rows from row 5.
        self.resize(100, 40)
        self.start(options="--terminal --terminal-graphics=blocks")
        for cols, rows, top, height, width in [(100, 40, 4, 31, 100), (60, 30, 5, 19, 60)]:
            self.resize(cols, rows)
            expected = [(top + i, width) for i in range(height)]
            shown = self.tmux.wait_for("the fitted picture",
                                       lambda: self.picture_rows(cols, rows)[0] == expected)
            self.save(self.picture_rows(cols, rows)[1], "fitted-%dx%d" % (cols, rows))
            self.assertTrue(shown)
        self.tmux.run("send-keys", "q")
        self.assertEqual(self.ended(), (1, "same"))

    def test_auto_turns_text_into_half_blocks_from_160_x_50(self):
        name = board_entries()["name"]
        self.resize(100, 40)
        self.start()
        for cols, rows, text in [(100, 40, True), (160, 50, False), (159, 50, True)]:
            self.resize(cols, rows)

            def shown():
                pane = self.tmux.pane(False)
                letters = re.sub(r"[\s%s]" % RELIEF, "", pane)
                return name in pane if text else letters == "" and HALF_BLOCK in pane

            self.tmux.wait_for("%s at %d x %d" % ("text" if text else "half blocks", cols, rows), shown)
        self.tmux.run("send-keys", "q")
        self.assertEqual(self.ended(), (1, "same"))

    def test_a_terminal_below_40_x_12_is_refused_in_one_line(self):
        for cols, rows in [(39, 12), (40, 11)]:
            with self.subTest(size="%dx%d" % (cols, rows)):
                self.resize(cols, rows)
                self.run_id = "small%dx%d" % (cols, rows)
                self.start(wait=False)
                self.assertEqual(self.ended(), (2, "same"))
                text = self.tmux.pane(False)
                self.assertIn("bbs-intro: the terminal is %d x %d cells, too small" % (cols, rows), text)
        self.resize(40, 12)
        self.run_id = "smallest"
        self.start()
        self.tmux.run("send-keys", "q")
        self.assertEqual(self.ended(), (1, "same"))


class SlowTerminal(unittest.TestCase):
    """A terminal that takes nothing in: frames are skipped, not waited for."""

    def test_a_terminal_that_never_reads_holds_up_no_way_out(self):
        # The intro's output fills the pty, which nobody reads; a key or a
        # signal must still end it within a second, with its return code.
        for name, end, code in [("key", b"q", 1), ("SIGTERM", signal.SIGTERM, -signal.SIGTERM),
                                ("SIGHUP", signal.SIGHUP, -signal.SIGHUP)]:
            with self.subTest(end=name):
                master, slave = pty.openpty()
                fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 100, 320, 0, 0))
                proc = subprocess.Popen([BBS_INTRO, "--terminal"], stdin=slave, stdout=slave, stderr=slave,
                                        env=dict(os.environ, COLORTERM="truecolor"), start_new_session=True)
                try:
                    time.sleep(1.0)
                    started = time.monotonic()
                    if isinstance(end, bytes):
                        os.write(master, end)
                    else:
                        proc.send_signal(end)
                    try:
                        self.assertEqual(proc.wait(timeout=1.0), code)
                    except subprocess.TimeoutExpired:
                        self.fail("still running a second after the %s" % name)
                    self.assertLess(time.monotonic() - started, 1.0)
                finally:
                    processes.stop(proc)
                    os.close(master)
                    os.close(slave)

    def test_a_key_is_taken_while_the_terminal_takes_in_no_frame(self):
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 100, 320, 0, 0))
        env = dict(os.environ, COLORTERM="truecolor")
        proc = subprocess.Popen([BBS_INTRO, "--terminal"], stdin=slave, stdout=slave, stderr=slave,
                                env=env, start_new_session=True)
        try:
            time.sleep(1.0)  # nothing read: a 320 x 100 frame overflows the terminal's buffer
            os.write(master, b"q")
            # The key leaves the terminal's input queue only if the frame loop
            # still runs, i.e. is not stuck writing frames.
            def queue_empty():
                return struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, bytes(4)))[0] == 0
            if not processes.until(queue_empty, TIMEOUT, 0.05):
                self.fail("the key was never read: the frame loop waits for the terminal")
            os.close(slave)
            slave = -1
            output = bytearray()
            while True:  # now take it all in: the last bytes put the terminal back
                ready, _, _ = select.select([master], [], [], TIMEOUT)
                self.assertTrue(ready, "no end of output")
                try:
                    chunk = os.read(master, 1 << 16)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
            self.assertEqual(proc.wait(timeout=TIMEOUT), 1)
            self.assertTrue(output.endswith(b"\x1b[?25h\x1b[?7h\x1b[?1049l"), bytes(output[-40:]))
        finally:
            processes.stop(proc)
            os.close(master)
            if slave >= 0:
                os.close(slave)


class NotATerminal(unittest.TestCase):
    def test_output_not_a_terminal_is_refused_in_one_line(self):
        r = subprocess.run([BBS_INTRO, "--terminal"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, text=True, timeout=TIMEOUT)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "")
        self.assertRegex(r.stderr, r"\Abbs-intro: standard output is not a terminal[^\n]*\n\Z")


if __name__ == "__main__":
    (BBS_INTRO, CAPTURE), SAVE_PANES, argv = script.arguments(__doc__, 2, "--save-panes")
    processes.skip_unless_installed("tmux")
    processes.run_tests(argv)
