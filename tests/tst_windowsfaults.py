#!/usr/bin/python3
"""Sound-server faults under the Windows program. A helper built for Windows (timedplaywave.exe)
calls PlayWave under Wine, whose sound driver turns the system's wave output into a stream on a
PulseAudio server. Each case starts a server of its own and names it to Wine in PULSE_SERVER:
Wine's driver is a Linux library inside the Wine process, so it reads the environment that Wine
is started with (a variable the Windows program sets for itself never reaches it). The server is
then missing, stopped (SIGSTOP) or killed: before the program starts, with the program connected
to it, or in the middle of a cue, once the cue's stream is on the server.

Whatever the fault, no call of PlayWave holds the window longer than its cue's length and a
second, timed by the helper from the call; the cue that meets the fault ends silently or raises
the device error that the error box shows; and once the server is back, cues play again without
a restart (but for a server missing when the program started: Wine then chose another driver).

Usage: tst_windowsfaults.py WINE_RUN TIMEDPLAYWAVE.exe
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import TimedPlayWave  # noqa: E402

WINE_RUN = TIMEDPLAYWAVE = None
BOUND_MS = 1000  # how much longer than its cue a call may hold the window
# The cue's clock starts once the file is read and the device asked for, before any fault here:
# tens of ms, up to 430 ms seen under Wine on a loaded machine (a bound of its own keeps it under
# a second). Slack for that, well short of the second that an unbounded call would add.
SLACK_MS = 500
AT_ONCE_MS = 300
NOT_ANSWERING = "Cannot open a sound device for '{}': the sound system does not answer"
NO_DEVICE = "Cannot open a sound device for '{}': there is no sound output device"


class SoundServer:
    """A PulseAudio server with a null sink, on a socket in a folder of its own; it can be
    stopped, continued, killed and started again on the same socket."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.socket = os.path.join(self.folder.name, "socket")
        self.address = "unix:" + self.socket
        self.process = None

    def pactl(self, *arguments):
        return subprocess.run(["pactl", "-s", self.address, *arguments], capture_output=True,
                              text=True, timeout=5)

    def start(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.folder.name,
                   PULSE_RUNTIME_PATH=self.folder.name)
        # As in tests/soundserver.h: no session bus, where servers of tests running side by
        # side would fight over one name, and no display through which one would be started.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
             "-L", "module-null-sink sink_name=private norewinds=1"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.process.poll() is None:
            if os.path.exists(self.socket) and self.pactl("info").returncode == 0:
                return
            time.sleep(0.02)
        raise AssertionError("the sound server did not start")

    def wait_for_playing(self, timeout=20):
        """Whether, within `timeout` seconds, a stream plays on the server: Wine's driver opens
        it paused (corked) with the device, and lets it play once the cue is written."""
        return self._wait_for(lambda: "Corked: no" in self.pactl("list", "sink-inputs").stdout,
                              timeout)

    def wait_for_no_stream(self, timeout=20):
        """Whether, within `timeout` seconds, no stream is left on the server."""
        def none():
            listed = self.pactl("list", "short", "sink-inputs")
            return listed.returncode == 0 and not listed.stdout.strip()
        return self._wait_for(none, timeout)

    @staticmethod
    def _wait_for(condition, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.01)
        return False

    def freeze(self):
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.kill()
        self.folder.cleanup()


def cue_ms(name):
    with wave.open(os.path.join(os.path.dirname(TIMEDPLAYWAVE), name)) as w:
        return w.getnframes() * 1000 / w.getframerate()


# (case, fault, when, the cue that meets the fault, the next cue, whether cues come back)
# An outcome is None for a cue that ends silently, or the device error's text. "when" is
# "before" (the program starts after the fault), "connected" (the program has played a cue on
# the server) or "during" (the fault comes in the middle of a cue).
CASES = [
    # Wine's driver finds no server, falls back to ALSA, which has no card here either, and the
    # wave output has no device for the whole run.
    ("no server", "none", "before", NO_DEVICE, NO_DEVICE, False),
    ("killed before the program starts", "kill", "before", NO_DEVICE, NO_DEVICE, False),
    # Wine's driver waits for the server that does not answer (30 s for each of its questions)
    # on a thread of the program's own, which the window waits for a second at most.
    ("frozen before the program starts", "freeze", "before", NOT_ANSWERING, NOT_ANSWERING, True),
    ("frozen, connected", "freeze", "connected", None, NOT_ANSWERING, True),
    ("frozen during a cue", "freeze", "during", None, NOT_ANSWERING, True),
    # A dead server makes the device fail to open: the cue is dropped, silently.
    ("killed, connected", "kill", "connected", None, None, True),
    ("killed during a cue", "kill", "during", None, None, True),
]


