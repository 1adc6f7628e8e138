"""An X display of the test's own: an Xvfb on a display number it chose
itself, the environment that programs need to use it, its windows (found with
xdotool) and its screenshots (taken with xwd)."""
import os
import subprocess

from . import processes, xwd


class Display:
    def __init__(self, size, *options, log=None):
        """An Xvfb of size ("1280x720") at 24 bits, with further Xvfb options
        (-ac lets any local user in); its output goes to the open file log,
        or nowhere. RuntimeError if it does not start."""
        read_end, write_end = os.pipe()
        # -noreset: without it the server resets whenever its last client leaves,
        # and a client that connects meanwhile (the next run) is turned away.
        output = log or subprocess.DEVNULL
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp",
             "-noreset", *options],
            pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number.decode())
        self.env.pop("WAYLAND_DISPLAY", None)
        # A screensaver's window from the caller would be drawn in instead.
        self.env.pop("XSCREENSAVER_WINDOW", None)
        # The sanitised build links Mesa and X, whose leaks are not ours.
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"

    def run(self, *args):
        """A command on this display; its output as text."""
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=30)

    def find_window(self, pid=None, klass=None):
        """The first visible window of process pid, or of class klass, or None."""
        search = ["xdotool", "search", "--onlyvisible"]
        search += ["--pid", str(pid)] if pid is not None else []
        search += ["--class", klass] if klass is not None else []
        found = self.run(*search).stdout.split()
        return found[0] if found else None

    def screenshot(self, window="root"):
        """The whole screen, or one window by its id, as an xwd.Screenshot."""
        which = ["-root"] if window == "root" else ["-id", window]
        dump = subprocess.run(["xwd", "-silent", *which], env=self.env, capture_output=True, timeout=30,
                              check=True).stdout
        return xwd.read(dump)

    def close(self):
        processes.stop(self.process, grace=10)
