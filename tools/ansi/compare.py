#!/usr/bin/python3
"""Measures the 16-colour code page 437 picture of chosen frames against the
relief (the frame without its page) over the cells that hold no written
character, beside Debian's chafa's picture of that relief
(tests/support/picture_error.py), in the 8 backgrounds and in iCE colours,
and writes a picture of each: the relief, chafa's picture of it, the door's
picture and the same in iCE colours, as an 80 x 25 code page 437 screen
shows them.

Usage: tools/ansi/compare.py CAPTURE_TOOL OUT_FOLDER FRAME...
Needs ansilove, chafa, iconv, and Debian's python3-numpy and python3-pil."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import picture_error  # noqa: E402
from PIL import Image  # noqa: E402


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().split("\n\n")[1])
    tool, folder, frames = sys.argv[1], sys.argv[2], [int(f) for f in sys.argv[3:]]
    os.makedirs(folder, exist_ok=True)
    w, h = picture_error.WIDTH, picture_error.HEIGHT
    for frame in frames:
        plain = picture_error.against_relief(tool, folder, frame)
        ice = picture_error.against_relief(tool, folder, frame, ice=True)
        print("frame %d, the relief: %.2f, in iCE colours %.2f, chafa %.2f (mean CIE76 after a blur of sigma %g px)"
              % (frame, plain["ours_error"], ice["ours_error"], plain["chafa_error"], picture_error.SIGMA))
        # The relief and chafa's picture of it above, the door's pictures below.
        side = Image.new("RGB", (2 * w, 2 * h))
        for k, path in enumerate((plain["relief"], plain["chafa"], plain["ours"], ice["ours"])):
            with Image.open(path) as image:
                side.paste(image.convert("RGB").resize((w, h), Image.NEAREST), (k % 2 * w, k // 2 * h))
        side.save(os.path.join(folder, "text-16-frame-%04d.png" % frame))


if __name__ == "__main__":
    main()
