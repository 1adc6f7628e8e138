#!/usr/bin/env python3
"""A door on a real board: ENiGMA½ (enigma.py) runs bbs-intro --door for a telnet caller.

Usage: enigma_test.py BBS_INTRO [unittest args]

Debian's telnet, inside tmux at 80 x 25, calls the board, which runs the door
before its login with the menu entry that docs/door.md gives sysops. The
caller's screen shows the page's lines as text (the program's own board:
its name and first sysop from text/board.h); a key hands the caller back to
the board, whose login menu follows. Exits with 77 when the board cannot be
set up on this machine (enigma.py says why), or tmux or telnet is missing.
"""

import os
import shutil
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import enigma  # noqa: E402

TIMEOUT = 30.0  # seconds for anything the test waits for
BBS_INTRO = None
# text/board.h: the board's name and its first sysop's handle, on page 1.
PAGE_WORDS = ("VOXELMOON", "QUASAR")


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
    def test_the_caller_sees_the_intro_then_a_key_returns_to_the_login_menu(self):
        started = time.monotonic()
        with enigma.Board(BBS_INTRO, ["--door", "{dropFilePath}"]) as board:
            print(f"board copied and configured in {board.setup_seconds:.1f} s, "
                  f"listening after {time.monotonic() - started:.1f} s", file=sys.stderr)
            # telnet tells the board its TERM, from which ENiGMA½ chooses what it sends: UTF-8
            # for xterm, converted from the door's CP437.
            pane = Pane(f"env TERM=xterm telnet 127.0.0.1 {board.port}")
            try:
                # Half blocks over the relief, and the page's lines as characters.
                pane.wait_for(*PAGE_WORDS, "\u2580")
                below = enigma.descendants(board.process.pid)
                doors = [p for p in below if "--door" in command_line(p)]
                self.assertTrue(doors, "the door is not running under the board")

                pane.keys("x")
                text = pane.wait_for("login", "apply", "log off")
                for word in PAGE_WORDS:
                    self.assertNotIn(word, text, "the intro's screen was not cleared")
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline and any(alive(p) for p in doors):
                    time.sleep(0.1)
                self.assertFalse([p for p in doors if alive(p)], "the door is still running")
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
    global BBS_INTRO
    if len(sys.argv) < 2:
        sys.exit(__doc__.splitlines()[2])
    BBS_INTRO = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