class WindowsSoundFaults(unittest.TestCase):
    def assertHeld(self, call):
        """The call held the window no longer than its cue's length and a second."""
        self.assertLessEqual(call.ms, cue_ms(call.name) + BOUND_MS + SLACK_MS, str(call))

    def assertOutcome(self, call, expected):
        self.assertEqual(call.error, expected and expected.format(call.name), str(call))

    def assertHeard(self, call):
        """The cue played: no error, and the call lasted the cue's length, no longer than its
        bound."""
        self.assertIsNone(call.error, str(call))
        self.assertGreaterEqual(call.ms, cue_ms(call.name), f"{call}: shorter than the cue")
        self.assertHeld(call)

    def test_no_fault_holds_the_window(self):
        for case, fault, when, met_outcome, next_outcome, comes_back in CASES:
            with self.subTest(case=case), tempfile.TemporaryDirectory() as scratch:
                server = SoundServer()
                try:
                    self.run_case(server, scratch, fault, when, met_outcome, next_outcome,
                                  comes_back)
                finally:
                    server.close()

    def run_case(self, server, scratch, fault, when, met_outcome, next_outcome, comes_back):
        def make_fault():
            if fault == "freeze":
                server.freeze()
            else:
                server.kill()

        if fault != "none":
            server.start()
        if when == "before" and fault != "none":
            make_fault()
        player = TimedPlayWave(WINE_RUN, TIMEDPLAYWAVE, scratch, PULSE_SERVER=server.address)
        calls = []
        try:
            if when != "before":
                first = player.play("riprova.wav")
                self.assertHeard(first)
                calls.append(first)
            if when == "during":
                player.send("bene.wav")
                self.assertTrue(server.wait_for_playing(),
                                "the cue never reached the server")
                make_fault()
                met = player.answer()
            else:
                if when == "connected":
                    # Between two cues: the last one's device is closed in the background.
                    self.assertTrue(server.wait_for_no_stream(),
                                    "the last cue's stream stays on the server")
                    make_fault()
                    time.sleep(0.2)  # the child clicks a moment later
                met = player.play("bene.wav")
            calls.append(met)
            self.assertHeld(met)
            self.assertOutcome(met, met_outcome)
            if when == "during":
                # The wave output waits for the cue to be heard, until its length and a second.
                self.assertGreaterEqual(met.ms, cue_ms(met.name), str(met))

            # While the fault lasts, the next cue is refused or dropped, and at once once the
            # device's calls have been seen not to answer.
            following = [player.play("riprova.wav") for _ in range(2)]
            calls += following
            for call in following:
                self.assertHeld(call)
                self.assertOutcome(call, next_outcome)
            self.assertLess(following[1].ms, AT_ONCE_MS, str(following[1]))

            if comes_back:
                if fault == "freeze":
                    server.resume()
                else:
                    server.start()
                # Back within moments, without a restart; no cue holds the window meanwhile.
                deadline = time.monotonic() + 20
                while True:
                    again = player.play("bene.wav")
                    calls.append(again)
                    self.assertHeld(again)
                    if again.error is None and again.ms >= cue_ms(again.name):
                        break  # played, and waited for
                    self.assertLess(time.monotonic(), deadline,
                                    "cues do not come back: " + ", ".join(map(str, calls)))
                    time.sleep(0.1)
                self.assertHeard(again)
            self.assertTrue(player.quit(10), "the program does not end")
        finally:
            player.close()
            print(f"{fault} {when}: " + "; ".join(map(str, calls)), file=sys.stderr)

    def test_program_ends_while_its_server_is_frozen(self):
        """Closing the program waits for no call that a frozen server holds."""
        with tempfile.TemporaryDirectory() as scratch:
            server = SoundServer()
            try:
                server.start()
                player = TimedPlayWave(WINE_RUN, TIMEDPLAYWAVE, scratch, PULSE_SERVER=server.address)
                try:
                    self.assertHeard(player.play("riprova.wav"))
                    player.send("bene.wav")
                    self.assertTrue(server.wait_for_playing(),
                                    "the cue never reached the server")
                    server.freeze()
                    self.assertHeld(player.answer())  # its device is being closed, for ever
                    started = time.monotonic()
                    self.assertTrue(player.quit(5), "the program does not end")
                    print(f"ended {(time.monotonic() - started) * 1000:.0f} ms after it was "
                          "told to", file=sys.stderr)
                finally:
                    player.close()
            finally:
                server.close()


if __name__ == "__main__":
    WINE_RUN, TIMEDPLAYWAVE = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
