#!/usr/bin/python3
"""Whole turns at real time, played with the mouse on the X server in DISPLAY with the sound
server in PULSE_SERVER, and watched from another X client: what reaches the screen, and when.

Usage: tst_endtoend.py PROGRAM
"""
import os
import subprocess
import sys
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (Input, SinkRecording, button_centre, Started, Watcher, find,  # noqa: E402
                            program_environment, script_arguments, showing, stretches, text, waited,
                            x_geometry)

PROGRAM = None


class Game:
    def __init__(self):
        self.program = Started([PROGRAM], program_environment())
        self.window = self.program.x_window()
        self.app = self.program.accessible()
        self.origin = x_geometry(self.window)[:2]
        self.input = Input(self.origin)

    def text(self, name):
        return waited(f"the text of {name!r}", lambda: text(self.app, name), until=lambda _: True)

    def showing(self, name):
        """Whether the text control is on screen; an error while the program does not answer."""
        return showing(self.app, pyatspi.ROLE_TEXT, name)

    def checked(self, name):
        """Whether the mode button is checked; an error while the program does not answer."""
        return find(self.app, pyatspi.ROLE_RADIO_BUTTON, name).getState().contains(pyatspi.STATE_CHECKED)

    def ended(self):
        return self.program.process.poll() is not None

    def click_at(self, x, y):
        self.input.click_at(x, y)

    def click_number(self, n):
        self.click_at(*button_centre(n))

    def click_mode(self, backward):
        self.click_at(512 + 16 + 8, 64 + (48 if backward else 24) + 8)

    def click_reset(self):
        self.click_at(624 + 8 + 48, 16 + 88 + 12)  # "Azzera"

    def click_close(self):
        self.click_at(672 + 32, 312 + 16)  # "Chiudi"

    def exercise(self, at_least):
        """Redraws by switching the mode until the steps are at least `at_least`; returns
        (start, signed steps)."""
        backward = False
        while int(self.text("passi")) < at_least:
            backward = not backward
            self.click_mode(backward)
            # Once the bus says the button is checked, its handler has drawn the exercise.
            waited("the mode to change", lambda: self.checked("INDIETRO" if backward else "AVANTI"))
        steps = int(self.text("passi"))
        return int(self.text("partenza")), -steps if backward else steps


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.program.close()

    def play_start(self, start):
        self.game.click_number(start)
        waited("phase 2 to begin", lambda: self.game.showing("passi"), timeout=3)

    def watch_answer(self, number, until, what, during_walk=None):
        """Clicks the arrival `number` while a watcher samples the screen, runs `during_walk`
        once the turtle has moved, and waits for `until`. Returns the watcher and the click's
        time."""
        watcher = Watcher(self.game.origin)
        watcher.start()
        watcher.started.wait(5)
        clicked = time.monotonic()
        self.game.click_number(number)
        try:
            if during_walk:
                waited("the turtle's first hop", lambda: len(watcher.hops()) >= 2, timeout=3)
                during_walk(watcher)
            waited(what, until, timeout=15)
        finally:
            watcher.stop()
        return watcher, clicked

    def test_right_then_wrong_answer_as_seen_on_screen(self):
        game = self.game
        start, steps = game.exercise(at_least=2)
        self.play_start(start)
        watcher, clicked = self.watch_answer(start + steps, lambda: text(game.app, "risposte giuste") == "1",
                                             "the right answer to be counted")

        hops = watcher.hops()
        direction = 1 if steps > 0 else -1
        self.assertEqual([n for _, n in hops], list(range(start, start + steps + direction, direction)))
        # The turtle already stands on the start: its first move shows after the start's wait and
        # its own, then one move every 250 ms.
        self.assertTrue(0.4 <= hops[1][0] - clicked <= 0.65, hops[1][0] - clicked)
        intervals = [round((b - a) * 1000) for (a, _), (b, _) in zip(hops[1:], hops[2:])]
        self.assertTrue(all(200 <= ms <= 330 for ms in intervals), intervals)
        happy = watcher.first("happy")
        self.assertIsNotNone(happy, "the happy face never reached the screen")
        self.assertGreaterEqual(happy, hops[-1][0])
        self.assertIsNone(watcher.first("sad"))
        self.assertEqual(game.text("risposte sbagliate"), "0")

        # A wrong answer: the sad face is on the screen while its cue plays; the turtle stays.
        self.play_start(int(game.text("partenza")))
        start, steps = int(game.text("partenza")), int(game.text("passi"))
        wrong = next(n for n in range(21) if n not in (start + steps, start - steps))
        watcher, _ = self.watch_answer(wrong, lambda: text(game.app, "risposte sbagliate") == "1",
                                       "the wrong answer to be counted")
        self.assertIsNotNone(watcher.first("sad"), "the sad face never reached the screen")
        self.assertEqual({n for _, n in watcher.hops()}, {start})
        self.assertEqual(game.text("risposte giuste"), "1")

    def test_input_during_a_turn_is_dropped(self):
        """Clicks on every number during the walk, and clicks, a mode change, "Azzera" and Esc
        while the cue plays: none of it reaches the next exercise."""
        game = self.game
        start, steps = game.exercise(at_least=3)
        backward = steps < 0
        self.play_start(start)
        recording = SinkRecording()
        try:
            def flood(watcher):
                for n in range(21):
                    game.click_number(n)
                waited("the happy face", lambda: watcher.first("happy"), timeout=10)
                for n in range(21):
                    game.click_number(n)
                game.click_mode(not backward)
                game.click_reset()
                game.input.key("Escape")

            self.watch_answer(start + steps, lambda: text(game.app, "risposte giuste") == "1",
                              "the right answer to be counted", during_walk=flood)
            time.sleep(1.5)  # long enough for a cue that input left waiting to be heard

            self.assertEqual(game.text("risposte giuste"), "1")
            self.assertEqual(game.text("risposte sbagliate"), "0")
            self.assertTrue(waited("the mode", lambda: game.checked("INDIETRO" if backward else "AVANTI"),
                                   until=lambda _: True), "the mode changed")
            self.assertFalse(waited("the phase", lambda: game.showing("passi"), until=lambda _: True),
                             "not in phase 1")
        finally:
            sounds = stretches(recording.stop())
        self.assertEqual(len(sounds), 1, f"the turn's own cue and nothing else: {sounds}")

        # The next exercise answers a fresh click at once.
        game.click_number(int(game.text("partenza")))
        waited("phase 2 after a fresh click", lambda: game.showing("passi"), timeout=1)

    def close_during_the_walk(self, close):
        """A close request made during the walk leaves the turn to run to its end: the walk,
        the cue and its point, the pause. Then the program ends."""
        game = self.game
        start, steps = game.exercise(at_least=3)
        self.play_start(start)
        subprocess.run(["xdotool", "windowfocus", "--sync", game.window], check=True)
        recording = SinkRecording()
        try:
            watcher, _ = self.watch_answer(start + steps, game.ended, "the program to end",
                                           during_walk=lambda _: close())
            ended = time.monotonic()
        finally:
            sounds = stretches(recording.stop())
        self.assertEqual(game.program.ended(), 0)

        self.assertEqual(len(watcher.hops()), abs(steps) + 1)  # the walk went on to its end
        happy = watcher.first("happy")
        self.assertIsNotNone(happy)
        self.assertGreater(ended - happy, 1.0)  # after the cue and the pause
        self.assertEqual(len(sounds), 1, f"the turn's cue, heard: {sounds}")

    def test_chiudi_clicked_during_the_walk_waits_for_the_end_of_the_turn(self):
        self.close_during_the_walk(self.game.click_close)

    def test_c_pressed_during_the_walk_waits_for_the_end_of_the_turn(self):
        self.close_during_the_walk(lambda: self.game.input.key("c"))

    def test_alt_c_pressed_during_the_walk_waits_for_the_end_of_the_turn(self):
        self.close_during_the_walk(lambda: self.game.input.key("c", "Alt_L"))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
