#!/usr/bin/python3
"""How steady the 16-colour picture is from frame to frame against how much
the relief under it changes: for frames FIRST to FIRST + COUNT - 1, each
frame's .ans (bbs-intro-capture --first K --frames 1) read as the 80 x 25
screen it leaves, and the relief alone (--relief-only) as the mean colour of
each cell's 4 x 8 pixels. For each pair of frames after each other it counts
the cells whose picture changed (as they look: a space and a full block of
one colour are one cell), and of them those whose relief moved by less than
1 CIE76 (a shimmer), the cells whose relief moved by 1 CIE76 or more,
and the relief's mean move; it prints the means over the pairs, and those of
the cells that hold no written character.

Usage: tools/ansi/stability.py CAPTURE_TOOL FIRST COUNT
Needs Debian's python3-numpy and python3-pil."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
import numpy as np  # noqa: E402
from support import picture_error  # noqa: E402
from support.ans_screen import Screen  # noqa: E402


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().split("\n\n")[1])
    tool, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    looks, reliefs, written = [], [], []
    with tempfile.TemporaryDirectory(prefix="bbs-intro-stability-") as folder:
        ans, png = os.path.join(folder, "f.ans"), os.path.join(folder, "f.png")
        for frame in range(first, first + count):
            for args in ((ans,), ("--relief-only", png)):
                subprocess.run([tool, "--first", str(frame), "--frames", "1", *args], check=True, timeout=120)
            with open(ans, "rb") as f:
                data = f.read()
            screen = Screen().feed(data[:-129])  # the SAUCE record and the end-of-file mark before it
            looks.append(screen.looks())
            written.append(np.array(screen.written()))
            rgb = picture_error.rgb_of(png, (320, 200))
            reliefs.append(picture_error.lab(rgb.reshape(25, 8, 80, 4, 3).mean(axis=(1, 3))))
    changed, still, moved, move, relief_cells = [], [], [], [], []
    for k in range(1, count):
        free = ~(written[k] | written[k - 1])
        differ = np.array([[a != b for a, b in zip(r, s)] for r, s in zip(looks[k], looks[k - 1])])
        delta = np.sqrt(((reliefs[k] - reliefs[k - 1]) ** 2).sum(axis=-1))
        changed.append(differ[free].sum())
        still.append((differ & (delta < 1))[free].sum())
        moved.append((delta[free] >= 1).sum())
        move.append(delta[free].mean())
        relief_cells.append(free.sum())
    print("frames %d to %d, over the %.0f cells a frame that hold no written character:"
          % (first, first + count - 1, np.mean(relief_cells)))
    print("  picture cells changed a frame: %.1f, of them where the relief moved by less than 1 CIE76: %.1f"
          % (np.mean(changed), np.mean(still)))
    print("  cells whose relief moved by 1 CIE76 or more: %.1f" % np.mean(moved))
    print("  the relief's mean move a cell: %.2f CIE76" % np.mean(move))


if __name__ == "__main__":
    main()
