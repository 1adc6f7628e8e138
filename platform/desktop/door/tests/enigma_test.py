#!/usr/bin/env python3
"""A door on a real board: ENiGMA½ (enigma.py) runs it for a telnet caller.

Usage: enigma_test.py [unittest args]

Debian's telnet, inside tmux at 80 x 25, calls the board. The door, a
placeholder standing in for bbs-intro --door, shows a line and the DOOR32.SYS
it was given and waits for a key; the key hands the caller back to the board,
whose login menu follows. Exits with 77 when the board cannot be set up on
this machine (enigma.py says why), or tmux or telnet is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import enigma  # noqa: E402

TIMEOUT = 30.0  # seconds for anything the test waits for

# The door's side of the call: a line, the drop file's lines joined by " | ",
# then one key, read raw. A copy of the drop file is left beside the script.
PLACEHOLDER = textwrap.dedent("""\
    #!/usr/bin/env python3
    import os, select, shutil, sys, termios, tty
    flag, path = sys.argv[1], sys.argv[2]
    shutil.copyfile(path, os.path.join(os.path.dirname(os.path.abspath(__file__)), "given.sys"))
    rows, columns = os.get_terminal_size(0).lines, os.get_terminal_size(0).columns
    out = sys.stdout.buffer
    out.write(b"PLACEHOLDER DOOR %s, TERM=%s, %d x %d\\r\\n" % (
        flag.encode(), os.environ.get("TERM", "").encode(), columns, rows))
    out.write(open(path, "rb").read().rstrip(b"\\r\\n").replace(b"\\r\\n", b" | ") + b"\\r\\n")
    out.write(b"PRESS A KEY\\r\\n")
    out.flush()
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    try:
        if select.select([0], [], [], 60)[0]:
            os.read(0, 1)
    finally:
        termios.tcsetattr(0, termios.TCSANOW, saved)
    """)


def command_line(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def alive(pid):
    """Running, or stopped: anything but gone or a zombie."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class Pane:
    """A tmux server of its own running one command at 80 x 25."""

    def __init__(self, command):
        self.socket = f"door-enigma-{os.getpid()}"
        # UTF-8, so that the pane keeps what the board sends beyond ASCII.
        self.env = {**os.environ, "LC_ALL": "C.UTF-8"}
        subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "80", "-y",
                        "25", command], check=True, env=self.env)

    def text(self):
        return subprocess.run(["tmux", "-u", "-L", self.socket, "capture-pane", "-p"], capture_output=True,
                              env=self.env).stdout.decode("utf-8", errors="replace")

    def wait_for(self, *words):
        """The pane's text once it holds every word (case aside); fails after TIMEOUT."""
        deadline = time.monotonic() + TIMEOUT
        text = ""
        while time.monotonic() < deadline:
            text = self.text()
            if all(w.lower() in text.lower() for w in words):
                return text
            time.sleep(0.1)
        raise AssertionError(f"the pane never showed {words}; it shows:\n{text}")

    def keys(self, *keys):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", *keys], check=True)

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], stderr=subprocess.DEVNULL)


class DoorBeforeLogin(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="door-enigma-test."))
        self.door = self.folder / "door.py"
        self.door.write_text(PLACEHOLDER)
        self.door.chmod(0o755)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_caller_sees_the_door_then_a_key_returns_to_the_login_menu(self):
        started = time.monotonic()
        with enigma.Board(self.door, ["--door", "{dropFilePath}"]) as board:
            print(f"board copied and configured in {board.setup_seconds:.1f} s, "
                  f"listening after {time.monotonic() - started:.1f} s", file=sys.stderr)
            pane = Pane(f"telnet 127.0.0.1 {board.port}")
            try:
                text = pane.wait_for("PLACEHOLDER DOOR --door", "PRESS A KEY")
                # ENiGMA½ runs a stdio door on a PTY of the caller's size, and its DOOR32.SYS
                # says telnet without a handle.
                self.assertIn("80 x 25", text)
                self.assertIn("2 | -1 | 115200 | New ENiGMA", text)
                given = (self.folder / "given.sys").read_bytes().split(b"\r\n")
                self.assertEqual(given[-1], b"", "lines end in CR LF")
                self.assertEqual(len(given) - 1, 11, "DOOR32.SYS has 11 lines")
                self.assertEqual(given[:2], [b"2", b"-1"])
                self.assertEqual(given[3], b"New ENiGMA\xab BBS", "the board's name, in CP437")
                self.assertEqual(given[9], b"1", "emulation: ANSI")

                pane.keys("x")
                pane.wait_for("login", "apply", "log off")
                below = enigma.descendants(board.process.pid)
                self.assertFalse([p for p in below if "door.py" in command_line(p)], "the door is still running")
            finally:
                pane.close()
            started_here = [board.process.pid] + below
        self.assertFalse([p for p in started_here if alive(p)], "processes left running")


def main():
    for tool in ("tmux", "telnet"):
        if not shutil.which(tool):
            print(f"enigma_test.py: {tool} is not installed (scripts/install-deps door-test)", file=sys.stderr)
            return 77
    try:
        enigma.ensure_cache(log=lambda line: print(line, file=sys.stderr))
    except enigma.Unavailable as e:
        print(f"enigma_test.py: skipped: {e}", file=sys.stderr)
        return 77
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
