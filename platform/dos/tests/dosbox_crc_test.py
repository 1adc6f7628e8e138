#!/usr/bin/env python3
"""The DOS build draws the intro's frames exactly: BBSCHECK.COM runs frames
1 to 240 in DOSBox (normal core, no window) and writes the ROM font it was
given and the CRC-32 of each frame; dos-frame-crcs builds the same frames on
the host from that font and compares all 240.

  dosbox_crc_test.py --com BBSCHECK.COM --crcs dos-frame-crcs --out DIR

FRAMES.CRC stays in DIR.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support.dosbox import run_batch  # noqa: E402  (tests/support: what the tests share)
from support.processes import fail, read_text  # noqa: E402

TOOL = "dosbox_crc_test"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--com", required=True)
    ap.add_argument("--crcs", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="bbscheck-") as work:
        drive = run_batch(TOOL, work, [args.com], ["BBSCHECK.COM > OUT.TXT"], "max", 240)
        said = read_text(os.path.join(drive, "OUT.TXT"))
        crcs = os.path.join(drive, "FRAMES.CRC")
        if not os.path.exists(crcs):
            fail(TOOL, "BBSCHECK.COM wrote no FRAMES.CRC; it said %r" % said)
        shutil.copy(crcs, args.out)
    check = subprocess.run([args.crcs, os.path.join(args.out, "FRAMES.CRC")])
    if check.returncode != 0:
        fail(TOOL, "the DOS frames differ from the host's (dos-frame-crcs ended with %d)" % check.returncode)
    print("%s: passed" % TOOL)


if __name__ == "__main__":
    main()
