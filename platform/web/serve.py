#!/usr/bin/env python3
"""Serves the built page to this machine only: serve.py [--board FILE] PORT SITE_DIR.

PORT 0 lets the system choose a free port; the address printed is the one
really bound. Requests whose path the file system cannot name (a NUL byte,
for one) get 400 Bad Request, not a dropped connection. Ctrl+C stops it.

With --board, /board.toml is FILE itself, read by this server at each
request (whatever SITE_DIR holds under that name), so that servers started
side by side each serve their own board. Its validator is a strong ETag made
from the bytes served, with Cache-Control: no-cache and no Last-Modified: a
file put back with an older time, or edited twice in one second, is still
answered with its new bytes. A FILE that is not a regular file, cannot be
read, or holds more than BOARD_MOST bytes gets an error status and one line.
"""
import functools
import hashlib
import http.server
import io
import os
import stat
import sys

# Far above what a board file may hold (the page refuses more than 8192 bytes
# and says how many there are); a bound on what one request keeps in memory.
BOARD_MOST = 65536


def printable(text):
    """text with its control characters escaped, so that it stays one line."""
    return "".join(c if c.isprintable() else ascii(c)[1:-1] for c in text)


def read_board(path):
    """(status, bytes or a one-line reason): the board file as it is now.

    It is opened without waiting (a FIFO put in its place must not hang the
    request) and checked to be a regular file before anything is read; the
    bytes served and their ETag come from the one read of the one open file.
    """
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except FileNotFoundError:
        return 404, "the board file is gone"
    except OSError as e:
        return 403, f"the board file cannot be opened ({e.strerror})"
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return 403, "the board file is not a regular file"
        data = b""
        while len(data) <= BOARD_MOST:
            more = os.read(fd, BOARD_MOST + 1 - len(data))
            if not more:
                break
            data += more
    except OSError as e:
        return 403, f"the board file cannot be read ({e.strerror})"
    finally:
        os.close(fd)
    if len(data) > BOARD_MOST:
        return 413, f"the board file holds more than {BOARD_MOST} bytes"
    return 200, data


def etag_matches(header, etag):
    """If-None-Match: a list of entity tags, or *; compared weakly, as RFC 9110 says."""
    if header.strip() == "*":
        return True
    opaque = etag.removeprefix("W/")
    return any(tag.strip().removeprefix("W/") == opaque for tag in header.split(","))


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, board=None, **kwargs):
        self.board = board  # the board file's path, or None
        super().__init__(*args, **kwargs)

    def send_head(self):
        path = self.translate_path(self.path)
        if "\0" in path:
            self.send_error(400, "Bad request: the path holds a NUL byte")
            return None
        if self.board is not None and path == os.path.join(self.directory, "board.toml"):
            return self.send_board()
        return super().send_head()

    def send_board(self):
        status, data = read_board(self.board)
        if status != 200:
            self.send_error(status, data)
            return None
        etag = '"' + hashlib.sha256(data).hexdigest() + '"'
        fresh = etag_matches(self.headers.get("If-None-Match", ""), etag)
        self.send_response(304 if fresh else 200)
        self.send_header("ETag", etag)
        self.send_header("Cache-Control", "no-cache")
        if fresh:
            self.end_headers()
            return None
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        return io.BytesIO(data)


def main():
    args = sys.argv[1:]
    board = None
    if args[:1] == ["--board"] and len(args) == 4:
        board, args = os.path.abspath(args[1]), args[2:]
        status, why = read_board(board)
        if status != 200:
            sys.exit(f"serve-web: --board {printable(sys.argv[2])}: {why}")
    if len(args) != 2:
        sys.exit(__doc__)
    port, root = int(args[0]), args[1]
    handler = functools.partial(Handler, directory=root, board=board)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except (OSError, OverflowError) as e:
        sys.exit(f"serve-web: cannot listen on port {port} ({getattr(e, 'strerror', None) or e}): "
                 "give another, e.g. scripts/serve-web 8081")
    at = f"http://localhost:{server.server_address[1]}/"
    print(f"serve-web: the intro is at {at}, the designer at {at}designer.html (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
