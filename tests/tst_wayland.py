#!/usr/bin/python3
"""The program on Wayland, natively: a headless weston of the test's own draws it with the CPU,
with no X server anywhere in reach, while the accessibility bus and the test sound server of
scripts/with-test-servers serve as on X.

Usage: tst_wayland.py PROGRAM
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (Started, press, program_environment, right_answer_heard,  # noqa: E402
                            script_arguments, waited)

PROGRAM = None
SOCKET = "gradola-test"
RED = b"\xff\x00\x00"  # the number line


class Weston:
    """A headless weston with a runtime folder and socket of its own. Its log holds every
    request of its clients (the "proto" scope), and its debug protocol lets
    weston-screenshooter take pictures of the output."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="gradola-wayland-")
        os.chmod(self.runtime, 0o700)
        self.log = os.path.join(self.runtime, "weston.log")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"):
            self.env.pop(name, None)
        self.process = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={SOCKET}", "--no-config",
             "--idle-time=0", "--width=1280", "--height=800", "--debug", "--logger-scopes=log,proto",
             f"--log={self.log}"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env["WAYLAND_DISPLAY"] = SOCKET
        waited("weston's socket", lambda: self.process.poll() is None
               and os.path.exists(os.path.join(self.runtime, SOCKET)) or self._gone())

    def _gone(self):
        if self.process.poll() is not None:
            raise AssertionError(f"weston ended with status {self.process.returncode}: {self.log_text()[-2000:]}")
        return False

    def log_text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def app_ids(self):
        """Every app_id a client has given its toplevel, in order."""
        return re.findall(r'xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', self.log_text())

    def red_pixels(self):
        """How many pure red pixels the output shows now."""
        shots = tempfile.mkdtemp(dir=self.runtime)
        try:
            subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env, check=True, capture_output=True,
                           timeout=30)
            (shot,) = os.listdir(shots)
            rgb = subprocess.run(["/usr/bin/convert", os.path.join(shots, shot), "-depth", "8", "rgb:-"],
                                 check=True, capture_output=True, timeout=30).stdout
            return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == RED)
        finally:
            shutil.rmtree(shots, ignore_errors=True)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Wayland(unittest.TestCase):
    def setUp(self):
        self.weston = Weston()
        self.addCleanup(self.weston.stop)

    def start(self, **env):
        """The program on weston, with `env` changing its environment."""
        program = Started([PROGRAM], program_environment(XDG_RUNTIME_DIR=self.weston.runtime,
                                                         WAYLAND_DISPLAY=SOCKET, **env))
        self.addCleanup(program.close)
        return program

    def test_window_right_answer_and_cue_without_a_warning(self):
        program = self.start(QT_QPA_PLATFORM="wayland", DISPLAY=None)
        app = program.accessible()
        # The window is drawn: the number line's red bar and arrowhead, about 15000 pixels.
        waited("at least 10000 red pixels of the number line on weston's output", self.weston.red_pixels,
               timeout=20, until=lambda count: count >= 10000)
        self.assertEqual(self.weston.app_ids(), ["it.gradola.Gradola"])

        cue, score, peak = right_answer_heard(app, os.path.dirname(PROGRAM))
        self.assertEqual(cue, "bene.wav", f"likeness {score:.2f}, peak level {peak:.0f}")
        self.assertGreater(score, 0.9)

        press(app, "Chiudi")
        status, errors = program.ended(), program.output("stderr")
        self.assertEqual((status, errors), (0, ""), errors)

    def test_full_screen_as_large_as_fits(self):
        """--fullscreen on Wayland: the window asks the compositor for the whole output, and the
        game is drawn as large as fits the 1280 x 800 output, 1280 / 737 times, from its first
        frame on."""
        start = lambda *arguments: Started(  # noqa: E731
            [PROGRAM, *arguments], program_environment(XDG_RUNTIME_DIR=self.weston.runtime, WAYLAND_DISPLAY=SOCKET,
                                                       QT_QPA_PLATFORM="wayland", DISPLAY=None))
        with start():
            plain = waited("at least 10000 red pixels of the number line at its designed size", self.weston.red_pixels,
                           timeout=20, until=lambda count: count >= 10000)
        waited("the designed window gone from the output", self.weston.red_pixels, until=lambda count: count == 0)
        area = (1280 / 737) ** 2
        earlier = len(self.weston.log_text())
        with start("--fullscreen") as program:
            waited(f"about {area:.2f} times {plain} red pixels of the number line, full screen",
                   self.weston.red_pixels, timeout=20,
                   until=lambda count: abs(count - area * plain) < 0.05 * area * plain)
            log = self.weston.log_text()[earlier:]
            self.assertIn("set_fullscreen", log, program.state())
            # Every size the program gave its window is the output's: it was never drawn at
            # another size first.
            sizes = set(re.findall(r"set_window_geometry\(0, 0, (\d+), (\d+)\)", log))
            self.assertEqual(sizes, {("1280", "800")}, program.state())

    def test_chosen_by_qt_beside_an_x_display_that_cannot_be_opened(self):
        """Qt puts a Wayland session before the X display, so one left in DISPLAY that nothing
        answers (its socket absent, and "unix:" allows no other way) stops nothing."""
        unreachable = "/tmp/.X11-unix/X65000"
        self.assertFalse(os.path.exists(unreachable), unreachable)
        program = self.start(DISPLAY="unix:65000")
        waited("the program's window on weston", lambda: self.weston.app_ids() or program.process.poll() is not None,
               timeout=20)
        self.assertEqual(self.weston.app_ids(), ["it.gradola.Gradola"], program.state())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
