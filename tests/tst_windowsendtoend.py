#!/usr/bin/python3
"""The Windows program (gradola.exe) under Wine, played as a child plays it: its window on the X
server in DISPLAY (through Wine's X11 driver), clicked with xdotool at its buttons' places, its
cues heard on the sound server in PULSE_SERVER (through Wine's PulseAudio driver), all of it seen
and recorded from outside.

No accessibility bus reaches a Windows program under Wine, so the numbers in the boxes are read
from the screen, against pictures of them drawn by the program's own window (numberpictures.exe,
run in the same Wine prefix, with the same fonts).

Usage: tst_windowsendtoend.py WINE_RUN GRADOLA.exe NUMBERPICTURES.exe
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (ARROW_SHAFT_HEIGHT, ARROW_SHAFT_TOP, LINE_WIDTH, SLOT, TURTLE_HEIGHT,  # noqa: E402
                            TURTLE_TOP, button_centre, SinkRecording, Started, Watcher, cue_heard, cue_samples,
                            kept_recording, program_environment, script_arguments, slot_under, stretches, waited, x_geometry)

WINE_RUN = GRADOLA = NUMBERPICTURES = None
CUES = None  # the cue files beside gradola.exe

# Places in the window's client area, as the layout has them.
BOXES = {"partenza": (256, 56), "passi": (256, 96), "giuste": (624 + 8, 16 + 56), "sbagliate": (624 + 64, 16 + 56)}
LINE_TOP, LINE_BOTTOM = 192, 233  # the red bar of the number line
AVANTI = (512 + 16, 64 + 24, 81, 17)  # the forward mode's radio button, caption and all
RED = (255, 0, 0)


def windows_path(path):
    """A Linux path as Wine's programs see it, on the drive Z: (the root)."""
    return "Z:" + path.replace("/", "\\")


def ppm(path):
    """The pixels of a binary 8-bit PPM file: (width, height, [(r, g, b), ...])."""
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    assert fields[0] == b"P6" and fields[3] == b"255", path
    width, height = int(fields[1]), int(fields[2])
    body = fields[4]
    return width, height, [tuple(body[i:i + 3]) for i in range(0, width * height * 3, 3)]


class Screen:
    """The window's client area as the X server holds it, read through a connection of the
    test's own: it answers while the program is busy."""

    def __init__(self, origin):
        self.origin = origin
        self.display = display.Display()
        self.root = self.display.screen().root

    def close(self):
        self.display.close()

    def data(self, x, y, width, height):
        """The rectangle at (x, y) in the client area, 32 bits a pixel (BGRX), row by row."""
        return self.root.get_image(self.origin[0] + x, self.origin[1] + y, width, height, X.ZPixmap,
                                   0xFFFFFFFF).data

    def pixels(self, x, y, width, height):
        """[(r, g, b), ...] row by row, of the rectangle at (x, y) in the client area."""
        data = self.data(x, y, width, height)
        return [(data[i + 2], data[i + 1], data[i]) for i in range(0, width * height * 4, 4)]

    def count(self, x, y, width, height, colour):
        return sum(1 for p in self.pixels(x, y, width, height) if p == colour)


class NumberPictures:
    """Pictures of the numbers 0 to 20 in each number box, as the program's window draws them."""

    def __init__(self, folder):
        self.pictures = {}
        for box in BOXES:
            for n in range(21):
                width, height, pixels = ppm(os.path.join(folder, f"{box}-{n}.ppm"))
                self.pictures.setdefault(box, {})[n] = (width, height, pixels)

    def read(self, screen, box):
        """The number the box shows on the screen, or None when it shows none of them (hidden,
        or half drawn). The boxes' frames are left out: their colours follow the window's
        state (active or not), not the number."""
        pictures = self.pictures[box]
        width, height, _ = pictures[0]
        shown = inside(screen.pixels(*BOXES[box], width, height), width, height)
        for n, (_, _, pixels) in pictures.items():
            # Drawn by the same code with the same fonts: the very same pixels, but for a
            # rounding of a colour here and there.
            if all(abs(a - b) <= 8 for p, q in zip(shown, inside(pixels, width, height)) for a, b in zip(p, q)):
                return n
        return None


