#!/usr/bin/env python3
"""What socket doors cost and carry on loopback, measured on this machine.

Usage: door_link.py BBS_INTRO fast [SECONDS]
       door_link.py BBS_INTRO many COUNT [SECONDS]

fast: one door for a caller of 80 x 25 that reads everything at once and
answers each position report (CSI 6 n) as it reads it (always with its last
cell: it says no NAWS, so the first is its size), as a terminal does once it has
drawn what came before, so that the door paces its frames by the answers;
in the 16 ANSI colours (a terminal that is not a CTerm) and as CTerm's
640 x 400 sixel image: frames a second and bytes a second as the caller
received them.

many: COUNT doors at once, each caller reading 2000 bytes a second: each
door's share of a core, its RSS and PSS and open descriptors, and how long
after a key the slowest one had left.

Each door is started as boards start socket doors (DOOR32.SYS, comm type 2)
and stopped; nothing is left running.
"""

import os
import select
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "platform/door/tests"))
import caller  # noqa: E402

FRAME_ENDS = caller.FRAME_ENDS
TICK = os.sysconf("SC_CLK_TCK")
CTERM = b"\x1b[=67;84;101;114;109;1;316c"
CTERM_PIXELS = b"\x1b[?2;0;640;400S\x1b[<0;1;2;3;4;5;6;7c"


class Door:
    def __init__(self, program, folder, n):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.sock = socket.create_connection(listener.getsockname())
        board_side, _ = listener.accept()
        listener.close()
        drop = folder / f"node{n}.sys"
        drop.write_bytes(caller.door32(comm=2, handle=board_side.fileno()))
        board = folder / "board.toml"
        board.write_text(caller.BOARD_TOML, encoding="utf-8")
        self.process = subprocess.Popen([program, "--door", str(drop), "--board", str(board)],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=[board_side.fileno()])
        board_side.close()
        self.sock.setblocking(False)
        self.raw = bytearray()

    def take(self, limit=1 << 20):
        try:
            data = self.sock.recv(limit)
        except BlockingIOError:
            return 0
        self.raw += data
        return len(data)

    def cpu_seconds(self):
        fields = Path(f"/proc/{self.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.sock.close()


def fast(program, seconds):
    folder = Path(tempfile.mkdtemp(prefix="door-link."))
    try:
        for name, answers in (("text, 16 ANSI colours", None), ("sixel, 640 x 400", (CTERM, CTERM_PIXELS))):
            door = Door(program, folder, 1)
            try:
                asked = looked = 0
                started = None
                while started is None or time.monotonic() - started < seconds:
                    select.select([door.sock], [], [], 0.05)
                    door.take()
                    # The reports asked for in what came since the last look.
                    reports = door.raw.count(b"\x1b[6n", max(looked - 3, 0))
                    looked = len(door.raw) - 3
                    if reports:
                        door.sock.sendall(b"\x1b[25;80R" * reports)
                    if answers and asked < 2 and door.raw.count(b"\x1b[c" if asked == 0 else b"\x1b[<0c"):
                        door.sock.sendall(answers[asked])
                        asked += 1
                    if started is None and FRAME_ENDS in door.raw:
                        started, begun, frames = time.monotonic(), len(door.raw), door.raw.count(FRAME_ENDS)
                took = time.monotonic() - started
                print(f"{name}: {(door.raw.count(FRAME_ENDS) - frames) / took:.1f} frames a second, "
                      f"{(len(door.raw) - begun) / took / 1000:.0f} KB a second")
            finally:
                door.close()
    finally:
        for p in folder.iterdir():
            p.unlink()
        folder.rmdir()


def kib(pid, field, path="status"):
    for line in Path(f"/proc/{pid}/{path}").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def many(program, count, seconds):
    folder = Path(tempfile.mkdtemp(prefix="door-link."))
    doors = []
    try:
        for n in range(count):
            doors.append(Door(program, folder, n + 1))
        time.sleep(2)  # past the questions
        cpu = [d.cpu_seconds() for d in doors]
        started = time.monotonic()
        while time.monotonic() - started < seconds:
            time.sleep(0.1)
            for d in doors:
                d.take(200)
        took = time.monotonic() - started
        share = sum(d.cpu_seconds() - c for d, c in zip(doors, cpu)) / took / count * 100
        rss = sum(kib(d.process.pid, "VmRSS") for d in doors) / count / 1024
        pss = sum(kib(d.process.pid, "Pss", "smaps_rollup") for d in doors) / count / 1024
        fds = max(len(os.listdir(f"/proc/{d.process.pid}/fd")) for d in doors)
        for d in doors:
            d.sock.sendall(b"x")
        typed = time.monotonic()
        left = 0.0
        for d in doors:
            while d.process.poll() is None and time.monotonic() - typed < 10:
                time.sleep(0.005)
                for e in doors:
                    e.take()
            left = max(left, time.monotonic() - typed)
        ended = sum(d.process.returncode == 0 for d in doors)
        print(f"{count} doors: {share:.1f} % of a core each, RSS {rss:.1f} MB, PSS {pss:.1f} MB, "
              f"at most {fds} descriptors; {ended} left with 0 on a key, the last after {left:.2f} s")
    finally:
        for d in doors:
            d.close()
        for p in folder.iterdir():
            p.unlink()
        folder.rmdir()


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("fast", "many") or (sys.argv[2] == "many" and len(sys.argv) < 4):
        sys.exit(__doc__.split("\n\n")[1])
    program = os.path.abspath(sys.argv[1])
    if sys.argv[2] == "fast":
        fast(program, float(sys.argv[3]) if len(sys.argv) > 3 else 10)
    else:
        many(program, int(sys.argv[3]), float(sys.argv[4]) if len(sys.argv) > 4 else 10)


if __name__ == "__main__":
    main()
