#!/usr/bin/env python3
"""A program on a PTY, reached over one TCP connection.

Usage: pty_bridge.py [--cols N] [--rows N] -- COMMAND [ARGS...]

Opens a listener on 127.0.0.1 and prints its port on a line of standard
output. When the one connection comes, COMMAND starts on a PTY of COLS x ROWS
(80 x 24 by default) with TERM=xterm-256color: what the connection sends is
the PTY's input, what the program writes goes back on the connection. The
bridge ends when either side closes or on SIGTERM: a program that has not
ended by itself then gets SIGHUP, and SIGKILL if it is still there a second
later. Its exit status is printed last as "exit N" (-N for a signal).
"""

import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

from one_caller import accept_one


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cols", type=int, default=80)
    parser.add_argument("--rows", type=int, default=24)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    conn = accept_one()

    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", args.rows, args.cols, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)

    ended = False
    try:
        ended = pump(conn, master)
    finally:
        # A second SIGTERM must not leave the program behind.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        conn.close()
        status = finish(pid, 1.0 if ended else 0)
        os.close(master)
    print(f"exit {status}", flush=True)


def pump(conn, master):
    """Copies both ways until one side closes: True when it was the
    program's. What the program wrote before it ended is sent on before the
    connection closes."""
    while True:
        ready, _, _ = select.select([conn, master], [], [])
        if master in ready:
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: the program's side of the PTY is closed
                data = b""
            if not data:
                return True
            conn.sendall(data)
        if conn in ready:
            data = conn.recv(65536)
            if not data:
                return False
            os.write(master, data)


def finish(pid, grace):
    """The program's exit status: given `grace` seconds to end by itself,
    then SIGHUP and a second, then SIGKILL."""
    for sig, wait in ((None, grace), (signal.SIGHUP, 1.0), (signal.SIGKILL, None)):
        if sig is not None:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = None if wait is None else time.monotonic() + wait
        while True:
            done, status = os.waitpid(pid, 0 if deadline is None else os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            if time.monotonic() >= deadline:
                break
            time.sleep(0.02)
    return None


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
