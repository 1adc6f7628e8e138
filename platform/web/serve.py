#!/usr/bin/env python3
"""Serves the built page to this machine only: serve.py PORT SITE_DIR.

PORT 0 lets the system choose a free port; the address printed is the one
really bound. Requests whose path the file system cannot name (a NUL byte,
for one) get 400 Bad Request, not a dropped connection. Ctrl+C stops it.
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        if "\0" in self.translate_path(self.path):
            self.send_error(400, "Bad request: the path holds a NUL byte")
            return None
        return super().send_head()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    port, root = int(sys.argv[1]), sys.argv[2]
    handler = functools.partial(Handler, directory=root)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except (OSError, OverflowError) as e:
        sys.exit(f"serve-web: cannot listen on port {port} ({getattr(e, 'strerror', None) or e}): "
                 "give another, e.g. scripts/serve-web 8081")
    print(f"serve-web: the intro is at http://localhost:{server.server_address[1]}/ (Ctrl+C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
