#!/usr/bin/python3
"""Measures the 16-colour code page 437 picture of chosen frames against the
frame and against Debian's chafa (tests/support/picture_error.py), and
writes a picture of each: the frame, the door's picture and chafa's side by
side as an 80 x 25 code page 437 screen shows them.

Usage: tools/ansi/compare.py CAPTURE_TOOL OUT_FOLDER FRAME...
Needs ansilove, chafa, iconv, and Debian's python3-numpy and python3-pil."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import picture_error  # noqa: E402
from PIL import Image  # noqa: E402


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().split("\n\n")[1])
    tool, folder, frames = sys.argv[1], sys.argv[2], [int(f) for f in sys.argv[3:]]
    os.makedirs(folder, exist_ok=True)
    for frame in frames:
        png, ans = (os.path.join(folder, "frame-%04d.%s" % (frame, ext)) for ext in ("png", "ans"))
        for out in (png, ans):
            subprocess.run([tool, "--first", str(frame), "--frames", "1", out], check=True, timeout=120)
        ours = picture_error.ans_error(png, ans, folder)
        theirs = picture_error.chafa_error(png, folder)
        print("frame %d: %.2f, chafa %.2f (mean CIE76 after a blur of sigma %g px)"
              % (frame, ours, theirs, picture_error.SIGMA))
        side = Image.new("RGB", (3 * picture_error.WIDTH, picture_error.HEIGHT))
        for k, path in enumerate((png, ans + ".png", os.path.join(folder, "chafa.png"))):
            side.paste(Image.open(path).convert("RGB").resize((picture_error.WIDTH, picture_error.HEIGHT),
                                                              Image.NEAREST), (k * picture_error.WIDTH, 0))
        side.save(os.path.join(folder, "text-16-frame-%04d.png" % frame))


if __name__ == "__main__":
    main()
