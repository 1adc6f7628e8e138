#!/usr/bin/env python3
"""bbs-intro --door as boards run it: on a PTY, on an inherited telnet socket,
handed connections by a small listener that Debian's telnet calls, as
Synchronet sets its doors up (its PTY, its relay socket), for a scripted CTerm
caller (tests/support/cterm.py), sixteen at once, and with each drop file,
good or bad.

Usage: door_test.py BBS_INTRO BBS_INTRO_CAPTURE [unittest args]

Every test starts what it needs (the door, sockets, a listener, tmux) and
stops it; nothing is left running. The board shown is the invented one of
caller.py, so that its name and its sysop's handle are words the test looks
for on the caller's screen.
"""

import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import tty
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[2] / "tests"))
import caller  # noqa: E402
from caller import FRAME_ENDS, IAC, SB, SE, WILL, DO, NAWS  # noqa: E402
from support import cterm, ftelnet, headless, processes, script  # noqa: E402

BBS_INTRO = CAPTURE = None
TIMEOUT = 20.0
DETECT = 1.3  # the door's two questions, 0.6 s each, and a margin


def alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Folder:
    """A temporary folder with the board file in it."""

    def __init__(self):
        self.path = Path(tempfile.mkdtemp(prefix="door-test."))
        self.board = self.path / "board.toml"
        self.board.write_text(caller.BOARD_TOML, encoding="utf-8")

    def write(self, name, data):
        p = self.path / name
        p.write_bytes(data)
        return p

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class PtyDoor:
    """The door on a PTY of cols x rows, as a board runs a stdio door; the
    test holds the PTY's other side, as the board does."""

    def __init__(self, args, cols=80, rows=25, env=None, keep_slave=False, stdout=None):
        """keep_slave: the PTY is raw, as a board's is, and the test keeps
        the door's side open (self.slave) to read what the door left unread.
        stdout: the door's standard output, when it is not the PTY; "closed"
        for none at all."""
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        if keep_slave:
            tty.setraw(slave)
        closed = stdout == "closed"
        self.process = subprocess.Popen([BBS_INTRO, *map(str, args)], stdin=slave,
                                        stdout=slave if stdout is None or closed else stdout,
                                        stderr=subprocess.PIPE, start_new_session=True,
                                        preexec_fn=(lambda: os.close(1)) if closed else None,
                                        env={**os.environ, "TERM": "pc3", **(env or {})})
        self.slave = slave if keep_slave else None
        if not keep_slave:
            os.close(slave)
        self.output = b""

    def read(self, seconds, until=None):
        """Reads for `seconds`, or until until(output) holds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if until and until(self.output):
                return True
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(self.master, 1 << 16)
                except OSError:  # EIO: the door has closed its side
                    return bool(until and until(self.output))
                if not data:
                    break
                self.output += data
        return bool(until and until(self.output))

    def type(self, data):
        os.write(self.master, data)

    def wait(self, seconds):
        """The exit status within seconds (reading on meanwhile), else None."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                self.read(0.1)
                return self.process.returncode
            self.read(0.02)
        return None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()
        for fd in (self.master, self.slave):
            try:
                if fd is not None:
                    os.close(fd)
            except OSError:
                pass


def frames_in(data):
    return data.count(FRAME_ENDS)


def last_frame(data):
    """The bytes up to the end of the last whole frame."""
    end = data.rfind(FRAME_ENDS)
    return data[:end + len(FRAME_ENDS)] if end >= 0 else b""


def shows_the_board(rows):
    text = "\n".join(rows)
    return caller.BOARD_NAME in text and caller.BOARD_SYSOP in text


# What a code page 437 caller types in one go, and what of it stays for the
# board: the first key alone. Every byte is a key in code page 437 (0xE1, ß,
# is no UTF-8 lead there); an Enter sent as CR LF or CR NUL is one key.
KEYS_AND_WHAT_STAYS = [
    (b"abc\x1b[Adef", b"bc\x1b[Adef"),
    ("ßabc".encode("cp437"), b"abc"),
    ("██".encode("cp437"), "█".encode("cp437")),
    (b"\r\nnext", b"next"),
    (b"\r\0next", b"next"),
]


