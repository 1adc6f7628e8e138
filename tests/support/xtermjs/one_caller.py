"""The one connection that the test's bridge makes: a listener on 127.0.0.1
whose port goes on a line of standard output, for the test to read."""

import socket


def accept_one():
    """Listens, prints the port, and returns the first connection."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print(listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    listener.close()
    return conn
