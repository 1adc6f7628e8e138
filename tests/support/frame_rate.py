"""The rate at which a program on a display shows the intro's frames, read
from screenshots: for a unittest.TestCase that is also a
headless.FrameMatching and has self.display (an xvfb.Display)."""
import time

from .headless import LAP

# The refresh of the PC's 320 x 200 mode: 25.175 MHz / (800 x 449).
MODE_RATE = 25175000 / (800 * 449)


class FrameRate:
    def frames_over_time(self, seconds, every=0.3):
        """(time, frame, doubt) from screenshots taken for `seconds`, one at
        least: the middle of the time a screenshot took, and half that time,
        since the frame it holds was shown somewhere within it."""
        shots = []
        end = time.monotonic() + seconds
        while not shots or time.monotonic() < end:
            if shots:
                time.sleep(every)
            before = time.monotonic()
            shot = self.display.screenshot()
            after = time.monotonic()
            shots.append(((before + after) / 2, (after - before) / 2, shot))
        return [(t, self.assert_shows_a_frame(*shot), doubt) for t, doubt, shot in shots]

    @staticmethod
    def unwrap(frames):
        """(time, frame, doubt) to (time, frames advanced since the first,
        doubt). A screen tells only its frame's place in the lights' lap of
        120 frames; shots 0.3 s apart, about 21 frames, count the laps between
        them."""
        out = [(frames[0][0], 0, frames[0][2])]
        for (_, a, _), (t, b, doubt) in zip(frames, frames[1:]):
            out.append((t, out[-1][1] + (b - a) % LAP, doubt))
        return out

    def assert_rate(self, counted, rate):
        """The frame shown after the measured interval is within 3 frames of
        `rate` frames a second from the first. A busy machine may stall the
        intro for a while, and after a stall the clock rightly carries on
        rather than catching up: a span between two shots that falls more
        than 4 frames short is taken for a stall and left out, at most two of
        them. A span that runs ahead is never left out. A screenshot's time is
        known only to within its doubt (half the time it took, longer on a
        loaded machine): the frames of the doubt at both ends of each run of
        kept spans widen the 3 frames (inside a run they cancel)."""
        spans = []
        for (ta, a, da), (tb, b, db) in zip(counted, counted[1:]):
            spans.append((tb - ta, b - a, da, db))
        keep = [n >= rate * (dt - da - db) - 4 for dt, n, da, db in spans]
        stalls = keep.count(False)
        self.assertLessEqual(stalls, 2, "more than two stalls: %s" % counted)
        kept = [span for span, k in zip(spans, keep) if k]
        seconds = sum(dt for dt, _, _, _ in kept)
        advanced = sum(n for _, n, _, _ in kept)
        expected = rate * seconds
        doubt = 0.0
        for i, (span, k) in enumerate(zip(spans, keep)):
            if k and (i == 0 or not keep[i - 1]):
                doubt += span[2]  # a run of kept spans starts
            if k and (i + 1 == len(spans) or not keep[i + 1]):
                doubt += span[3]  # and ends
        self.assertLessEqual(abs(advanced - expected), 3 + rate * doubt,
                             "%d frames in %.2f s, %.1f expected at %.3f a second (%d stalls left out): %s"
                             % (advanced, seconds, expected, rate, stalls, counted))
