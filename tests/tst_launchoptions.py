#!/usr/bin/python3
"""A teacher's launch options as a class meets them: the program started from outside, played
with clicks and keys sent through the X server in DISPLAY, read through the accessibility bus and
watched on the screen.
- --mute, on a machine with no sound server at all: a whole turn (a wrong start, then a right
  answer) runs in its usual rhythm, the happy face on screen for the cue's length and the pause,
  and no error box opens. The same turn without --mute opens one, so the machine is soundless.
- --no-quit: "Chiudi" is disabled; C and Alt+C leave the game open, before and during a turn;
  the window manager's close (WM_DELETE_WINDOW: Xvfb has no window manager to send it) still
  closes it, at once at rest, and at the turn's end during one.

Usage: tst_launchoptions.py PROGRAM
"""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import wave

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (Input, button_centre, Started, Watcher, close_as_a_window_manager, find,  # noqa: E402
                            program_environment, script_arguments, showing, text, waited, x_geometry,
                            x_windows_shown)

PROGRAM = None


def cue_seconds(name):
    """The length of a cue beside the program, in seconds."""
    with wave.open(os.path.join(os.path.dirname(PROGRAM), name)) as cue:
        return cue.getnframes() / cue.getframerate()


class Game:
    """The program started with `options`, its window found on the X server and on the
    accessibility bus."""

    def __init__(self, options, env):
        self.program = Started([PROGRAM, *options], env)
        self.window = self.program.x_window()
        self.app = self.program.accessible()
        self.origin = x_geometry(self.window)[:2]
        self.input = Input(self.origin)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)

    def text(self, name):
        return waited(f"the text of {name!r}", lambda: text(self.app, name), until=lambda _: True)

    def number(self, name):
        return int(waited(f"a number in {name!r}", lambda: text(self.app, name), until=str.isdigit))

    def click_number(self, n):
        self.input.click_at(*button_centre(n))

    def running(self):
        return self.program.process.poll() is None

    def wait_for_count(self, name, value):
        """Waits for the counter `name` to read `value`, the program running all along."""
        def read():
            if not self.running():
                raise AssertionError(f"the program ended: {self.program.state()}")
            return text(self.app, name)
        waited(f"{name!r} to read {value}", read, timeout=20, until=lambda read: read == value)

    @contextlib.contextmanager
    def watched(self):
        """A Watcher of the window's client area, sampling while the block runs."""
        watcher = Watcher(self.origin)
        watcher.start()
        watcher.started.wait(5)
        try:
            yield watcher
        finally:
            watcher.stop()

    def boxes(self):
        """How many windows besides the main one are on the screen."""
        return len(x_windows_shown(self.program.process.pid)) - 1

    def start_turn(self):
        """Clicks the start and waits for phase 2; returns the right arrival."""
        start = self.number("partenza")
        self.click_number(start)
        waited(f"the steps to show after the start {start}",
               lambda: showing(self.app, pyatspi.ROLE_TEXT, "passi"))
        steps = self.number("passi")
        backward = find(self.app, pyatspi.ROLE_RADIO_BUTTON, "INDIETRO").getState().contains(
            pyatspi.STATE_CHECKED)
        return start - steps if backward else start + steps

    def close(self):
        self.program.close()
        self.input.display.close()


