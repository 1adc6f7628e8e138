#!/usr/bin/env python3
"""BBSINTRO.COM in DOSBox under Xvfb, both started and stopped here.

  run         a screenshot of the running intro must match the headless host's
              screens (dos-screen-check); a key must end it with ERRORLEVEL 1
              and the display back in text mode.
  low_memory  with 500 KB taken by LOADFIX the start-up must refuse with
              ERRORLEVEL 2 and its one-line message.

DOSBox gets a config file written here (plain VGA, fixed cycles, the folder
with the program mounted as C:) whose autoexec runs RUN.BAT, which records
the ERRORLEVEL in RESULT.TXT. Screenshots are DOSBox's own (Ctrl+F5); the
last ones stay in --out for a person to look at.
"""
import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import dosbox, processes, xvfb  # noqa: E402  (tests/support: what the tests share)
from support.headless import PERIOD  # noqa: E402

TOOL = "dosbox_test"


def fail(message):
    processes.fail(TOOL, message)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    return struct.unpack(">II", head[16:24])


def wait_for(what, predicate, seconds):
    value = processes.until(predicate, seconds)
    if not value:
        fail("timed out after %d s waiting for %s" % (seconds, what))
    return value


def batch(program_lines):
    """RUN.BAT's lines: the program, then its ERRORLEVEL into RESULT.TXT."""
    return ["@echo off", *program_lines,
            "if errorlevel 3 goto high", "if errorlevel 2 goto two", "if errorlevel 1 goto one",
            "echo 0 > RESULT.TXT", "goto done",
            ":one", "echo 1 > RESULT.TXT", "goto done",
            ":two", "echo 2 > RESULT.TXT", "goto done",
            ":high", "echo 3 or more > RESULT.TXT",
            ":done"]


class Session:
    """Xvfb and DOSBox, started in order and stopped in reverse by their ids."""

    def __init__(self, work, drive, captures):
        self.work, self.captures = work, captures
        self.dosbox = None
        with open(os.path.join(work, "xvfb.log"), "wb") as xvfb_log:
            try:
                self.display = xvfb.Display("800x600", log=xvfb_log)
            except RuntimeError:
                fail("Xvfb did not start (see %s)" % os.path.join(work, "xvfb.log"))
        self.env = self.display.env
        try:
            self.dosbox = dosbox.start(work, drive, "fixed 40000", display=self.display, captures=captures)
            self.window = wait_for("the DOSBox window", self.find_window, 120)
        except BaseException:
            self.stop()
            raise

    def find_window(self):
        if self.dosbox.poll() is not None:
            fail("DOSBox ended early (see %s)" % os.path.join(self.work, "dosbox.log"))
        return self.display.find_window(klass="dosbox")

    def key(self, name):
        # The window takes the focus only once it is mapped; find it afresh,
        # since a mode switch may give DOSBox a new one.
        def focused():
            self.window = self.find_window()
            return self.window and subprocess.run(
                ["xdotool", "windowfocus", "--sync", self.window], env=self.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        wait_for("the DOSBox window to take the focus", focused, 60)
        subprocess.run(["xdotool", "key", name], env=self.env, check=True)

    def screenshot(self, name):
        # A key sent before DOSBox reads its keyboard is lost: send it again.
        before = set(glob.glob(os.path.join(self.captures, "*.png")))
        for attempt in range(10):
            self.key("ctrl+F5")
            new = processes.until(lambda: set(glob.glob(os.path.join(self.captures, "*.png"))) - before, 2)
            if new:
                break
        if not new:
            fail("DOSBox made no screenshot for Ctrl+F5 (see %s)" % os.path.join(self.work, "dosbox.log"))
        path = new.pop()
        wait_for("the screenshot to be written", lambda: os.path.getsize(path) > 0 and png_size(path), 20)
        time.sleep(0.2)
        target = os.path.join(self.work, name)
        shutil.move(path, target)
        return target

    def stop(self):
        if self.dosbox:
            processes.stop(self.dosbox, grace=5)
        self.display.close()


def result(drive):
    return processes.read_text(os.path.join(drive, "RESULT.TXT")) or None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=["run", "low_memory"])
    ap.add_argument("--com", required=True)
    ap.add_argument("--capture", required=True)
    ap.add_argument("--check", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--board", help="the board file that the program was made from")
    args = ap.parse_args()
    for tool in ("Xvfb", "dosbox", "xdotool"):
        if shutil.which(tool) is None:
            fail("%s is not installed: run scripts/install-deps" % tool)

    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="bbsintro-dosbox-") as work:
        drive = dosbox.make_drive(work)
        captures = os.path.join(work, "captures")
        os.makedirs(captures)
        shutil.copy(args.com, os.path.join(drive, "BBSINTRO.COM"))
        lines = ["BBSINTRO.COM > OUT.TXT"]
        if args.case == "low_memory":
            lines.insert(0, "LOADFIX -500 > NUL")
        dosbox.write_batch(drive, batch(lines))

        frames = None
        if args.case == "run":
            frames = os.path.join(work, "frames.raw")
            board = ["--board", args.board] if args.board else []
            subprocess.run([args.capture, *board, "--frames", str(PERIOD + 1), frames], check=True)

        session = Session(work, drive, captures)
        try:
            if args.case == "run":
                run_case(session, drive, frames, args)
            else:
                low_memory_case(session, drive)
        finally:
            session.stop()
            for name in ("running.png", "after.png", "dosbox.log"):
                if os.path.exists(os.path.join(work, name)):
                    shutil.copy(os.path.join(work, name), args.out)
    print("dosbox_test: %s passed" % args.case)