class StdioDoor(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.drop = self.folder.write("DOOR32.SYS", caller.door32(comm=0))

    def tearDown(self):
        self.folder.remove()

    def run_door(self, *extra, **kw):
        door = PtyDoor(["--door", self.drop, "--board", self.folder.board, *extra], **kw)
        self.addCleanup(door.close)
        return door

    def test_cp437_page_lines_as_characters_and_a_key_returns_with_0(self):
        door = self.run_door()
        self.assertTrue(door.read(TIMEOUT, lambda out: frames_in(out) >= 3), door.output[-300:])
        before = last_frame(door.output)
        self.assertEqual(before[:3], b"\x1b[c", "asks the caller's terminal first")
        # Code page 437: the upper half block is 0xDF, and no character is UTF-8.
        self.assertIn(b"\xdf", before)
        self.assertNotIn("\u2580".encode(), before)
        with self.assertRaises(UnicodeDecodeError):
            before.decode("utf-8")
        # Page 1 or page 2 is on the screen; page 1 carries the board's name and sysop.
        self.assertTrue(door.read(TIMEOUT, lambda out: shows_the_board(
            caller.Screen(80, 25).feed(last_frame(out)).rows_text())), "the page never showed")
        rows = caller.Screen(80, 25).feed(last_frame(door.output)).rows_text()
        name_row = next(r for r in rows if caller.BOARD_NAME in r)
        self.assertEqual(len(name_row), 80)

        typed = time.monotonic()
        door.type(b"x")
        self.assertEqual(door.wait(1.0), 0, "a key returns with 0 within a second")
        self.assertLess(time.monotonic() - typed, 1.0)
        tail = door.output[-80:]
        for given_back in (b"\x1b[0m", b"\x1b[2J", b"\x1b[?25h"):
            self.assertIn(given_back, tail)
        self.assertEqual(door.process.stderr.read(), b"")

    def test_the_first_frame_is_the_ans_file_of_frame_1(self):
        # The same cells, sent the same way after the screen is cleared: a
        # sysop's .ans of frame 1 is what a caller of 80 x 25 sees first.
        door = self.run_door()
        self.assertTrue(door.read(TIMEOUT, lambda out: frames_in(out) >= 1), door.output[-300:])
        ans = self.folder.path / "frame.ans"
        subprocess.run([CAPTURE, "--frames", "1", "--board", self.folder.board, str(ans)], check=True, timeout=60)
        data = ans.read_bytes()
        cells = data[data.index(b"\x1b[2J") + 4:data.rindex(b"\x1b[0m\x1a")]
        first = door.output[door.output.index(b"\x1b[2J") + 4:door.output.index(FRAME_ENDS)]
        self.assertEqual(first, cells)

    def test_a_key_typed_while_it_asks_is_kept_and_answers_are_not_keys(self):
        # Answers of another terminal first: the door must keep playing.
        door = self.run_door()
        self.assertTrue(door.read(TIMEOUT, lambda out: b"\x1b[c" in out))
        door.type(b"\x1b[?62;4;22c")
        self.assertTrue(door.read(TIMEOUT, lambda out: frames_in(out) >= 2))
        door.type(b"\x1b[?2;0;640;400S\x1b[=1;2c")  # late and unasked: answers all the same
        self.assertIsNone(door.wait(1.5), "an answer ended the door")
        door.type(b"q")
        self.assertEqual(door.wait(2.0), 0)

        # A key while the door waits for answers that never come.
        door = self.run_door()
        self.assertTrue(door.read(TIMEOUT, lambda out: b"\x1b[c" in out))
        door.type(b"k")
        self.assertEqual(door.wait(DETECT + 2.0), 0, "the key typed during the questions was lost")
        self.assertGreaterEqual(frames_in(door.output), 1, "the frame is drawn before it returns")

    def test_a_hang_up_ends_it_within_a_second_and_quietly(self):
        for how in ("close", "sighup"):
            door = self.run_door()
            self.assertTrue(door.read(TIMEOUT, lambda out: frames_in(out) >= 2))
            started = time.monotonic()
            if how == "close":
                os.close(door.master)  # the board's side of the PTY goes: EIO
            else:
                door.process.send_signal(signal.SIGHUP)
            door.process.wait(timeout=5)
            self.assertLess(time.monotonic() - started, 1.0, how)
            self.assertEqual(door.process.stderr.read(), b"", how)

    def test_keys_typed_after_the_ending_key_stay_for_the_board(self):
        for typed, left in KEYS_AND_WHAT_STAYS:
            with self.subTest(typed=typed):
                door = self.run_door(keep_slave=True)
                self.assertTrue(door.read(TIMEOUT, lambda out: frames_in(out) >= 2))
                door.type(typed)
                self.assertEqual(door.wait(2), 0)
                os.set_blocking(door.slave, False)
                try:
                    got = os.read(door.slave, 100)
                except BlockingIOError:
                    got = b""
                self.assertEqual(got, left, "the door took more, or less, than its one key")

    def test_a_closed_output_is_a_hang_up(self):
        for how in ("closed", "a pipe nobody reads"):
            with self.subTest(how=how):
                if how == "closed":
                    door = self.run_door(stdout="closed")
                else:
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    door = self.run_door(stdout=write_end)
                    os.close(write_end)
                try:
                    door.process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    self.fail("the door plays on to an output that is gone")
                self.assertEqual(door.process.returncode, -signal.SIGHUP, "it ends as a hang-up ends it")
                self.assertEqual(door.process.stderr.read(), b"")

    def test_loops_leaves_after_whole_periods(self):
        # One period is 1920 frames: 27.4 s at the PC's 70.086 a second.
        door = self.run_door("--loops", "1")
        started = time.monotonic()
        status = door.wait(45)
        self.assertEqual(status, 0)
        self.assertGreater(time.monotonic() - started, 1920 / 70.086 - 1)


class SocketCaller:
    """A telnet caller on a socket that the door inherits, as DOOR32.SYS comm
    type 2 hands one down. The test's side offers NAWS with `naws` (cols,
    rows) and agrees to the door's ECHO and SGA; rcvbuf, when given, keeps
    the caller's receive buffer small, as a slow link's is."""

    def __init__(self, folder, name="DOOR32.SYS", naws=(80, 25), rcvbuf=None, extra=(), drop=None,
                 keep_board_side=False, unix=False):
        """drop: the drop file's bytes for the socket's descriptor (DOOR32.SYS
        unless given); keep_board_side: the test keeps the board's copy of the
        socket (self.board_side), to read what the door left unread; unix: a
        UNIX socket pair in place of TCP on loopback."""
        if unix:
            self.sock, board_side = socket.socketpair()
        else:
            listener = socket.socket()
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            self.sock = socket.socket()
            if rcvbuf:
                self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
            self.sock.connect(listener.getsockname())
            board_side, _ = listener.accept()
            listener.close()
        drop = folder.write(name, (drop or (lambda fd: caller.door32(comm=2, handle=fd)))(board_side.fileno()))
        self.process = subprocess.Popen(
            [BBS_INTRO, "--door", str(drop), "--board", str(folder.board), *extra], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, pass_fds=[board_side.fileno()])
        self.board_side = board_side if keep_board_side else None
        if not keep_board_side:
            board_side.close()
        self.raw = b""
        self.sock.setblocking(False)
        if naws:
            self.sock.sendall(bytes([IAC, WILL, NAWS, IAC, SB, NAWS, 0, naws[0], 0, naws[1], IAC, SE]))

    def pump(self, limit=1 << 16):
        """Takes in what has come, at most `limit` bytes; False once the door has closed."""
        try:
            data = self.sock.recv(limit)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if not data:
            return False
        self.raw += data
        return True

    def read(self, seconds, until):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if until(self):
                return True
            select.select([self.sock], [], [], 0.05)
            if not self.pump():
                break
        return until(self)

    def data(self):
        return caller.split_telnet(self.raw)[0]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stderr.close()
        self.sock.close()
        if self.board_side:
            self.board_side.close()


class SocketDoor(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()

    def tearDown(self):
        self.folder.remove()

    def call(self, **kw):
        c = SocketCaller(self.folder, **kw)
        self.addCleanup(c.close)
        return c

    def test_telnet_naws_doubled_iac_and_iac_iac_as_a_key(self):
        c = self.call(naws=(100, 30))
        self.assertTrue(c.read(TIMEOUT, lambda c: shows_the_board(
            caller.Screen(100, 30).feed(last_frame(c.data())).rows_text())), "the page never showed")
        data, commands = caller.split_telnet(c.raw)  # raises on any 0xFF that is not doubled
        self.assertIn(bytes([IAC, DO, NAWS]), commands)
        self.assertIn(bytes([IAC, WILL, 1]), commands)  # the door echoes nothing itself
        # The board's name has U+00A0, 0xFF in code page 437: sent doubled.
        self.assertIn(b"\xff\xff", c.raw)
        self.assertIn(caller.BOARD_NAME.encode("cp437"), data)
        # NAWS said 100 x 30: the picture is laid out on 30 rows (fit_picture: 96 x 30).
        self.assertIn(b"\x1b[30;", data)

        c.sock.setblocking(True)
        c.sock.sendall(b"\xff\xff")  # IAC IAC: a 0xFF key
        self.assertEqual(c.process.wait(timeout=2), 0)

    def test_closing_the_socket_ends_it_within_a_second(self):
        c = self.call()
        self.assertTrue(c.read(TIMEOUT, lambda c: frames_in(c.raw) >= 2))
        started = time.monotonic()
        c.sock.close()
        c.process.wait(timeout=5)
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertEqual(c.process.stderr.read(), b"")

    def test_at_9600_bits_a_second_frames_are_whole_and_a_key_gets_out_at_once(self):
        # The caller takes in 960 bytes a second, in tenths: in 24 s the first
        # frame (all 2000 cells, 5 to 9 KB in 16 colours, the lights' colours
        # the most) and at least one more.
        c = self.call(rcvbuf=4096)
        started = time.monotonic()
        while time.monotonic() - started < 24:
            time.sleep(0.1)
            if not c.pump(96):
                self.fail("the door went away")
        data = c.data()
        self.assertGreaterEqual(frames_in(data), 2, f"{len(c.raw)} bytes, {frames_in(data)} frames")
        # Whole frames: each one that began has ended, but for the last.
        self.assertLessEqual(data.count(b"\x1b[?2026h") - frames_in(data), 1)

        queued = struct.unpack("i", fcntl.ioctl(c.sock, termios.FIONREAD, b"\0\0\0\0"))[0]
        before = len(c.raw)
        c.sock.setblocking(True)
        c.sock.sendall(b"x")
        c.sock.setblocking(False)
        typed = time.monotonic()
        while c.process.poll() is None and time.monotonic() - typed < 5:
            time.sleep(0.1)
            c.pump(96)
        self.assertEqual(c.process.returncode, 0)
        self.assertLess(time.monotonic() - typed, 1.0, "the door took more than a second to leave")
        while c.pump():
            select.select([c.sock], [], [], 0.2)
        # What was still on its way, beyond what the caller had received
        # already, goes out in about a second at 9600 bit/s.
        self.assertLessEqual(len(c.raw) - before - queued, 960 + 100)
        self.assertTrue(c.data().endswith(b"\x1b[?7h"), "the screen was given back last")


    def test_a_slow_caller_is_left_at_most_one_frame_after_its_key(self):
        # A caller that reads 2000 bytes a second, and answers each position
        # report as it reads it, as a terminal answers once it has drawn
        # what came before; or, on a UNIX socket pair, answers nothing. Ten
        # seconds in it types a key: what still comes after that is at most
        # a frame (16-colour frames are up to 9 KB) and the screen given back.
        for name, unix, answers in (("TCP, the caller answers", False, True),
                                    ("a UNIX socket, the caller answers nothing", True, False)):
            with self.subTest(name):
                c = self.call(unix=unix)
                asked = 0

                def take(n):
                    nonlocal asked
                    if not c.pump(n):
                        return False
                    if answers:
                        data = c.data()
                        for _ in range(data.count(b"\x1b[6n") - asked):
                            c.sock.send(b"\x1b[1;1R")
                        asked = data.count(b"\x1b[6n")
                    return True

                started = time.monotonic()
                while time.monotonic() - started < 10:
                    time.sleep(0.1)
                    self.assertTrue(take(200), "the door went away")
                self.assertGreaterEqual(frames_in(c.data()), 2)
                before = len(c.raw)
                c.sock.send(b"x")
                typed = time.monotonic()
                while take(200) and time.monotonic() - typed < 30:
                    time.sleep(0.1)
                self.assertEqual(c.process.wait(timeout=5), 0)
                self.assertLessEqual(len(c.raw) - before, 10000, "old frames were still on their way to the caller")
                self.assertTrue(c.data().endswith(b"\x1b[?7h"), "the screen was given back last")

    def test_keys_typed_after_the_ending_key_stay_for_the_board_and_so_does_its_socket(self):
        for typed, left in KEYS_AND_WHAT_STAYS:
            with self.subTest(typed=typed):
                c = self.call(keep_board_side=True)
                options = (socket.TCP_NODELAY, socket.TCP_NOTSENT_LOWAT)
                before = [c.board_side.getsockopt(socket.IPPROTO_TCP, o) for o in options]
                self.assertTrue(c.read(TIMEOUT, lambda c: frames_in(c.raw) >= 2))
                c.sock.setblocking(True)
                c.sock.sendall(typed)
                self.assertEqual(c.process.wait(timeout=2), 0)
                c.board_side.setblocking(False)
                try:
                    got = c.board_side.recv(100)
                except BlockingIOError:
                    got = b""
                self.assertEqual(got, left, "the door took more, or less, than its one key")
                self.assertEqual([c.board_side.getsockopt(socket.IPPROTO_TCP, o) for o in options], before,
                                 "the socket's TCP options as the board set them")

    def test_a_telnet_command_flood_holds_neither_the_caller_s_time_nor_a_signal(self):
        # Sent faster than any door could take them in, from the start; the
        # caller reads what comes. Its time ends 4 s in, or a signal comes 3 s in.
        nops = bytes([IAC, 241]) * 32768
        endless_sb = bytes([IAC, SB, 24]) + b"x" * 65536
        logoff = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + 4))
        timed = lambda fd: caller.bbsdev(comm="socket", handle=fd, logoff=logoff)  # noqa: E731
        for name, flood, drop, signal_sent, status in (
                ("IAC NOP, the caller's time", nops, timed, None, 0),
                ("an endless SB, SIGTERM", endless_sb, None, signal.SIGTERM, -signal.SIGTERM),
                ("IAC NOP, SIGHUP", nops, None, signal.SIGHUP, -signal.SIGHUP)):
            with self.subTest(name):
                started = time.time()
                c = self.call(naws=None, drop=drop)
                stop = threading.Event()

                def flood_it():
                    piece = flood if flood is nops else flood[:3]
                    while not stop.is_set():
                        select.select([], [c.sock], [], 0.05)
                        try:
                            c.sock.send(piece)
                        except BlockingIOError:
                            continue
                        except OSError:
                            return
                        piece = flood if flood is nops else flood[3:]

                flooder = threading.Thread(target=flood_it)
                flooder.start()
                try:
                    due = started + (4 if signal_sent is None else 3)
                    while time.time() < due:
                        c.read(due - time.time(), lambda c: False)
                    if signal_sent:
                        c.process.send_signal(signal_sent)
                    c.read(1.0, lambda c: c.process.poll() is not None)
                    try:
                        c.process.wait(timeout=max(0.0, due + 1.0 - time.time()))
                    except subprocess.TimeoutExpired:
                        self.fail("the door played on through the flood")
                    self.assertEqual(c.process.returncode, status)
                    if signal_sent != signal.SIGHUP:
                        c.read(1.0, lambda c: False)
                        self.assertTrue(c.data().endswith(b"\x1b[?7h"), "the screen was given back")
                finally:
                    stop.set()
                    flooder.join()


