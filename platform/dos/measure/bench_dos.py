#!/usr/bin/env python3
"""BBSBENCH.COM in DOSBox at several fixed cycle settings: a table of the
intro's frames per second and DOSBox cycles per frame.

DOSBox's normal core at "cycles=fixed N" executes about N instructions per
emulated millisecond, and BBSBENCH counts frames by the emulated BIOS clock,
so the figures depend on the program alone, not on how busy this machine is.
The runs go in parallel, each DOSBox without a window.
"""
import argparse
import concurrent.futures
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support.dosbox import run_batch  # noqa: E402  (tests/support: what the tests share)
from support.processes import fail, read_text  # noqa: E402

TOOL = "bench-dos"
LINE = re.compile(r"BBSBENCH: (\d+) frames in (\d+) ticks, ([\d.]+) frames/s")
TICK_HZ = 1193182 / 65536


def measure(com, cycles):
    with tempfile.TemporaryDirectory(prefix="bbsbench-") as work:
        drive = run_batch(TOOL, work, [com], ["BBSBENCH.COM > OUT.TXT"], "fixed %d" % cycles, 600)
        text = read_text(os.path.join(drive, "OUT.TXT"))
    m = LINE.search(text)
    if not m:
        fail(TOOL, "BBSBENCH.COM at %d cycles printed %r, not its line" % (cycles, text))
    frames, ticks = int(m.group(1)), int(m.group(2))
    seconds = ticks / TICK_HZ
    return cycles, frames, frames / seconds, cycles * 1000 * seconds / frames


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("com", help="BBSBENCH.COM")
    ap.add_argument("--cycles", default="3000,7800,26800,56000",
                    help="comma-separated fixed cycle settings (default: %(default)s)")
    args = ap.parse_args()
    settings = [int(c) for c in args.cycles.split(",")]
    with concurrent.futures.ThreadPoolExecutor(len(settings)) as pool:
        rows = list(pool.map(lambda c: measure(args.com, c), settings))
    print("| DOSBox cycles | frames | frames/s | cycles/frame |")
    print("| ---: | ---: | ---: | ---: |")
    for cycles, frames, fps, per_frame in rows:
        print("| %d | %d | %.2f | %.2f million |" % (cycles, frames, fps, per_frame / 1e6))


if __name__ == "__main__":
    main()