def run_case(session, drive, frames, args):
    # The screen stays black while the tables are built: take screenshots
    # until one shows a frame (the checker answers 3 while all is black).
    # Nothing paces the intro, so a screenshot may catch the display memory
    # half way through the copy of a frame, part one frame and part the next:
    # such a shot is taken again, up to three times; a picture that is wrong
    # in every shot is a fault.
    deadline = time.monotonic() + 60
    wrong = 0
    while True:
        if result(drive) is not None:
            fail("BBSINTRO.COM ended before a key was sent: ERRORLEVEL %s, output %r"
                 % (result(drive), open(os.path.join(drive, "OUT.TXT"), "rb").read()))
        shot = session.screenshot("running.png")
        check = subprocess.run([args.check, shot, frames, *([args.board] if args.board else [])],
                               capture_output=True, text=True)
        if check.returncode == 0:
            break
        if check.returncode != 3:
            wrong += 1
            if wrong == 3:
                break
        if time.monotonic() > deadline:
            fail("the screen stayed black for 60 s: BBSINTRO.COM shows no frame")
        time.sleep(0.5)
    sys.stdout.write(check.stdout)
    sys.stderr.write(check.stderr)
    if check.returncode != 0:
        fail("the DOSBox screenshot (%s) does not show the intro's screens" % os.path.join(args.out, "running.png"))
    if result(drive) is not None:
        fail("BBSINTRO.COM ended before a key was sent")
    session.key("space")
    code = wait_for("RESULT.TXT after the key", lambda: result(drive), 120)
    if code != "1":
        fail("the batch file saw ERRORLEVEL %s, not 1" % code)
    written = open(os.path.join(drive, "OUT.TXT"), "rb").read()
    if written:
        fail("BBSINTRO.COM wrote %r to its standard output; it writes only to the screen" % written)
    # DOSBox may still show the picture of the mode switch itself: give the
    # display a few refreshes to settle on 80 x 25 text (720 x 400 pixels).
    size = None
    for attempt in range(10):
        time.sleep(0.3)
        size = png_size(session.screenshot("after.png"))
        if size == (720, 400):
            return
    fail("after the key the display is %d x %d, not the 720 x 400 of 80 x 25 text" % size)


def low_memory_case(session, drive):
    code = wait_for("RESULT.TXT", lambda: result(drive), 120)
    out = open(os.path.join(drive, "OUT.TXT"), "rb").read().decode("ascii", "replace")
    if code != "2":
        fail("with 500 KB taken the batch file saw ERRORLEVEL %s, not 2; output %r" % (code, out))
    lines = [l for l in out.splitlines() if l.strip()]
    if len(lines) != 1 or "KB of free conventional memory" not in lines[0]:
        fail("the refusal is not one line about conventional memory: %r" % out)
    if len(lines[0]) > 79:
        fail("the refusal has %d characters and wraps on an 80-column screen: %r" % (len(lines[0]), lines[0]))
    print("refusal: " + lines[0])


if __name__ == "__main__":
    main()