class Listener:
    """A board's telnet server in small, as Mystic runs socket doors: each
    connection is handed to the door by a DOOR32.SYS naming its socket, and
    the door's exit status is noted."""

    def __init__(self, folder):
        self.folder = folder
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.port = self.server.getsockname()[1]
        self.statuses = []
        self.doors = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            conn, _ = self.server.accept()
        except OSError:
            return
        node = len(self.doors) + 1
        drop = self.folder.write(f"node{node}.sys", caller.door32(comm=2, handle=conn.fileno()))
        door = subprocess.Popen([BBS_INTRO, "--door", str(drop), "--board", str(self.folder.board)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                pass_fds=[conn.fileno()])
        self.doors.append(door)
        conn.close()  # the door holds the call now
        self.statuses.append(door.wait())

    def close(self):
        self.server.close()
        for door in self.doors:
            if door.poll() is None:
                door.kill()
            door.wait()
        self.thread.join(timeout=5)


class Tmux:
    """A tmux server of its own running one command at 80 x 25."""

    def __init__(self, command):
        self.socket = f"door-test-{os.getpid()}"
        self.env = {**os.environ, "LC_ALL": "C.UTF-8"}
        subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                        "-y", "25", command], check=True, env=self.env)

    def text(self):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "capture-pane", "-p"], capture_output=True,
                              env=self.env).stdout.decode("utf-8", errors="replace")

    def keys(self, *keys):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", *keys], check=True)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


