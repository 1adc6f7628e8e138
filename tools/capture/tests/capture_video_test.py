#!/usr/bin/env python3
"""bbs-intro-capture's video files, decoded by Debian's ffprobe and ffmpeg.

The .mkv must decode, frame for frame and pixel for pixel, into the raw
screens of the same frames in the colour table's colours; the .mp4 must come
close to them at the centre of every 5 x 6 block; the YUV4MPEG stream must
carry the mode's exact rate and pixel shape. Errors leave nothing behind.

Usage: capture_video_test.py BBS_INTRO_CAPTURE [TEST ...]
Exit status 77 (skipped) when ffmpeg or ffprobe are missing.
"""
import json
import math
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests"))
from support import headless, processes  # noqa: E402  (tests/support: what the tests share)

CAPTURE = None

RATE = "125875/1796"  # 25175000 / (800 x 449), reduced
FIRST, COUNT = 60, 10  # frames 60 to 69 take in the turn to page 2 at 64
W, H = 320, 200

# The .mp4 at the centre of each 5 x 6 block, against the screen: the lowest
# PSNR (dB) of a sampled frame, over all pixels and over the text's face and
# shadow (indices 255, 254) alone, and the largest mean error of one colour
# (levels of 255, over colours at 200 or more centres). Measured over 180
# frames of two runs: PSNR 38.7 to 48 dB, text 37.6 to 48 dB, mean error up
# to 2.7. Faults measured on the same frames: an enlargement with smoothing
# gives 31 to 33 dB and 27 dB on the text; full-range levels tagged limited
# 31 dB and a mean error of 16; the BT.601 matrix tagged BT.709 a mean error
# of 5.6; each frame against the next one's screen 30 dB.
MP4_MIN_PSNR = 36.0
MP4_MIN_TEXT_PSNR = 36.0
MP4_MAX_COLOUR_ERROR = 4.0


def palette():
    """The colour table, each entry as 3 bytes r, g, b."""
    return [bytes(rgb) for rgb in headless.palette()]


def run(*args, stdout=subprocess.PIPE, **kwargs):
    return subprocess.run(args, stdout=stdout, stderr=subprocess.PIPE, **kwargs)


def probe(source, *, stdin=None):
    """ffprobe's view of the first video stream, with its frames counted."""
    out = run("ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams",
              "-of", "json", source, input=stdin, check=True).stdout
    return json.loads(out)["streams"][0]


def decode(path, width, height):
    """Every frame of a video as rgb24 bytes."""
    data = run("ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-",
               check=True).stdout
    size = width * height * 3
    return [data[i:i + size] for i in range(0, len(data), size)]


def top_level_boxes(data):
    """The types of an MP4 file's top-level boxes, in order."""
    types, at = [], 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        if size == 1:
            size = int.from_bytes(data[at + 8:at + 16], "big")
        types.append(data[at + 4:at + 8])
        if size < 8:
            break
        at += size
    return types


def psnr(squared_error, samples):
    return math.inf if squared_error == 0 else 10 * math.log10(255 ** 2 * samples / squared_error)


def compare_centres(picture, screen):
    """A 1600 x 1200 rgb24 picture, sampled at the centre of each 5 x 6
    block, against a screen: PSNR over all, PSNR over the text, and the
    largest mean error of one colour in any component."""
    colours = palette()
    error = text_error = text_samples = 0
    sums = {}  # index -> [count, red, green, blue]
    for y in range(H):
        row = (6 * y + 3) * 1600
        for x in range(W):
            index = screen[W * y + x]
            at = 3 * (row + 5 * x + 2)
            got, want = picture[at:at + 3], colours[index]
            e = sum((a - b) ** 2 for a, b in zip(got, want))
            error += e
            if index >= 254:
                text_error += e
                text_samples += 3
            total = sums.setdefault(index, [0, 0, 0, 0])
            total[0] += 1
            for c in range(3):
                total[1 + c] += got[c] - want[c]
    worst = max(abs(t) / total[0] for total in sums.values() if total[0] >= 200 for t in total[1:])
    return psnr(error, 3 * W * H), psnr(text_error, text_samples), worst


