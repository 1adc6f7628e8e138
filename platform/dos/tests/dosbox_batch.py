"""Runs DOS programs in DOSBox without a window, for measurements and checks.

run_batch copies the given files to a fresh C: drive, writes RUN.BAT from the
given lines and starts DOSBox (normal core, a 386, the given cycles) with
SDL's dummy video driver; the autoexec runs RUN.BAT, whose last line ends DOSBox. It returns
the drive's folder once DOSBox has ended, for the caller to read the files
the programs wrote. Only the DOSBox process it started is ever stopped.
"""
import os
import shutil
import subprocess
import sys

CONFIG = """[sdl]
fullscreen=false
output=surface
priority=higher,normal
[dosbox]
machine=vgaonly
[render]
frameskip=0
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


def fail(tool, message):
    print("%s: FAIL: %s" % (tool, message), file=sys.stderr)
    sys.exit(1)


def run_batch(tool, work, files, lines, cycles, timeout):
    if shutil.which("dosbox") is None:
        fail(tool, "dosbox is not installed: run scripts/install-deps")
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    for f in files:
        shutil.copy(f, os.path.join(drive, os.path.basename(f).upper()))
    with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
        f.write("\r\n".join(["@echo off"] + lines + ["exit"]) + "\r\n")
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONFIG.format(cycles=cycles, drive=drive))
    env = dict(os.environ, HOME=work, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("DISPLAY", None)
    log_path = os.path.join(work, "dosbox.log")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(["dosbox", "-conf", conf], env=env, cwd=work,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            fail(tool, "DOSBox did not finish within %d s (see %s)" % (timeout, log_path))
    return drive
