#!/usr/bin/python3
"""The cues of the Windows program as heard: a helper built for Windows plays each cue exactly as
PlayWave does, through the system's wave output, under Wine, whose sound driver plays on the
private PulseAudio server of scripts/with-test-servers; the test records that server's sink from
outside. Each cue is heard whole and begins as the cue begins, and its call returns only once
the cue's length has passed, promptly after its end.

Usage: tst_windowscue.py WINE_RUN PLAYCUE.exe
"""
import array
import math
import os
import subprocess
import sys
import tempfile
import time
import unittest
import wave

WINE_RUN = PLAYCUE = None
RATE = 44100
SILENCE = 16  # of 32767: the cues fade in from and out to zero
CUES = ("bene.wav", "male.wav", "riprova.wav")


def read_cue(path):
    with wave.open(path) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, RATE), path
        return array.array("h", w.readframes(w.getnframes()))


def sounding_runs(samples, gap):
    """The stretches that sound, as (first, end) sample indices; silences shorter than `gap`
    samples (the pauses inside a spoken cue) do not part them."""
    runs = []
    for i, sample in enumerate(samples):
        if abs(sample) < SILENCE:
            continue
        if runs and i - runs[-1][1] < gap:
            runs[-1][1] = i + 1
        else:
            runs.append([i, i + 1])
    return [tuple(run) for run in runs]


def similarity(a, a_start, b, b_start, count):
    """How alike two stretches are, from -1 to 1, at the best of small shifts of `b`."""
    best = -1.0
    for shift in range(-64, 65, 2):
        ab = aa = bb = 0.0
        for i in range(0, count, 2):
            x = a[a_start + i] if a_start + i < len(a) else 0
            j = b_start + shift + i
            y = b[j] if 0 <= j < len(b) else 0
            ab += x * y
            aa += x * x
            bb += y * y
        if aa > 0 and bb > 0:
            best = max(best, ab / math.sqrt(aa * bb))
    return best


class WindowsCues(unittest.TestCase):
    def test_each_cue_is_heard_whole_before_the_call_returns(self):
        self.assertIn("PULSE_SERVER", os.environ, "run under scripts/with-test-servers")
        folder = os.path.dirname(PLAYCUE)
        cues = {name: read_cue(os.path.join(folder, name)) for name in CUES}
        with tempfile.TemporaryDirectory() as scratch:
            raw = os.path.join(scratch, "heard.raw")
            with open(raw, "wb") as out:
                parec = subprocess.Popen(
                    ["parec", "-d", "gradola.monitor", "--latency-msec=10", "--raw",
                     "--format=s16le", "--channels=1", f"--rate={RATE}"], stdout=out)
            try:
                deadline = time.monotonic() + 5
                while os.path.getsize(raw) == 0 and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertGreater(os.path.getsize(raw), 0, "the sink cannot be recorded")
                played = subprocess.run([WINE_RUN, PLAYCUE, *CUES], capture_output=True,
                                        text=True, timeout=300)
                time.sleep(0.3)
            finally:
                parec.terminate()
                parec.wait(5)
            with open(raw, "rb") as f:
                heard = array.array("h", f.read())

        self.assertEqual(played.returncode, 0, played.stdout + played.stderr)
        took = dict(line.split() for line in played.stdout.splitlines())
        runs = sounding_runs(heard, gap=RATE // 4)
        self.assertEqual(len(runs), len(CUES), f"sounding stretches heard: {runs}")
        for name, (start, end) in zip(CUES, runs):
            with self.subTest(cue=name):
                cue = cues[name]
                length_ms = len(cue) * 1000 / RATE
                (cue_start, cue_end), = sounding_runs(cue, gap=len(cue))
                self.assertGreaterEqual(float(took[name]), length_ms,
                                        f"returned before the cue's {length_ms:.0f} ms")
                # Wine's driver adds its latency to the start, not to the call's wait.
                self.assertLessEqual(float(took[name]), length_ms + 250)
                heard_ms = (end - start) * 1000 / RATE
                cue_ms = (cue_end - cue_start) * 1000 / RATE
                # Whole: nothing cut off. On a busy machine Wine's driver may leave a short gap
                # in the middle (25 ms was seen), which stretches what is heard, never shortens it.
                self.assertTrue(cue_ms - 20 <= heard_ms <= cue_ms + 100,
                                f"sounded for {heard_ms:.1f} ms, the cue for {cue_ms:.1f} ms")
                self.assertGreater(similarity(cue, cue_start, heard, start, RATE // 10), 0.9,
                                   "does not begin as the cue does")


if __name__ == "__main__":
    WINE_RUN, PLAYCUE = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