class Video(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="intro-video-")
        cls.screens = headless.capture(CAPTURE, FIRST, COUNT)
        colours = palette()
        cls.pictures = [b"".join(colours[i] for i in screen) for screen in cls.screens]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def capture(self, *args, **kwargs):
        return run(CAPTURE, *args, **kwargs)

    def assertNothingLeft(self, folder):
        self.assertEqual(os.listdir(folder), [])

    def test_mkv_is_the_screens_exactly(self):
        out = self.path("master.mkv")
        done = self.capture("--first", str(FIRST), "--frames", str(COUNT), out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        try:
            stream = probe(out)
            self.assertEqual(stream["codec_name"], "ffv1")
            self.assertEqual((stream["width"], stream["height"]), (W, H))
            self.assertEqual(stream["sample_aspect_ratio"], "5:6")
            self.assertEqual(stream["display_aspect_ratio"], "4:3")
            self.assertEqual(stream["color_space"], "gbr", "RGB, with no colour subsampling")
            self.assertEqual(int(stream["nb_read_frames"]), COUNT)
            # Matroska keeps times in milliseconds and the frame duration in
            # whole nanoseconds: each frame must stand at its exact time
            # rounded to the millisecond, with no drift.
            times = run("ffprobe", "-v", "error", "-show_entries", "packet=pts", "-of", "csv=p=0", out,
                        check=True).stdout.split()
            self.assertEqual([int(t) for t in times], [round(n * 1796000 / 125875) for n in range(COUNT)])
            num, den = map(int, stream["avg_frame_rate"].split("/"))
            self.assertAlmostEqual(num / den, 125875 / 1796, delta=1e-5)

            frames = decode(out, W, H)
            self.assertEqual(len(frames), COUNT)
            for n, (got, want) in enumerate(zip(frames, self.pictures)):
                self.assertTrue(got == want, f"frame {FIRST + n} differs from its screen")
        finally:
            os.remove(out)

    def test_mp4_is_close_and_crisp(self):
        out = self.path("share.mp4")
        done = self.capture("--first", str(FIRST), "--frames", str(COUNT), out)
        self.assertEqual(done.returncode, 0, done.stderr)
        try:
            stream = probe(out)
            self.assertEqual((stream["codec_name"], stream["pix_fmt"]), ("h264", "yuv420p"))
            self.assertEqual((stream["profile"], stream["level"]), ("High", 51))
            self.assertEqual((stream["width"], stream["height"]), (1600, 1200))
            self.assertEqual((stream["r_frame_rate"], stream["avg_frame_rate"]), (RATE, RATE))
            self.assertEqual(int(stream["nb_read_frames"]), COUNT)
            self.assertEqual((stream["color_space"], stream["color_range"]), ("bt709", "tv"))
            with open(out, "rb") as f:
                order = top_level_boxes(f.read())
            self.assertLess(order.index(b"moov"), order.index(b"mdat"), "the index comes first (fast start)")

            frames = decode(out, 1600, 1200)
            self.assertEqual(len(frames), COUNT)
            for n in (0, 4, 9):  # page 1, the first of page 2, the last
                with self.subTest(frame=FIRST + n):
                    whole, text, colour = compare_centres(frames[n], self.screens[n])
                    self.assertGreater(whole, MP4_MIN_PSNR)
                    self.assertGreater(text, MP4_MIN_TEXT_PSNR)
                    self.assertLess(colour, MP4_MAX_COLOUR_ERROR)
        finally:
            os.remove(out)

    def test_mp4_scale(self):
        out = self.path("big.mp4")
        done = self.capture("--frames", "2", "--scale", "2", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        stream = probe(out)
        os.remove(out)
        self.assertEqual((stream["width"], stream["height"]), (3200, 2400))

    def test_y4m_through_a_pipe(self):
        # As a person pipes it: bbs-intro-capture ... - | ffprobe -i -
        tool = subprocess.Popen([CAPTURE, "--frames", "3", "-"], stdout=subprocess.PIPE)
        prober = run("ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", "-i", "-",
                     stdin=tool.stdout)
        tool.stdout.close()
        self.assertEqual(tool.wait(), 0)
        self.assertEqual(prober.returncode, 0, prober.stderr)
        stream = json.loads(prober.stdout)["streams"][0]
        self.assertEqual((stream["width"], stream["height"], stream["pix_fmt"]), (W, H, "yuv444p"))
        self.assertEqual((stream["r_frame_rate"], stream["sample_aspect_ratio"]), (RATE, "5:6"))
        self.assertEqual(int(stream["nb_read_frames"]), 3)

        # The same stream as a file, byte for byte; its header by the format.
        piped = self.capture("--frames", "3", "-").stdout
        out = self.path("frames.y4m")
        self.assertEqual(self.capture("--frames", "3", out).returncode, 0)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), piped)
        os.remove(out)
        header, _, rest = piped.partition(b"\n")
        fields = header.split()
        self.assertEqual(fields[0], b"YUV4MPEG2")
        for field in (b"W320", b"H200", b"F125875:1796", b"A5:6", b"C444", b"Ip"):
            self.assertIn(field, fields)
        self.assertEqual(len(rest), 3 * (len(b"FRAME\n") + 3 * W * H))

    def test_standard_output_on_a_terminal_is_refused(self):
        controller, terminal = pty.openpty()
        try:
            done = self.capture("--frames", "1", "-", stdout=terminal)
        finally:
            os.close(terminal)
            os.close(controller)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"standard output is a terminal", done.stderr)

    def test_missing_folder(self):
        for name in ("master.mkv", "share.mp4", "frames.y4m"):
            done = self.capture("--frames", "2", self.path("missing/" + name))
            self.assertEqual(done.returncode, 1, name)
            self.assertTrue(done.stderr.startswith(b"bbs-intro-capture: cannot write "), done.stderr)
            self.assertIn(b"No such file or directory", done.stderr)
            self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
        self.assertNothingLeft(self.dir)

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small tmpfs needs root")
    def test_full_disk(self):
        small = self.path("small")
        os.mkdir(small)
        mounted = run("mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", small)
        if mounted.returncode != 0:
            os.rmdir(small)
            self.skipTest("cannot mount a tmpfs: " + mounted.stderr.decode().strip())
        try:
            for name in ("master.mkv", "share.mp4", "frames.y4m"):
                done = self.capture("--frames", "40", os.path.join(small, name))
                self.assertEqual(done.returncode, 1, name)
                self.assertIn(b"No space left on device", done.stderr)
                self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                self.assertNothingLeft(small)
        finally:
            run("umount", small)
            os.rmdir(small)

    def test_interrupt_halfway(self):
        folder = self.path("cut")
        os.mkdir(folder)
        tool = subprocess.Popen([CAPTURE, "--loops", "1", os.path.join(folder, "share.mp4")],
                                stderr=subprocess.PIPE)
        try:
            # Wait until the encoder has written something, then interrupt.
            processes.until(lambda: any(os.path.getsize(os.path.join(folder, f)) > 0 for f in os.listdir(folder)),
                            30, 0.05)
            self.assertIsNone(tool.poll(), "finished before it could be interrupted")
            tool.send_signal(signal.SIGINT)
            _, err = tool.communicate(timeout=30)
        finally:
            processes.stop(tool)
        self.assertEqual(tool.returncode, 128 + signal.SIGINT)
        self.assertIn(b"interrupted", err)
        self.assertNothingLeft(folder)
        os.rmdir(folder)

    def test_an_interrupt_while_the_file_is_finished_leaves_nothing(self):
        # x264 gives out its last frames, and the index is moved to the front,
        # after the last frame is in: most of a second that a signal must
        # not miss. The progress line on a terminal says when that starts.
        folder = self.path("ending")
        os.mkdir(folder)
        controller, terminal = pty.openpty()
        tool = subprocess.Popen([CAPTURE, "--frames", "100", os.path.join(folder, "share.mp4")],
                                stdin=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        shown = b""
        try:
            while b"frame 100 of 100" not in shown:
                shown += os.read(controller, 4096)
            tool.send_signal(signal.SIGINT)
            tool.wait(timeout=30)
            while True:
                try:
                    more = os.read(controller, 4096)
                except OSError:  # the terminal's other side is closed
                    break
                if not more:
                    break
                shown += more
        finally:
            os.close(controller)
            if tool.poll() is None:
                tool.kill()
                tool.wait()
        self.assertEqual(tool.returncode, 128 + signal.SIGINT)
        self.assertIn(b"interrupted", shown)
        self.assertNothingLeft(folder)
        os.rmdir(folder)

    def test_a_closed_standard_output_is_one_line(self):
        # The reader takes a little, then goes away.
        tool = subprocess.Popen([CAPTURE, "--frames", "1920", "-"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        tool.stdout.read(1000)
        tool.stdout.close()
        err = tool.stderr.read()
        tool.stderr.close()
        self.assertEqual(tool.wait(timeout=60), 1)
        self.assertRegex(err, rb"\Abbs-intro-capture: standard output was closed [^\n]*\n\Z")
        # One closed before --help is written.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = self.capture("--help", stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stderr, rb"\Abbs-intro-capture: cannot write to standard output: [^\n]*\n\Z")
        self.assertNothingLeft(self.dir)


def main():
    global CAPTURE
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    CAPTURE = sys.argv.pop(1)
    processes.skip_unless_installed("ffmpeg", "ffprobe")
    processes.run_tests()


if __name__ == "__main__":
    main()
