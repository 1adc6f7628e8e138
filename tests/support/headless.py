"""The intro's colour table and the screens that bbs-intro-capture makes of
it, and the check that a screenshot shows one of them, scaled to 4:3."""
import os
import subprocess
import tempfile

# The screen repeats after 1920 frames: the lights take 120 frames per lap and
# the pages 128 frames per pair, so frames 1..1920 hold every screen there is.
PERIOD = 1920
LAP = 120
WIDTH, HEIGHT = 320, 200
SCREEN = WIDTH * HEIGHT


def palette():
    """The intro's colour table as 8-bit (r, g, b): 6-bit levels 4a, 4a, 4b
    for entry 16a + b, then the text's shadow (16, 16, 16) and its face
    (63, 63, 63), each level scaled by 255 / 63 and rounded."""
    def scale(v):
        return (v * 255 + 31) // 63
    table = [(4 * (e >> 4), 4 * (e >> 4), 4 * (e & 15)) for e in range(256)]
    table[254] = (16, 16, 16)
    table[255] = (63, 63, 63)
    return [tuple(scale(c) for c in rgb) for rgb in table]


def colour_entries():
    """Each colour of the table to the lowest entry that has it."""
    entries = {}
    for entry, rgb in enumerate(palette()):
        entries.setdefault(rgb, entry)
    return entries


def canonical():
    """A bytes.translate table that takes each entry to the lowest entry of
    the same colour (the text's shadow, 254, looks like 68): screens so
    translated compare as a display shows them."""
    entries = colour_entries()
    return bytes(entries[rgb] for rgb in palette())


def capture(tool, first=1, count=PERIOD):
    """Frames first .. first + count - 1 of the headless host, as bytes of
    palette entries, one SCREEN each; tool is bbs-intro-capture."""
    with tempfile.TemporaryDirectory(prefix="bbs-intro-screens-") as folder:
        raw = os.path.join(folder, "screens.raw")
        subprocess.run([tool, "--first", str(first), "--frames", str(count), raw], check=True, timeout=300)
        with open(raw, "rb") as f:
            data = f.read()
    if len(data) != count * SCREEN:
        raise RuntimeError("%s wrote %d bytes for %d frames" % (tool, len(data), count))
    return [data[i:i + SCREEN] for i in range(0, len(data), SCREEN)]


def picture_rect(width, height):
    """(x, y, w, h): the 4:3 picture centred in width x height."""
    if width * 3 >= height * 4:
        w, h = round(height * 4 / 3), height
    else:
        w, h = width, round(width * 3 / 4)
    return (width - w) // 2, (height - h) // 2, w, h


class FrameMatching:
    """For a unittest.TestCase whose self.screens holds capture()'s screens
    of one PERIOD."""

    def assert_shows_a_frame(self, width, height, rgb, origin=(0, 0)):
        """The 4:3 scaling of one headless screen, between black bars, at
        origin in a screenshot of width x height (rgb(x, y) its pixels).
        Returns the number of the frame it shows."""
        colours = palette()
        x0, y0, w, h = picture_rect(width, height)
        samples = [(sx, sy) for sy in range(1, HEIGHT - 1, 4) for sx in range(0, WIDTH, 4)]
        seen = [rgb(origin[0] + x0 + int((sx + 0.5) * w / WIDTH), origin[1] + y0 + int((sy + 0.5) * h / HEIGHT))
                for sx, sy in samples]

        def matches(frame, subset):
            screen = self.screens[frame]
            hits = 0
            for i in subset:
                sx, sy = samples[i]
                want = colours[screen[sy * WIDTH + sx]]
                if all(abs(a - b) <= 2 for a, b in zip(seen[i], want)):
                    hits += 1
            return hits

        probe = range(0, len(samples), 23)
        ranked = sorted(range(len(self.screens)), key=lambda f: -matches(f, probe))[:5]
        best = max(ranked, key=lambda f: matches(f, range(len(samples))))
        share = matches(best, range(len(samples))) / len(samples)
        self.assertGreater(share, 0.99, "best match is frame %d with %.1f%% of samples" % (best + 1, 100 * share))
        # Black bars around the picture, and black screen rows 0 and 199.
        bars = [(x, y) for y in range(0, height, 37) for x in list(range(0, x0)) + list(range(x0 + w, width))]
        bars += [(x, y) for x in range(0, width, 41) for y in list(range(0, y0)) + list(range(y0 + h, height))]
        bars += [(x0 + int((sx + 0.5) * w / WIDTH), y0 + int((sy + 0.5) * h / HEIGHT))
                 for sx in range(0, WIDTH, 13) for sy in (0, HEIGHT - 1)]
        for x, y in bars:
            self.assertEqual(rgb(origin[0] + x, origin[1] + y), (0, 0, 0), (x, y))
        return best + 1