class HandedSocket(unittest.TestCase):
    def test_debian_telnet_through_a_listener_that_hands_the_socket_down(self):
        for tool in ("tmux", "telnet"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        folder = Folder()
        self.addCleanup(folder.remove)
        listener = Listener(folder)
        self.addCleanup(listener.close)
        pane = Tmux(f"telnet 127.0.0.1 {listener.port}")
        self.addCleanup(pane.close)
        deadline = time.monotonic() + TIMEOUT
        text = ""
        while time.monotonic() < deadline and caller.BOARD_SYSOP not in text:
            time.sleep(0.2)
            text = pane.text()
        self.assertIn(caller.BOARD_SYSOP, text, text)
        self.assertIn("TIDE", text)
        pane.keys("x")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not listener.statuses:
            time.sleep(0.05)
        self.assertEqual(listener.statuses, [0], "the listener saw the door end with 0")


SYNCHRONET = "Synchronet BBS for Linux  Version 3.22a"
# The terminal settings Synchronet gives a door's PTY with Intercept I/O: the
# BSD defaults, canonical with echo, output post-processed (LF to CR LF).
INTERCEPT_IFLAG = termios.BRKINT | termios.ICRNL | termios.IMAXBEL | termios.IXON | termios.IXANY
INTERCEPT_OFLAG = termios.OPOST | termios.ONLCR
INTERCEPT_LFLAG = (termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN | termios.ECHOE | termios.ECHOKE
                   | termios.ECHOCTL)
INTERCEPT_CFLAG = termios.CREAD | termios.CS8 | termios.HUPCL
# Code page 437's glyphs for the C0 bytes Synchronet converts (all but BEL,
# BS, TAB, LF, FF, CR and ESC) and for DEL.
C0_GLYPHS = "\0\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
            "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def synchronet_door32(comm, handle, minutes=60):
    """DOOR32.SYS as Synchronet 3.22a writes it: LF line ends; comm type,
    handle, 38400, its software, user number, real name, alias, level,
    minutes left, emulation 1 (ANSI), node."""
    lines = [comm, handle, 38400, SYNCHRONET, 1, "Nemo Tester", "NEMO TESTER", 50, minutes, 1, 1]
    return "".join(f"{line}\n" for line in lines).encode("cp437")


def synchronet_relays(data, utf8, binary=False):
    """What the board passes on to its caller of a door's output: with
    Intercept I/O, code page 437 as UTF-8 for a UTF-8 caller (BEL, BS, TAB,
    LF, FF, CR and ESC as they are); with the binary option every byte as
    it is. (Its telnet escaping is the board's side of the call.)"""
    if binary or not utf8:
        return data
    out = []
    for b in data:
        if b in (7, 8, 9, 10, 12, 13, 27):
            out.append(chr(b))
        elif b < 32:
            out.append(C0_GLYPHS[b])
        elif b == 0x7f:
            out.append("\u2302")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out).encode("utf-8")


