#!/usr/bin/python3
"""Whole turns at real time, played with the mouse on the X server in DISPLAY with the sound
server in PULSE_SERVER, and watched from another X client: what reaches the screen, and when.

Usage: tst_endtoend.py PROGRAM
"""
import os
import subprocess
import sys
import threading
import time
import unittest

import pyatspi
from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktoptesting  # noqa: E402
from desktoptesting import Program, named, text_of, wait_for  # noqa: E402

SLOT = lambda n: 32 * n + 16  # noqa: E731  left edge of the button that carries n
TURTLE_TOP, TURTLE_HEIGHT = 168, 20
FACE_LEFT, FACE_TOP = 624 + 40, 16 + 8


class Watcher(threading.Thread):
    """Samples the screen every few milliseconds through a connection of its own: where the
    turtle stands, and which face is shown."""

    def __init__(self, origin):
        super().__init__(daemon=True)
        self.origin = origin
        self.samples = []  # (seconds, turtle's number or None, "happy", "sad" or None)
        self.running = True

    def run(self):
        screen = display.Display()
        root = screen.screen().root
        x0, y0 = self.origin
        while self.running:
            strip = root.get_image(x0, y0 + TURTLE_TOP, 740, TURTLE_HEIGHT, X.ZPixmap, 0xFFFFFFFF).data
            face = root.get_image(x0 + FACE_LEFT, y0 + FACE_TOP, 32, 32, X.ZPixmap, 0xFFFFFFFF).data
            self.samples.append((time.monotonic(), self.turtle(strip), self.face(face)))
            time.sleep(0.004)

    @staticmethod
    def pixels(data):
        for i in range(0, len(data), 4):
            yield i // 4, data[i + 2], data[i + 1], data[i]  # BGRX

    def turtle(self, strip):
        xs = [i % 740 for i, r, g, b in self.pixels(strip) if abs(r - 192) < 40 and g < 40 and b < 40]
        if len(xs) < 20:
            return None
        centre = sum(xs) / len(xs)
        return round((centre - 16 - 12) / 32)

    def face(self, data):
        pixels = list(self.pixels(data))
        yellow = sum(1 for _, r, g, b in pixels if r > 200 and g > 170 and b < 110)
        red = sum(1 for _, r, g, b in pixels if r > 170 and g < 90 and b < 90)
        if yellow < 100:
            return None
        return "happy" if red > 8 else "sad"

    def stop(self):
        self.running = False
        self.join()

    def hops(self):
        """The turtle's positions in order, each with the time it first appeared."""
        hops = []
        for t, n, _ in self.samples:
            if n is not None and (not hops or hops[-1][1] != n):
                hops.append((t, n))
        return hops

    def first(self, face):
        return next((t for t, _, f in self.samples if f == face), None)


class Game:
    def __init__(self):
        self.program = Program()
        self.app = self.program.accessible()
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", self.program.window],
            check=True, capture_output=True, text=True).stdout.split())
        self.origin = (int(geometry["X"]), int(geometry["Y"]))

    def text(self, name):
        return text_of(named(self.app, pyatspi.ROLE_TEXT, name))

    def showing(self, name):
        return named(self.app, pyatspi.ROLE_TEXT, name).getState().contains(pyatspi.STATE_SHOWING)

    def click_at(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y),
                        "click", "1"], check=True)

    def click_number(self, n):
        self.click_at(SLOT(n) + 12, 192 + 8 + 12)

    def click_mode(self, backward):
        self.click_at(512 + 16 + 8, 64 + (48 if backward else 24) + 8)

    def exercise(self, at_least):
        """Redraws by switching the mode until the steps are at least `at_least`; returns
        (start, signed steps)."""
        backward = False
        while int(self.text("passi")) < at_least:
            backward = not backward
            self.click_mode(backward)
            time.sleep(0.05)
        steps = int(self.text("passi"))
        return int(self.text("partenza")), -steps if backward else steps


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.game = Game()

    def tearDown(self):
        self.game.program.close()

    def play_start(self, start):
        self.game.click_number(start)
        self.assertTrue(wait_for(lambda: self.game.showing("passi"), timeout=3), "phase 2 did not begin")

    def watch_answer(self, number, until, during_walk=None):
        """Clicks the arrival `number` while a watcher samples the screen, runs `during_walk`
        once the turtle has moved, and waits for `until`. Returns the watcher and the click's
        time."""
        watcher = Watcher(self.game.origin)
        watcher.start()
        clicked = time.monotonic()
        self.game.click_number(number)
        if during_walk:
            wait_for(lambda: len(watcher.hops()) >= 2, timeout=3)
            during_walk()
        self.assertTrue(wait_for(until, timeout=15))
        watcher.stop()
        return watcher, clicked

    def test_right_then_wrong_answer_as_seen_on_screen(self):
        game = self.game
        start, steps = game.exercise(at_least=2)
        self.play_start(start)
        # A click during the walk waits for the turn: it must not be judged as a second answer.
        watcher, clicked = self.watch_answer(start + steps, until=lambda: game.text("risposte giuste") == "1",
                                             during_walk=lambda: game.click_number(start))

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
        time.sleep(0.5)
        self.assertEqual(game.text("risposte sbagliate"), "0")

        # A wrong answer: the sad face is on the screen while its cue plays; the turtle stays.
        if not game.showing("passi"):
            self.play_start(int(game.text("partenza")))
        start, steps = int(game.text("partenza")), int(game.text("passi"))
        wrong = next(n for n in range(21) if n not in (start + steps, start - steps))
        watcher, _ = self.watch_answer(wrong, until=lambda: game.text("risposte sbagliate") == "1")
        self.assertIsNotNone(watcher.first("sad"), "the sad face never reached the screen")
        self.assertEqual({n for _, n in watcher.hops()}, {start})
        self.assertEqual(game.text("risposte giuste"), "1")

    def test_close_during_the_walk_waits_for_the_end_of_the_turn(self):
        game = self.game
        start, steps = game.exercise(at_least=3)
        self.play_start(start)
        close = lambda: game.click_at(672 + 32, 312 + 16)  # noqa: E731  "Chiudi"
        watcher, _ = self.watch_answer(start + steps, until=lambda: game.program.ended(timeout=0.1),
                                       during_walk=close)
        ended = time.monotonic()

        self.assertEqual(len(watcher.hops()), abs(steps) + 1)  # the walk went on to its end
        happy = watcher.first("happy")
        self.assertIsNotNone(happy)
        self.assertGreater(ended - happy, 1.0)  # after the cue and the pause


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    desktoptesting.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
