"""DOS programs in DOSBox: a fresh C: drive with the programs on it, a
RUN.BAT, a configuration (plain VGA, a 386 on the normal core at the given
cycles, no sound, no EMS) whose autoexec runs RUN.BAT, and DOSBox itself,
in an X display or with SDL's dummy video driver. Only the DOSBox process
started here is ever stopped.
"""
import os
import shutil
import subprocess

from . import processes

CONFIG = """[sdl]
fullscreen=false
output=surface
autolock=false
waitonerror=false
priority={priority}
[dosbox]
machine=vgaonly
{captures}[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=386
cycles={cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dos]
ems=false
[autoexec]
mount c "{drive}"
c:
RUN.BAT
"""


def make_drive(work, files=()):
    """work/c, a new folder for C:, with copies of files named in capitals."""
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    for f in files:
        shutil.copy(f, os.path.join(drive, os.path.basename(f).upper()))
    return drive


def write_batch(drive, lines):
    """RUN.BAT on the drive, of the given lines, with DOS's line ends."""
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def start(work, drive, cycles, display=None, captures=None, priority="normal,normal"):
    """DOSBox with work/dosbox.conf (written here) and its output in
    work/dosbox.log; in display (an xvfb.Display), or without a window.
    DOSBox's own screenshots go to the folder captures."""
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONFIG.format(cycles=cycles, drive=drive, priority=priority,
                              captures="captures=%s\n" % captures if captures else ""))
    if display:
        env = dict(display.env)
    else:
        env = dict(os.environ, SDL_VIDEODRIVER="dummy")
        env.pop("DISPLAY", None)
    env.update(HOME=work, SDL_AUDIODRIVER="dummy")
    with open(os.path.join(work, "dosbox.log"), "wb") as log:
        return subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=work, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log)


def run_batch(tool, work, files, lines, cycles, timeout):
    """Copies files to a fresh C: drive, runs RUN.BAT of the given lines in
    DOSBox without a window (its last line ends DOSBox) and returns the
    drive's folder once DOSBox has ended, for the caller to read what the
    programs wrote. Fails the check named tool if DOSBox is missing or does
    not end within timeout seconds."""
    if shutil.which("dosbox") is None:
        processes.fail(tool, "dosbox is not installed: run scripts/install-deps")
    drive = make_drive(work, files)
    write_batch(drive, ["@echo off"] + lines + ["exit"])
    proc = start(work, drive, cycles, priority="higher,normal")
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        processes.stop(proc)
        processes.fail(tool, "DOSBox did not finish within %d s (see %s)"
                       % (timeout, os.path.join(work, "dosbox.log")))
    return drive