class Mute(unittest.TestCase):
    def setUp(self):
        # No sound server anywhere the program could look: none named, none in its folders.
        self.nowhere = tempfile.mkdtemp(prefix="gradola-nosound-")
        self.env = program_environment(PULSE_SERVER="unix:" + os.path.join(self.nowhere, "none"),
                                       XDG_RUNTIME_DIR=self.nowhere, PULSE_RUNTIME_PATH=self.nowhere)
        probe = subprocess.run(["pactl", "info"], env=self.env, capture_output=True, text=True)
        self.assertNotEqual(probe.returncode, 0, f"a sound server answers: {probe.stdout}")

    def tearDown(self):
        shutil.rmtree(self.nowhere, ignore_errors=True)

    def assert_no_box(self, game, seconds, after):
        """Watches `seconds` long that no box opens."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(game.boxes(), 0, f"a box opened after {after}")
            time.sleep(0.05)

    def test_a_whole_turn_plays_without_a_sound_server(self):
        game = Game(["--mute"], self.env)
        try:
            start = game.number("partenza")
            game.click_number((start + 1) % 21)  # a wrong start: the try-again cue, in silence
            self.assert_no_box(game, cue_seconds("riprova.wav") + 1, "a wrong start")

            arrival = game.start_turn()
            with game.watched() as watcher:
                game.click_number(arrival)
                game.wait_for_count("risposte giuste", "1")
                happy = waited("the happy face on the screen", lambda: watcher.first("happy"))
                # The face stays for the cue's length and the pause, then the turn is over.
                gone = waited("the happy face to go", lambda: next(
                    (t for t, _, face, _ in list(watcher.samples) if t > happy and face is None), None))
            shown = gone - happy
            least = cue_seconds("bene.wav") + 1.0 - 0.05
            self.assertGreaterEqual(shown, least, f"the happy face was shown for {shown:.2f} s")
            self.assert_no_box(game, 0.5, "the right answer")
            self.assertEqual(game.text("risposte sbagliate"), "0")
            self.assertTrue(game.running(), game.program.state())
        finally:
            game.close()

    def test_without_mute_the_same_machine_shows_the_error_box(self):
        game = Game([], self.env)
        try:
            start = game.number("partenza")
            game.click_number((start + 1) % 21)
            waited("an error box after a wrong start", game.boxes, timeout=10, until=lambda n: n == 1)
        finally:
            game.close()


class NoQuit(unittest.TestCase):
    def setUp(self):
        self.game = Game(["--no-quit"], program_environment())

    def tearDown(self):
        self.game.close()

    def assert_open(self, after):
        time.sleep(0.5)  # time enough for a close that the keys might have asked for
        self.assertTrue(self.game.running(), f"closed after {after}: {self.game.program.state()}")

    def test_chiudi_is_disabled_and_c_and_alt_c_do_nothing(self):
        game = self.game
        chiudi = find(game.app, pyatspi.ROLE_PUSH_BUTTON, "Chiudi").getState()
        self.assertTrue(chiudi.contains(pyatspi.STATE_SHOWING))
        self.assertFalse(chiudi.contains(pyatspi.STATE_ENABLED), "Chiudi is enabled")
        game.input.key("c")
        game.input.key("c", "Alt_L")
        self.assert_open("C and Alt+C on the number 0")
        # The keys reach the window: Shift+Tab goes back to the highest number, whose text it
        # selects, and a 7 replaces it; Alt+C typed nothing there.
        game.input.key("Tab", "Shift_L")
        game.input.key("c", "Alt_L")
        game.input.key("7")
        waited("the highest number to read 7", lambda: text(game.app, "numero più alto"), timeout=5,
               until=lambda value: value == "7")
        self.assert_open("Alt+C in the highest number")

    def test_c_and_alt_c_during_a_turn_note_no_close(self):
        game = self.game
        arrival = game.start_turn()
        game.click_number(arrival)
        game.input.key("c")  # while the turn runs: the program has the click before the keys
        game.input.key("c", "Alt_L")
        game.wait_for_count("risposte giuste", "1")
        self.assert_open("C and Alt+C during the turn")

    def test_window_managers_close_still_closes(self):
        close_as_a_window_manager(self.game.window)
        self.assertEqual(self.game.program.ended(5), 0)

    def test_window_managers_close_during_a_turn_waits_for_its_end(self):
        game = self.game
        arrival = game.start_turn()
        with game.watched() as watcher:
            game.click_number(arrival)
            close_as_a_window_manager(game.window)
            self.assertEqual(game.program.ended(20), 0)
            ended = time.monotonic()
        # The window stayed on the screen to the turn's end: the happy face after the walk, then
        # its cue and the pause after a right answer.
        happy = watcher.first("happy")
        self.assertIsNotNone(happy, "the happy face never reached the screen")
        self.assertGreaterEqual(ended - happy, cue_seconds("bene.wav") + 1.0 - 0.05,
                                f"ended {ended - happy:.2f} s after the happy face showed")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