class SynchronetStdioDoor(PtyDoor):
    """A native door with Intercept I/O as Synchronet 3.22a runs it: one PTY
    on fds 0 and 1 sized to the caller, in canonical mode with echo and
    OPOST | ONLCR (raw, cfmakeraw, with the binary option), fd 2 a pipe the
    board logs, TERM=pc3 (none with the binary option), the board's ctrl
    folder as the working folder, umask 077, and DOOR32.SYS comm type 0,
    handle -1."""

    def __init__(self, folder, binary=False, cols=80, rows=25, extra=()):
        ctrl = folder.path / "ctrl"
        ctrl.mkdir(exist_ok=True)
        node = folder.path / "node1"
        node.mkdir(exist_ok=True)
        drop = node / "DOOR32.SYS"
        drop.write_bytes(synchronet_door32(0, -1))
        self.master, slave = pty.openpty()
        attrs = termios.tcgetattr(slave)
        if binary:
            attrs[0] = attrs[1] = attrs[3] = 0
            attrs[2] = termios.CS8 | termios.CREAD
            attrs[6][termios.VMIN], attrs[6][termios.VTIME] = 1, 0
        else:
            attrs[0:4] = [INTERCEPT_IFLAG, INTERCEPT_OFLAG, INTERCEPT_CFLAG, INTERCEPT_LFLAG]
        attrs[4] = attrs[5] = termios.B19200
        termios.tcsetattr(slave, termios.TCSANOW, attrs)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        if not binary:
            env["TERM"] = "pc3"
        self.process = subprocess.Popen([BBS_INTRO, "--door", str(drop), "--board", str(folder.board), *extra],
                                        stdin=slave, stdout=slave, stderr=subprocess.PIPE, cwd=ctrl, env=env,
                                        start_new_session=True, preexec_fn=lambda: os.umask(0o077))
        os.close(slave)
        self.slave = None
        self.output = b""


def is_open(fd):
    try:
        fcntl.fcntl(fd, fcntl.F_GETFD)
        return True
    except OSError:
        return False


def converse(door, term, until, seconds=TIMEOUT):
    """Passes the door's output to the scripted terminal and its replies back
    to the door until until() holds; False when it never does. What the
    terminal has taken is kept on the door (door.fed), from call to call."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        door.read(0.03)
        replies = term.due_replies()
        fed = getattr(door, "fed", 0)
        if len(door.output) > fed:
            replies += term.feed(door.output[fed:])
            door.fed = len(door.output)
        if replies:
            try:
                door.type(replies)
            except OSError:  # the door has gone: its PTY takes nothing
                pass
        if until():
            return True
    return until()


def converse_to_the_end(door, term, seconds=3.0):
    """converse() until the door has ended; its exit status, else None. The
    terminal answers to the last, as a caller's does after a key."""
    converse(door, term, lambda: door.process.poll() is not None, seconds)
    return door.wait(0.5)


