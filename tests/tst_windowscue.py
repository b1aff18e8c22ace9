#!/usr/bin/python3
"""The cues of the Windows program as heard: a helper built for Windows (timedplaywave.exe) calls
PlayWave as a click does, through the system's wave output, under Wine, whose sound driver plays
on the private PulseAudio server of scripts/with-test-servers; the test records that server's
sink from outside.

Each cue is heard whole, sample for sample and in order, one after the other and nothing else;
its call lasts at least the cue's length and until the last of it has been heard, and holds the
window no longer than the cue's length and a second. On a busy machine Wine's driver runs dry
between its periods and breaks a cue up with silences, which stretch what is heard; when the
cores stay taken it plays far slower than real time, and the call then gives the cue up at its
bound: a cue heard in order until then, and no longer, is no fault of the program's.

Muted (--mute), each call still lasts its cue's length, and nothing is heard, with the sound
server there or with none at all.

Usage: tst_windowscue.py WINE_RUN TIMEDPLAYWAVE.exe
"""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (RATE, SinkRecording, TimedPlayWave, cue_heard, cue_samples,  # noqa: E402
                            kept_recording, script_arguments, stretches)

WINE_RUN = TIMEDPLAYWAVE = None
CUES = ("bene.wav", "male.wav", "riprova.wav")
BOUND_MS = 1000  # how much longer than its cue a call may hold the window
# The cue's clock starts once the file is read and the device asked for, tens of ms after the
# call on a busy machine.
SLACK_MS = 250
# The recording's clock against the helper's: a 5 ms part of the cue, and a block of parec's.
HEARD_SLACK_MS = 30


class WindowsCues(unittest.TestCase):
    def test_each_cue_is_heard_whole_before_the_call_returns(self):
        self.assertIn("PULSE_SERVER", os.environ, "run under scripts/with-test-servers")
        folder = os.path.dirname(TIMEDPLAYWAVE)
        cues = {name: cue_samples(os.path.join(folder, name)) for name in CUES}
        with tempfile.TemporaryDirectory() as scratch:
            player = TimedPlayWave(WINE_RUN, TIMEDPLAYWAVE, scratch)
            try:
                recording = SinkRecording()
                try:
                    calls = []
                    for name in CUES:
                        calls.append(player.play(name))
                        time.sleep(0.6)  # the pause between turns keeps the cues apart
                finally:
                    samples = recording.stop()
                self.assertTrue(player.quit(20), "the helper does not end")
            finally:
                player.close()

        heard_until = 0.0
        spans = []
        for name, call in zip(CUES, calls):
            with self.subTest(cue=name):
                self.assertIsNone(call.error, str(call))
                length_ms = len(cues[name]) * 1000 / RATE
                self.assertGreaterEqual(call.ms, length_ms, f"{call}: returned before the cue's length")
                self.assertLessEqual(call.ms, length_ms + BOUND_MS + SLACK_MS,
                                     f"{call}: held the window past its bound")
                try:
                    start, end, cut = cue_heard(samples, cues[name])
                except AssertionError as error:
                    self.fail(kept_recording(samples, f"{name}: {error}"))
                spans.append((start, end))
                if start <= heard_until:
                    self.fail(kept_recording(samples, f"{name} heard before the cue played ahead of it ended"))
                heard_until = end
                heard_ms = (end - start) * 1000
                # Given up at the bound, which the call's clock reached after it had started the
                # cue, and so after what was heard of it.
                if cut is not None and call.ms < length_ms + BOUND_MS - HEARD_SLACK_MS:
                    self.fail(kept_recording(samples, f"{name} stopped being heard at {cut:.3f} s of its "
                                        f"{length_ms / 1000:.3f} s; {call}"))
                # The call waited for the last of the cue to be heard: it had started the cue
                # before the first of it was heard.
                self.assertGreaterEqual(call.ms, heard_ms - HEARD_SLACK_MS,
                                        f"{call}: returned while the cue was heard for {heard_ms:.0f} ms")
        besides = [(a, b) for a, b in stretches(samples)
                   if not any(start - 0.02 <= a and b <= end + 0.02 for start, end in spans)]
        if besides:
            self.fail(kept_recording(samples, f"sound besides the cues, heard at {spans}: {besides}"))

    def test_muted_cues_keep_their_length_in_silence(self):
        folder = os.path.dirname(TIMEDPLAYWAVE)
        lengths = {name: len(cue_samples(os.path.join(folder, name))) * 1000 / RATE for name in CUES}
        cases = [
            ("the sound server there", {}),
            # Wine's sound driver would find no server, and the system no output device.
            ("no sound server at all", dict(PULSE_SERVER="unix:/nonexistent/gradola/none")),
        ]
        for case, env in cases:
            with self.subTest(case), tempfile.TemporaryDirectory() as scratch:
                player = TimedPlayWave(WINE_RUN, TIMEDPLAYWAVE, scratch, ["--mute"], **env)
                try:
                    recording = SinkRecording()
                    try:
                        calls = [player.play(name) for name in CUES]
                    finally:
                        samples = recording.stop()
                    self.assertTrue(player.quit(20), "the helper does not end")
                finally:
                    player.close()
                for name, call in zip(CUES, calls):
                    self.assertIsNone(call.error, str(call))
                    self.assertGreaterEqual(call.ms, lengths[name], f"{call}: shorter than the cue")
                    self.assertLessEqual(call.ms, lengths[name] + SLACK_MS, f"{call}: longer than the cue")
                heard = stretches(samples)
                if heard:
                    self.fail(kept_recording(samples, f"muted, yet heard: {heard}"))


if __name__ == "__main__":
    WINE_RUN, TIMEDPLAYWAVE = (os.path.abspath(a) for a in script_arguments(__doc__, 2))
    unittest.main(verbosity=2)