def inside(pixels, width, height, frame=2):
    """The pixels of a picture row by row, without a frame `frame` pixels wide."""
    return [p for i, p in enumerate(pixels)
            if frame <= i % width < width - frame and frame <= i // width < height - frame]


class Game:
    """gradola.exe started through WINE_RUN, its window found on the X server."""

    def __init__(self, pictures):
        self.pictures = pictures
        self.program = Started([WINE_RUN, GRADOLA], program_environment())
        # The first program of a Wine session starts Wine's own services first.
        self.window = self.program.x_window(timeout=60)
        self.screen = Screen(x_geometry(self.window)[:2])
        waited("the red number line on the screen", self.line_shown, timeout=30)

    def close(self):
        self.screen.close()
        self.program.close()

    def line_shown(self):
        return self.screen.count(0, LINE_TOP, LINE_WIDTH, LINE_BOTTOM - LINE_TOP, RED) > 10000

    def number(self, box, timeout=10.0):
        return waited(f"a number in the box {box!r}", lambda: self.pictures.read(self.screen, box),
                      timeout=timeout, until=lambda n: n is not None)

    def click_number(self, n):
        """Clicks the number button that carries n, through the X server."""
        (x, y), (dx, dy) = self.screen.origin, button_centre(n)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + dx), str(y + dy), "click", "1"], check=True)

    def key(self, name):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window, "key", name], check=True)

    def turtle(self):
        """The number over which the turtle stands, or None."""
        return Watcher.turtle(self.screen.data(0, TURTLE_TOP, LINE_WIDTH, TURTLE_HEIGHT))

    def start_marker(self):
        """The number under which the red start arrow stands, or None."""
        shafts = self.screen.pixels(0, ARROW_SHAFT_TOP, LINE_WIDTH, ARROW_SHAFT_HEIGHT)
        xs = [i % LINE_WIDTH for i, p in enumerate(shafts) if p == RED]
        return slot_under(xs) if len(xs) >= 2 * ARROW_SHAFT_HEIGHT else None


def heard_to_its_end(recording, after=0.5):
    """The recording's samples once a sound has been heard and `after` seconds of silence have
    followed it; None before."""
    samples = recording.samples()
    sounds = stretches(samples)
    if sounds and len(samples) / 44100 - sounds[-1][1] >= after:
        return samples
    return None


class WindowsEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="gradola-numbers-")
        drawn = subprocess.run([WINE_RUN, NUMBERPICTURES, windows_path(cls.folder)], capture_output=True,
                               text=True, timeout=180)
        if drawn.returncode != 0:
            raise AssertionError(f"numberpictures failed: {drawn.stdout}{drawn.stderr}")
        cls.pictures = NumberPictures(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.assertIn("PULSE_SERVER", os.environ, "run under scripts/with-test-servers")

    def started(self):
        game = Game(self.pictures)
        self.addCleanup(game.close)
        return game

    def test_the_window_shows_the_line_the_exercise_and_whole_captions(self):
        game = self.started()
        self.assertIn(game.number("partenza"), range(20))
        self.assertEqual(game.number("giuste"), 0)
        self.assertEqual(game.number("sbagliate"), 0)
        self.assertIsNone(game.pictures.read(game.screen, "passi"), "phase 1 shows no steps")
        self.assertIsNone(game.turtle())
        # The line reaches from the first button to the last (highest number 20).
        line = game.screen.pixels(0, LINE_TOP + 2, LINE_WIDTH, 1)
        reds = [x for x, p in enumerate(line) if p == RED]
        self.assertLessEqual(reds[0], SLOT(0))
        self.assertGreaterEqual(reds[-1], SLOT(20) + 24)
        # "AVANTI" is drawn to its last letter: its rightmost ink is the whole stem of the I, not
        # the end of the T's bar (a font that Wine draws without smoothing lost the I).
        x, y, width, height = AVANTI
        pixels = game.screen.pixels(x, y, width, height)
        ink = [[sum(pixels[row * width + column]) < 3 * 96 for row in range(height)] for column in range(width)]
        inked = [column for column in range(width) if any(ink[column])]
        self.assertTrue(inked, "no caption")
        last = inked[-1]
        stem = max(sum(ink[column]) for column in range(max(0, last - 1), last + 1))
        self.assertGreaterEqual(stem, 6, "the caption AVANTI does not end in the stem of an I")

    def test_a_wrong_start_then_right_answers_as_seen_and_heard(self):
        game = self.game = self.started()
        start = game.number("partenza")

        # A wrong start: the try-again cue, and the game stays where it was.
        wrong = (start + 7) % 21
        recording = SinkRecording(latency_ms=20)
        try:
            game.click_number(wrong)
            waited(f"a cue after the wrong start {wrong}", lambda: heard_to_its_end(recording),
                   timeout=10, until=lambda samples: samples is not None)
        finally:
            samples = recording.stop()
        self.assert_heard(samples, "riprova.wav")
        self.assertEqual(game.number("partenza"), start)
        self.assertIsNone(game.pictures.read(game.screen, "passi"), "phase 2 after a wrong start")
        self.assertIsNone(game.turtle())

        # Right answers, until one has walked at least two steps (a draw may give 0 or 1).
        for right in range(1, 9):
            walked = self.right_answer(start, right)
            if walked >= 2:
                break
            start = game.number("partenza")
        else:
            self.fail("eight exercises in a row of fewer than two steps")

    def right_answer(self, start, right):
        """Clicks the start, then the arrival, and checks what is seen and heard; returns the
        steps walked."""
        game = self.game
        game.click_number(start)
        waited(f"the turtle over the start {start}", game.turtle, timeout=5, until=lambda n: n == start)
        self.assertEqual(waited("the start's red arrow", game.start_marker, until=lambda n: n is not None), start)
        steps = game.number("passi")  # forward: the mode at start-up, never changed here
        arrival = start + steps

        watcher = Watcher(game.screen.origin)
        watcher.start()
        watcher.started.wait(5)
        recording = SinkRecording(latency_ms=20)
        try:
            game.click_number(arrival)
            # The point is counted after the cue; then, after a pause, the next exercise.
            waited(f"{right} right answers counted", lambda: game.pictures.read(game.screen, "giuste"),
                   timeout=20, until=lambda n: n == right)
            waited("the next exercise", lambda: game.turtle() is None and watcher.samples[-1][1] is None,
                   timeout=5)
        finally:
            watcher.stop()
            samples = recording.stop()

        self.assertEqual([n for _, n in watcher.hops()], list(range(start, arrival + 1)))
        self.assertEqual(watcher.arrows(), {arrival})
        happy = watcher.first("happy")
        self.assertIsNotNone(happy, "the happy face never reached the screen")
        self.assertGreaterEqual(happy, watcher.hops()[-1][0])
        self.assertIsNone(watcher.first("sad"))
        self.assert_heard(samples, "bene.wav")
        self.assertEqual(game.number("sbagliate"), 0)
        return steps

    def assert_heard(self, samples, name):
        """The cue `name` beside the program was heard, and nothing else: whole, or cut off by the
        program's own bound. On a busy machine Wine's sound driver breaks a cue up with silences
        (over half a second in all was seen with two cores taken by other work), which stretch
        it but lose none of it. When the cores are taken for long, it plays far slower than real
        time (half a second of a cue heard over 1.9 s was seen); then the program gives the cue
        up when its length and a second have passed since it started it, so that nothing holds
        the window longer, and the rest of the cue is not heard."""
        cue = cue_samples(os.path.join(CUES, name))
        length = len(cue) / 44100
        try:
            start, end, cut = cue_heard(samples, cue)
            # Given up: the first sample is heard after the call has started the cue, so the cut
            # comes less than the cue's length and a second after it, though not much less.
            if cut is not None and end - start < length + 0.5:
                raise AssertionError(f"it stopped being heard at {cut:.3f} s of its {length:.3f} s, after "
                                     f"{end - start:.2f} s")
        except AssertionError as error:
            self.fail(kept_recording(samples, f"{name}: {error}"))
        self.assertLessEqual(end - start, length + 1.1, f"{name} held the window longer than its bound")
        besides = [(a, b) for a, b in stretches(samples) if a < start - 0.02 or b > end + 0.02]
        self.assertEqual(besides, [], f"sound besides {name}, which was heard from {start:.2f} to {end:.2f} s")

    def test_the_close_key_closes_the_program_with_status_0(self):
        for keys in ("c", "alt+c"):
            with self.subTest(keys=keys):
                game = self.started()
                game.key(keys)
                self.assertEqual(game.program.ended(timeout=20), 0)


if __name__ == "__main__":
    WINE_RUN, GRADOLA, NUMBERPICTURES = (os.path.abspath(a) for a in script_arguments(__doc__, 3))
    CUES = os.path.dirname(GRADOLA)
    unittest.main(verbosity=2)
