#!/usr/bin/env python3
"""A door on an inherited socket, as a board hands a telnet caller to it.

Usage: door_on_socket.py DROP -- BBS_INTRO [ARGS...]

Opens a listener on 127.0.0.1 and prints its port on a line of standard
output. When the one connection comes, writes DROP, a DOOR32.SYS of comm type
2 whose handle is the accepted socket's descriptor, and becomes
`BBS_INTRO --door DROP ARGS...` with that socket inherited and standard input
and output on /dev/null.
"""

import os
import sys
from pathlib import Path

from one_caller import accept_one

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "platform" / "door" / "tests"))
import caller  # noqa: E402


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[1] != "--":
        sys.exit(__doc__)
    drop, command = args[0], args[2:]

    conn = accept_one()

    fd = conn.detach()
    os.set_inheritable(fd, True)
    Path(drop).write_bytes(caller.door32(comm=2, handle=fd))
    null = os.open(os.devnull, os.O_RDWR)
    os.dup2(null, 0)
    os.dup2(null, 1)
    os.close(null)
    os.execvp(command[0], [command[0], "--door", drop, *command[1:]])


if __name__ == "__main__":
    main()
