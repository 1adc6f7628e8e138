"""How far a text picture is from the frame it shows, as an eye at a distance
sees both: the picture rendered as a code page 437 screen shows it (Debian's
ansilove: the VGA 8 x 16 font and palette, 640 x 400), the frame scaled to
the same 640 x 400, both blurred with a Gaussian of sigma 4 pixels, and the
mean CIE76 colour difference of the two in CIELAB (D65).

The other picture held against the frame is Debian's chafa at its best
settings for a 16/8-colour code page 437 screen, made code page 437 with
iconv. A picture that writes the page's lines as characters is measured
against the relief alone (the frame without its page) over the cells that
hold no written character (against_relief). Needs numpy and Pillow
(Debian's python3-numpy and python3-pil)."""
import os
import subprocess
import tempfile

import numpy as np
from PIL import Image

from support.ans_screen import Screen

WIDTH, HEIGHT = 640, 400
SIGMA = 4.0

CHAFA = ["chafa", "--format", "symbols", "--colors", "16/8", "--symbols", "space+solid+hhalf+vhalf+stipple",
         "--work", "9", "--size", "80x25", "--stretch", "--animate", "off"]


def _kernel(sigma):
    radius = int(np.ceil(3 * sigma))
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    k = np.exp(-x * x / (2 * sigma * sigma))
    return k / k.sum(), radius


def blur(rgb, sigma=SIGMA):
    """A Gaussian blur of an H x W x 3 float array, the edges mirrored."""
    k, r = _kernel(sigma)
    out = rgb
    for axis in (0, 1):
        pad = [(0, 0)] * 3
        pad[axis] = (r, r)
        padded = np.pad(out, pad, mode="symmetric")
        acc = np.zeros_like(out)
        n = out.shape[axis]
        for i, w in enumerate(k):
            acc += w * (padded[i:i + n] if axis == 0 else padded[:, i:i + n])
        out = acc
    return out


def lab(rgb):
    """sRGB values 0..255 (H x W x 3) in CIELAB with the D65 white."""
    c = rgb / 255.0
    lin = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124564, 0.3575761, 0.1804375],
                  [0.2126729, 0.7151522, 0.0721750],
                  [0.0193339, 0.1191920, 0.9503041]])
    xyz = lin @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], axis=-1)


def rgb_of(path, size=(WIDTH, HEIGHT)):
    """The picture at `path` as floats, scaled to `size` pixel for pixel
    (each of a 320 x 200 frame's pixels 2 x 2)."""
    with Image.open(path) as opened:
        image = opened.convert("RGB")
    if image.size != size:
        image = image.resize(size, Image.NEAREST)
    return np.asarray(image, dtype=np.float64)


def error(frame_png, picture_png):
    """The mean CIE76 difference of the blurred frame and picture."""
    a, b = lab(blur(rgb_of(frame_png))), lab(blur(rgb_of(picture_png)))
    return float(np.sqrt(((a - b) ** 2).sum(axis=-1)).mean())


def render(ans, png, ice=False):
    """ansilove's 640 x 400 rendering of the code page 437 file `ans`; with
    `ice`, in iCE colours (the blink bit a bright background)."""
    done = subprocess.run(["ansilove", *(["-i"] if ice else []), "-o", png, ans], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise RuntimeError("ansilove failed on %s: %s" % (ans, done.stderr.decode(errors="replace")))
    with Image.open(png) as image:
        size = image.size
    if size != (WIDTH, HEIGHT):
        raise RuntimeError("ansilove drew %s at %d x %d, not %d x %d" % (ans, *size, WIDTH, HEIGHT))


def cells_error(frame_png, picture_png, skipped):
    """The mean CIE76 difference of the blurred frame and picture over the
    cells of an 80 x 25 screen (8 x 16 pixels each) that `skipped` (25 rows
    of 80 booleans) leaves out; the skipped cells show the frame in both
    before the blur, so that they count for nothing."""
    frame, picture = rgb_of(frame_png), rgb_of(picture_png).copy()
    mask = np.kron(np.array(skipped, dtype=bool), np.ones((16, 8), dtype=bool))
    picture[mask] = frame[mask]
    a, b = lab(blur(frame)), lab(blur(picture))
    return float(np.sqrt(((a - b) ** 2).sum(axis=-1))[~mask].mean())


def chafa_ans(frame_png, ans):
    """chafa's picture of the frame as a code page 437 ANSI file: its rows
    end at the 80th column, where the screen wraps, so its line ends go."""
    text = subprocess.run([*CHAFA, frame_png], capture_output=True, check=True, timeout=60).stdout
    text = text.replace(b"\x1b[?25l", b"").replace(b"\x1b[?25h", b"").replace(b"\r", b"").replace(b"\n", b"")
    cp437 = subprocess.run(["iconv", "-f", "UTF-8", "-t", "CP437"], input=text, capture_output=True,
                           check=True, timeout=60).stdout
    with open(ans, "wb") as f:
        f.write(cp437 + b"\x1b[0m")


def chafa_error(frame_png, folder):
    ans = os.path.join(folder, "chafa.ans")
    png = os.path.join(folder, "chafa.png")
    chafa_ans(frame_png, ans)
    render(ans, png)
    return error(frame_png, png)


def ans_error(frame_png, ans, folder):
    png = os.path.join(folder, os.path.basename(ans) + ".png")
    render(ans, png)
    return error(frame_png, png)


def against_relief(capture, folder, frame, ice=False):
    """Frame `frame`'s .ans from the capture tool (in iCE colours with
    `ice`) and chafa's picture of its relief, each against the relief over
    the cells of the .ans that hold no written character. Returns the
    files' paths (relief, ans, ours, chafa: PNG but the .ans) and the two
    errors (ours_error, chafa_error)."""
    name = os.path.join(folder, "%d%s" % (frame, "-ice" if ice else ""))
    paths = {"relief": name + "-relief.png", "ans": name + ".ans", "ours": name + ".ans.png",
             "chafa": name + "-chafa.png"}
    for args in (["--relief-only", paths["relief"]], [*(["--ice"] if ice else []), paths["ans"]]):
        subprocess.run([capture, "--first", str(frame), "--frames", "1", *args], check=True, capture_output=True,
                       timeout=120)
    with open(paths["ans"], "rb") as f:
        data = f.read()
    written = Screen(ice).feed(data[:-129]).written()
    render(paths["ans"], paths["ours"], ice)
    chafa_ans(paths["relief"], name + "-chafa.ans")
    render(name + "-chafa.ans", paths["chafa"])
    return {**paths, "written": written, "ours_error": cells_error(paths["relief"], paths["ours"], written),
            "chafa_error": cells_error(paths["relief"], paths["chafa"], written)}