class CTermCaller(unittest.TestCase):
    """The door for a caller on SyncTERM, the scripted CTerm of
    tests/support/cterm.py, through Synchronet's PTY: with pixel operations
    every frame is one whole sixel image of a screen at 2 x 2 on the 640 x 400
    page, the page never scrolls, and the caller's sixel scrolling is as it
    was when the door leaves; without them, text in 24-bit colour."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        raw = cls.folder.path / "screens.raw"
        subprocess.run([CAPTURE, "--board", str(cls.folder.board), "--frames", str(headless.PERIOD), str(raw)],
                       check=True, timeout=120)
        data = raw.read_bytes()
        raw.unlink()
        canonical = headless.canonical()
        cls.screens = {data[i:i + headless.SCREEN].translate(canonical) for i in range(0, len(data), headless.SCREEN)}
        cls.canonical = canonical
        cls.entries = headless.palette()

    @classmethod
    def tearDownClass(cls):
        cls.folder.remove()

    def test_every_frame_whole_and_sixel_scrolling_put_back(self):
        # The caller's mode 80 before the door: reset (SyncTERM's default),
        # set, or a CTerm that does not report it; through Intercept I/O or
        # with the binary option (bytes unchanged, a raw PTY).
        for name, was_set, reports, binary in [("reset", False, True, False), ("set", True, True, False),
                                                ("not reported", False, False, False),
                                                ("binary option", False, True, True)]:
            with self.subTest(name):
                term = cterm.CTerm(sixel_scrolling_set=was_set, reports_modes=reports)
                door = SynchronetStdioDoor(self.folder, binary=binary)
                self.addCleanup(door.close)
                self.assertTrue(converse(door, term, lambda: term.images >= 3), door.output[-300:])
                self.assertEqual(term.scrolls, 0, "the page scrolled")
                self.assertTrue(term.blocks_whole(), "a 2 x 2 block of two colours: a picture shifted or torn")
                shown = term.screen_entries(self.entries).translate(self.canonical)
                self.assertTrue(shown in self.screens, "the page is no screen of the intro")
                self.assertTrue(term.sixel_scrolling_set, "sixel scrolling on while drawing")
                door.type(b" ")
                self.assertEqual(converse_to_the_end(door, term), 0)
                self.assertEqual(term.sixel_scrolling_set, was_set, "the caller's sixel scrolling not put back")
                self.assertEqual(door.process.stderr.read(), b"")

    def test_a_late_answer_and_a_new_size_lay_the_picture_out_again(self):
        # CTerm's own attributes (pixel operations) come 0.9 s late, and the
        # answers after them with them; the caller's window then grows to
        # 81 x 25. The door turns to sixel with the caller's sixel scrolling
        # off, and leaves as a sixel picture must.
        term = cterm.CTerm(delayed={"<c": 0.9})
        door = SynchronetStdioDoor(self.folder)
        self.addCleanup(door.close)
        self.assertTrue(converse(door, term, lambda: term.images >= 2), door.output[-300:])
        first_image = door.output.find(b"\x1bP")
        self.assertGreater(door.output.rfind(b"\x1b[?80h", 0, first_image), door.output.find(b"\x1b[?2026h"),
                           "sixel scrolling turned off once the picture became sixel, before its first image")
        fcntl.ioctl(door.master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 81, 0, 0))
        images = term.images
        self.assertTrue(converse(door, term, lambda: term.images >= images + 2))
        self.assertEqual(term.scrolls, 0, "the page scrolled")
        self.assertTrue(term.screen_entries(self.entries).translate(self.canonical) in self.screens,
                        "the page is no screen of the intro")
        left = len(door.output)
        door.type(b"x")
        self.assertEqual(converse_to_the_end(door, term), 0)
        leave = door.output[left:]
        self.assertIn(b"\x1b\\", leave, "an image cut short is ended")
        self.assertFalse(term.sixel_scrolling_set, "the caller's sixel scrolling not put back")

    def test_text_in_ice_colours_without_pixel_operations(self):
        # A CTerm with bright backgrounds: ANSI art's 16 colours, the blink
        # bit a bright background while CSI ? 33 h holds, put back at the end.
        term = cterm.CTerm(pixel_operations=False)
        door = SynchronetStdioDoor(self.folder)
        self.addCleanup(door.close)
        self.assertTrue(converse(door, term, lambda: frames_in(door.output) >= 2 and shows_the_board(
            caller.Screen(80, 25).feed(last_frame(door.output)).rows_text())), "the page never showed")
        self.assertTrue(term.ice, "iCE colours not set while drawing")
        self.assertEqual(term.scrolls, 0, "the page scrolled")
        self.assertEqual(term.images, 0)
        sgr = re.findall(rb"\x1b\[([0-9;]*)m", door.output)
        numbers = {int(v) for params in sgr for v in (params.split(b";") if params else [b"0"])}
        self.assertLessEqual(numbers, {0, 1, 5, *range(30, 38), *range(40, 48)}, "ANSI.SYS's colours only")
        self.assertIn(5, numbers, "no bright background on a grey relief")
        door.type(b"x")
        self.assertEqual(converse_to_the_end(door, term), 0)
        self.assertFalse(term.ice, "iCE colours left set")
        self.assertEqual(term.blinks, 0, "the blink bit sent while it blinks")

    def test_text_in_24_bit_colour_without_pixel_operations_or_bright_backgrounds(self):
        term = cterm.CTerm(pixel_operations=False, bright_backgrounds=False)
        door = SynchronetStdioDoor(self.folder)
        self.addCleanup(door.close)
        self.assertTrue(converse(door, term, lambda: frames_in(door.output) >= 2 and shows_the_board(
            caller.Screen(80, 25).feed(last_frame(door.output)).rows_text())), "the page never showed")
        self.assertIsNone(re.search(rb"\x1b\[\?80[hl]", door.output), "a sixel mode set for text")
        self.assertEqual(term.images, 0)
        # Every colour as CTerm documents it: SGR 0, 38;2;r;g;b and 48;2;r;g;b,
        # and the clear's black, 40. The page never scrolls: CTerm wraps as
        # soon as the last column is written.
        self.assertEqual(term.scrolls, 0, "the page scrolled")
        self.assertIn(b"\x1b[0;40m\x1b[2J", door.output)
        sgr = re.findall(rb"\x1b\[([0-9;]*)m", last_frame(door.output).replace(b"\x1b[0;40m\x1b[2J", b""))
        self.assertTrue(sgr)
        for params in sgr:
            p = [int(v) for v in params.split(b";")] if params else [0]
            while p:
                if p[0] in (38, 48):
                    self.assertEqual(p[1], 2, params)
                    self.assertTrue(all(0 <= v <= 255 for v in p[2:5]) and len(p) >= 5, params)
                    p = p[5:]
                else:
                    self.assertEqual(p[0], 0, params)
                    p = p[1:]
        door.type(b"x")
        self.assertEqual(converse_to_the_end(door, term), 0)


class WebCaller(unittest.TestCase):
    """fTelnet in a board's web page (tests/support/ftelnet.py), through a
    WebSocket bridge to the door's telnet socket: a page that takes in all
    that comes and draws it at about 6.5 KB a second, wraps at once and
    ignores CSI ? 7 l."""

    def test_ftelnet_shows_whole_frames_and_the_board_again_within_3_s_of_a_key(self):
        folder = Folder()
        self.addCleanup(folder.remove)
        c = SocketCaller(folder, naws=None)
        self.addCleanup(c.close)
        term, vt100 = ftelnet.FTelnet(), ftelnet.FTelnet(wraps_at_once=False)
        c.sock.sendall(term.start())
        frames, wrong, texts = 0, [], []
        last = time.monotonic()

        def step():
            nonlocal frames, last
            select.select([c.sock], [], [], 0.02)
            open_ = True
            try:
                data = c.sock.recv(1 << 16)
                open_ = bool(data)
            except BlockingIOError:
                data = b""
            except OSError:
                open_ = False
            if data:
                c.raw += data
                c.sock.sendall(term.receive(data))
            now = time.monotonic()
            drawn = len(term.drawn)
            replies = term.draw(now - last)
            last = now
            vt100.play_all(bytes(term.drawn[drawn:]))
            if replies:
                c.sock.sendall(replies)
            if b"R" in replies:  # it has drawn a frame and answered for it
                frames += 1
                wrong.append(sum(a != b for ra, rb in zip(term.screen, vt100.screen) for a, b in zip(ra, rb)))
                texts.append("\n".join("".join(ch for ch, _, _ in row) for row in term.screen))
            return open_

        started = time.monotonic()
        while time.monotonic() - started < 8:
            self.assertTrue(step(), "the door went away")
        self.assertGreaterEqual(frames, 4, "frames drawn in 8 s")
        self.assertEqual(term.scrolls, 0, "the page scrolled")
        self.assertEqual(wrong, [0] * len(wrong), "cells of a frame where fTelnet draws them elsewhere")
        self.assertTrue(any(caller.BOARD_SYSOP in t for t in texts), "page 1 was never drawn whole")

        c.sock.sendall(b"x")
        typed = time.monotonic()
        while step() or not term.drawn_all():
            self.assertLess(time.monotonic() - typed, 3.0, "the board's screen was not back within 3 s")
        self.assertEqual(c.process.wait(timeout=5), 0)
        self.assertTrue(bytes(term.drawn).endswith(b"\x1b[?7h"), "the screen was given back last")


class SynchronetDoors(unittest.TestCase):
    """The door as Synchronet 3.22a runs it for a caller whose terminal is no
    CTerm (it answers as xterm does)."""

    def setUp(self):
        self.folder = Folder()
        self.addCleanup(self.folder.remove)

    def test_intercept_io_converts_code_page_437_for_a_utf8_caller(self):
        # The door writes code page 437 (DOOR32.SYS names no character set);
        # the board makes UTF-8 of it, the PTY CR LF of LF.
        door = SynchronetStdioDoor(self.folder)
        self.addCleanup(door.close)
        self.assertTrue(door.read(TIMEOUT, lambda out: b"\x1b[c" in out))
        door.type(b"\x1b[?62;22c")
        self.assertTrue(door.read(TIMEOUT, lambda out: shows_the_board(
            caller.Screen(80, 25, "utf-8").feed(synchronet_relays(last_frame(out), utf8=True)).rows_text())),
            "the page never showed")
        seen = synchronet_relays(door.output, utf8=True).decode("utf-8")
        self.assertFalse(set(C0_GLYPHS[1:] + "\u2302") & set(seen), "a control byte the board shows as a glyph")
        self.assertNotIn(b"\n", door.output.replace(b"\r\n", b""), "a line feed that is not CR LF")
        door.type(b"x")
        self.assertEqual(door.wait(2), 0)
        self.assertEqual(door.process.stderr.read(), b"")

    def test_socket_door_on_the_boards_relay_speaks_no_telnet(self):
        # Comm type 2 and the descriptor of the board's loopback relay,
        # fds 0 and 1 on /dev/null. The relay carries plain bytes both ways:
        # the board itself speaks telnet with the caller.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        board = socket.create_connection(listener.getsockname())
        relay, _ = listener.accept()
        listener.close()
        self.addCleanup(board.close)
        handle = next(fd for fd in (16, 17, 20) if not is_open(fd))  # the numbers Synchronet's doors were seen get
        os.dup2(relay.fileno(), handle)
        relay.close()
        drop = self.folder.write("DOOR32.SYS", synchronet_door32(2, handle))
        door = subprocess.Popen([BBS_INTRO, "--door", str(drop), "--board", str(self.folder.board)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                pass_fds=[handle], preexec_fn=lambda: os.umask(0o077))
        os.close(handle)

        def stop():
            if door.poll() is None:
                door.kill()
            door.wait()
            door.stderr.close()

        self.addCleanup(stop)
        received = b""
        answered = False
        deadline = time.monotonic() + TIMEOUT
        board.settimeout(0.1)
        while time.monotonic() < deadline:
            try:
                received += board.recv(1 << 16)
            except socket.timeout:
                pass
            if b"\x1b[c" in received and not answered:
                board.sendall(b"\x1b[?62;22c")
                answered = True
            if shows_the_board(caller.Screen(80, 25).feed(last_frame(received)).rows_text()):
                break
        self.assertTrue(shows_the_board(caller.Screen(80, 25).feed(last_frame(received)).rows_text()),
                        received[-300:])
        self.assertFalse(received.startswith(b"\xff"), "telnet negotiation on the relay")
        self.assertNotIn(b"\xff\xff", received, "0xFF doubled: the board escapes it again")
        self.assertIn(b"TIDE\xff", received, "the name's 0xFF as it is, in code page 437")
        board.sendall(b"\xff")  # a key of code 0xFF, as the board passes IAC IAC on
        self.assertEqual(door.wait(timeout=2), 0)
        self.assertEqual(door.stderr.read(), b"")


class ManyCallers(unittest.TestCase):
    def test_sixteen_socket_doors_at_once(self):
        folder = Folder()
        self.addCleanup(folder.remove)
        callers = []
        for n in range(16):
            c = SocketCaller(folder, name=f"node{n + 1}.sys")
            self.addCleanup(c.close)
            callers.append(c)
        started = time.monotonic()
        while time.monotonic() - started < 10:
            select.select([c.sock for c in callers], [], [], 0.05)
            for c in callers:
                self.assertTrue(c.pump(), "a door went away")
        for n, c in enumerate(callers):
            self.assertGreaterEqual(frames_in(c.raw), 10, f"node {n + 1} drew too little")
            c.sock.setblocking(True)
            c.sock.sendall(b"x")
            c.sock.setblocking(False)
        for n, c in enumerate(callers):
            deadline = time.monotonic() + 3
            while c.process.poll() is None and time.monotonic() < deadline:
                c.pump()
                time.sleep(0.01)
            self.assertEqual(c.process.returncode, 0, f"node {n + 1}")
        self.assertFalse([c.process.pid for c in callers if alive(c.process.pid)], "doors left running")


class DropFiles(unittest.TestCase):
    """Each drop file, good or bad, on a PTY as a stdio door."""

    def test_each_format_and_each_bad_file(self):
        folder = Folder()
        self.addCleanup(folder.remove)
        fifo = folder.path / "fifo.sys"
        os.mkfifo(fifo)
        # name, contents (None: the path as it is), what happens: "plays"
        # (draws, a key returns 0), "notice" (one line, 0 at once), "back"
        # (0 at once), or "refused" (exit 2, one line on stderr and on the
        # caller's screen), and a word the line must hold.
        cases = [
            ("DOOR32.SYS", caller.door32(comm=0), "plays", None),
            ("DOOR32.SYS", caller.door32(comm=2, handle=-1), "plays", None),
            ("DOOR.SYS", caller.door_sys(), "plays", None),
            ("DORINFO1.DEF", caller.dorinfo(), "plays", None),
            ("BBSDEV.DRP", caller.bbsdev(), "plays", None),
            ("BBSDEV.DRP", caller.bbsdev(encoding="UTF-8"), "utf8", None),
            ("DOOR32.SYS", caller.door32(emulation=0), "notice", "ANSI"),
            ("DOOR.SYS", caller.door_sys(graphics="NG"), "notice", "ANSI"),
            ("DOOR32.SYS", caller.door32(minutes=0), "back", None),
            ("BBSDEV.DRP", caller.bbsdev(logoff="1970-01-01T00:00:00Z"), "back", None),
            ("BBSDEV.DRP", caller.bbsdev(logoff="0000-01-01T00:00:00Z"), "back", None),
            ("DOOR.SYS", caller.door_sys(port="COM99999:"), "refused", "line 1: the port"),
            ("DOOR.SYS", caller.door_sys(port="COM-1:"), "refused", "line 1: the port"),
            ("missing.sys", None, "refused", "missing.sys"),
            ("fifo.sys", None, "refused", "fifo.sys"),
            ("DOOR32.SYS", caller.door32(emulation=9), "refused", "line 10"),
            ("DOOR32.SYS", b"\x00" * 100000, "refused", "DOOR32.SYS"),
            ("DOOR32.SYS", caller.door32(comm=2, handle=99), "refused", "socket"),
            ("BBSDEV.DRP", caller.bbsdev(comm="socket", handle=0), "refused", "socket"),
        ]
        for name, contents, outcome, word in cases:
            with self.subTest(name=name, outcome=outcome, word=word):
                path = folder.path / name if contents is None else folder.write(name, contents)
                door = PtyDoor(["--door", path, "--board", folder.board])
                try:
                    if outcome in ("plays", "utf8"):
                        self.assertTrue(door.read(TIMEOUT, lambda out: frames_in(out) >= 1))
                        door.type(b"x")
                        self.assertEqual(door.wait(2), 0)
                        if outcome == "utf8":
                            self.assertIn("\u2580".encode(), door.output)
                            door.output.decode("utf-8")
                        continue
                    status = door.wait(3)
                    self.assertIsNotNone(status, "the door did not return at once")
                    stderr = door.process.stderr.read().decode(errors="replace")
                    if outcome == "refused":
                        self.assertEqual(status, 2)
                        self.assertEqual(len(stderr.splitlines()), 1, stderr)
                        self.assertIn(word, stderr)
                        self.assertIn(stderr.strip().encode(), door.output, "the caller sees it too")
                    else:
                        self.assertEqual(status, 0)
                        self.assertEqual(stderr, "")
                        self.assertEqual(frames_in(door.output), 0)
                        if word:
                            self.assertIn(word.encode(), door.output)
                            self.assertEqual(door.output.count(b"\r\n"), 1, door.output)
                finally:
                    door.close()


def main():
    global BBS_INTRO, CAPTURE
    (BBS_INTRO, CAPTURE), _, argv = script.arguments(__doc__.splitlines()[-1], 2, None)
    processes.run_tests(argv)


if __name__ == "__main__":
    sys.exit(main())
