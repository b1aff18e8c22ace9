#!/usr/bin/python3
"""The game on the screens that classrooms have, from a projector's 1024 x 768 to a 4K panel,
full screen and fitted to the work area: the whole game on screen with no scroll bar, the line
of numbers as wide as the screen allows, and a right answer clicked at the places where the
buttons are seen on the screen; and full screen on a screen that changes its size under it.

Each screen is an X server of the test's own of that size, seen through its pixels and the
accessibility bus (the session bus of scripts/with-test-servers), and clicked through XTest.

The Windows program is checked under Wine on two of the sizes, in a Wine prefix of the test's
own, whose session starts afresh on each screen. No accessibility bus reaches it there: its
exercise is made known by setting the highest number to 1 (every exercise is then start 0, steps
0), and the right answer is seen in the happy face.

Usage: tst_screensizes.py PROGRAM
       tst_screensizes.py --wine WINE_RUN GRADOLA.exe
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pyatspi
from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (RED_RUN, Input, Started, find, number_buttons, pixels,  # noqa: E402
                            program_environment, resize_screen, script_arguments, showing, text, waited,
                            x_geometry, x_screen)

PROGRAM = WINE_RUN = None
WINESERVER = "/usr/lib/wine/wineserver"

SIZES = [(1024, 768), (1280, 800), (1366, 768), (1920, 1080), (3840, 2160)]
# The game's own part of the window, and the window, at factor 1.
GAME, WINDOW = (737, 345), (740, 347)
# The buttons' left edges at factor 1, in the game: 32 n + 16, each 25 wide, their tops at 200.
BUTTON_LEFT, BUTTON_PITCH, BUTTON_WIDTH, BUTTONS_TOP = 16, 32, 25, 200
# The highest-number box (in its group box), and the happy face (in the feedback box), in the game.
HIGHEST_NUMBER = (512 + 24 + 28, 8 + 16 + 12)
FACE = (624 + 40, 16 + 8, 33, 33)
START_MARKER = (BUTTON_LEFT, 240, 25, 65)  # under the number 0


class Seen:
    """Where the game is seen on a screen of width x height: its 21 number buttons, the row
    through their middle, and the factor it is drawn at, found from their pixels."""

    def __init__(self, width, height):
        self.buttons, self.row = waited("the 21 number buttons on the screen",
                                        lambda: number_buttons(width, height), timeout=60)
        left, right = self.buttons[0][0], self.buttons[20][1]
        self.factor = (right - left + 1) / (20 * BUTTON_PITCH + BUTTON_WIDTH)
        self.left = left - BUTTON_LEFT * self.factor
        self.top = self.row - (BUTTONS_TOP + BUTTON_WIDTH / 2) * self.factor

    def edges(self):
        """(left, top, right, bottom) of the whole game on the screen."""
        return (self.left, self.top, self.left + GAME[0] * self.factor, self.top + GAME[1] * self.factor)

    def point(self, x, y):
        """The screen's pixel at (x, y) of the game."""
        return round(self.left + x * self.factor), round(self.top + y * self.factor)

    def centre(self, n):
        """The middle of the button that carries n, as it was seen."""
        return (self.buttons[n][0] + self.buttons[n][1]) // 2, self.row


def red_in(seen, left, top, width, height):
    """How many pixels of pure red the screen shows in the game's rectangle."""
    x, y = seen.point(left, top)
    screen = display.Display()
    data = screen.screen().root.get_image(x, y, round(width * seen.factor), round(height * seen.factor),
                                          X.ZPixmap, 0xFFFFFFFF).data
    screen.close()
    return sum(1 for m in RED_RUN.finditer(data) if m.start() % 4 == 0 for _ in range((m.end() - m.start()) // 4))


def happy_face(seen):
    """Whether the happy face is on the screen: yellow, with its red open mouth."""
    x, y = seen.point(*FACE[:2])
    w, h = round(FACE[2] * seen.factor), round(FACE[3] * seen.factor)
    screen = display.Display()
    data = screen.screen().root.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF).data
    screen.close()
    found = [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]
    yellow = sum(1 for r, g, b in found if r > 200 and g > 170 and b < 110)
    red = sum(1 for r, g, b in found if r > 170 and g < 90 and b < 90)
    return yellow > 0.2 * w * h and red > 0.005 * w * h


def bare_edges(width, height):
    """The outermost rows and columns of the screen where its root (black) shows."""
    screen = display.Display()
    root = screen.screen().root
    edges = {"top row": (0, 0, width, 1), "bottom row": (0, height - 1, width, 1),
             "left column": (0, 0, 1, height), "right column": (width - 1, 0, 1, height)}
    bare = [name for name, rect in edges.items()
            if any(pixel == (0, 0, 0) for _, *pixel in pixels(root.get_image(*rect, X.ZPixmap, 0xFFFFFFFF).data))]
    screen.close()
    return bare


class Sizes(unittest.TestCase):
    def check_fits(self, seen, window, width, height, fitted):
        """The whole game and its window on the screen, drawn at no less than 90% of the largest
        factor at which `fitted` (the game, or the window) would fit the screen."""
        game = seen.edges()
        self.assertTrue(-1 <= game[0] and -1 <= game[1] and game[2] <= width + 1 and game[3] <= height + 1,
                        f"the game at {game} runs off the screen {width}x{height} (factor {seen.factor:.3f})")
        x, y, w, h = x_geometry(window)
        self.assertTrue(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                        f"the window at {(x, y, w, h)} runs off the screen {width}x{height}")
        largest = min(width / fitted[0], height / fitted[1])
        self.assertGreaterEqual(seen.factor, 0.9 * largest,
                                f"the line is drawn at {seen.factor:.3f} where {largest:.3f} fits")
        print(f"{width}x{height}: factor {seen.factor:.3f} (the largest that fits: {largest:.3f})",
              file=sys.stderr)


class ScreenSizes(Sizes):
    def check_screen(self, width, height, arguments, fitted):
        """Starts the program with `arguments` on a screen of width x height, where the largest
        factor that fits `fitted` (the game, or the window) is what the line may fill."""
        with x_screen(width, height), Started([PROGRAM, *arguments], program_environment()) as program:
            window = program.x_window()
            app = program.accessible()
            seen = Seen(width, height)
            self.check_fits(seen, window, width, height, fitted)
            scroll_bars = pyatspi.findAllDescendants(
                app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_SCROLL_BAR
                and a.getState().contains(pyatspi.STATE_SHOWING))
            self.assertEqual(len(scroll_bars), 0, "a scroll bar is shown")

            # A right answer, clicked where the buttons are seen.
            mouse = Input((0, 0))
            start = int(waited("the start in 'partenza'", lambda: text(app, "partenza")))
            mouse.click_at(*seen.centre(start))
            waited(f"the steps box 'passi' to show after clicking the start {start}",
                   lambda: showing(app, pyatspi.ROLE_TEXT, "passi"))
            steps = int(text(app, "passi"))
            if find(app, pyatspi.ROLE_RADIO_BUTTON, "INDIETRO").getState().contains(pyatspi.STATE_CHECKED):
                steps = -steps
            mouse.click_at(*seen.centre(start + steps))
            waited(f"'risposte giuste' to read 1 after clicking the arrival {start + steps}",
                   lambda: text(app, "risposte giuste"), timeout=30, until=lambda value: value == "1")

    def test_full_screen(self):
        """The game fills the screen, centred, as large as fits."""
        for width, height in SIZES:
            with self.subTest(f"{width}x{height}"):
                self.check_screen(width, height, ["--fullscreen"], GAME)

    def test_scale_fit(self):
        """The framed window fills the work area (without a window manager: the whole screen, and
        no frame) as far as a frame would leave room."""
        for width, height in SIZES:
            with self.subTest(f"{width}x{height}"):
                self.check_screen(width, height, ["--scale", "fit"], WINDOW)

    def test_full_screen_follows_the_screen_at_a_system_scale(self):
        """Full screen at a desktop's 125 % (QT_SCREEN_SCALE_FACTORS, as the system's own scale
        under the program's), the screen shrinks to 1366 x 768 and grows back, as a display's
        resolution changes when a projector takes its place: each time the game fills the screen
        anew, as large as fits it in the screen's own pixels, and the window covers it whole."""
        screens = [(1920, 1080), (1366, 768), (1920, 1080)]
        with x_screen(*screens[0]), Started([PROGRAM, "--fullscreen"],
                                            program_environment(QT_SCREEN_SCALE_FACTORS="1.25")) as program:
            window = program.x_window()
            for step, (width, height) in enumerate(screens):
                with self.subTest(f"{width}x{height}, step {step}"):
                    if step:
                        resize_screen(width, height)
                    largest = min(width / GAME[0], height / GAME[1])
                    seen = waited(f"the game drawn as large as {width}x{height} holds it", lambda: Seen(width, height),
                                  until=lambda seen: abs(seen.factor - largest) < 0.01 * largest, timeout=30)
                    self.check_fits(seen, window, width, height, GAME)
                    self.assertEqual(x_geometry(window), (0, 0, width, height), "the window does not cover the screen")
                    self.assertEqual(bare_edges(width, height), [], "the screen's root shows at its edges")


class WindowsScreenSizes(Sizes):
    @classmethod
    def setUpClass(cls):
        # The prefix in a folder of the test's own, with the lock that scripts/wine-run keeps
        # beside it.
        cls.scratch = tempfile.mkdtemp(prefix="gradola-screensizes-")
        cls.prefix = os.path.join(cls.scratch, "wine")

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=cls.prefix), timeout=60)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_sizes(self):
        cases = [((1024, 768), ["--fullscreen"], GAME), ((1920, 1080), ["--fullscreen"], GAME),
                 ((1366, 768), ["--scale", "fit"], WINDOW)]
        for (width, height), arguments, fitted in cases:
            with self.subTest(f"{width}x{height} {' '.join(arguments)}"), x_screen(width, height), \
                    Started([WINE_RUN, PROGRAM, *arguments], program_environment(GRADOLA_WINE_PREFIX=self.prefix)) \
                    as program:
                try:
                    # Wine's session starts with the first program: up to minutes on a busy machine.
                    window = program.x_window(timeout=600)
                    seen = Seen(width, height)
                    self.check_fits(seen, window, width, height, fitted)

                    # The highest number 1, typed into its box: the exercise is start 0, steps 0.
                    mouse = Input((0, 0))
                    mouse.click_at(*seen.point(*HIGHEST_NUMBER))
                    mouse.key("a", "Control_L")
                    mouse.key("1")
                    waited("the line to shrink to the numbers 0 and 1",
                           lambda: number_buttons(width, height) is None, timeout=30)
                    mouse.click_at(*seen.centre(0))  # the start, which its red arrow marks
                    waited("the start's red arrow under the number 0",
                           lambda: red_in(seen, *START_MARKER) > 100 * seen.factor ** 2, timeout=30)
                    mouse.click_at(*seen.centre(0))  # and the arrival, no step away
                    waited("the happy face of a right answer", lambda: happy_face(seen), timeout=60)
                finally:
                    program.close()
                    # The next screen gets a session of its own, which measures it afresh.
                    subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=self.prefix), timeout=60)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--wine"]:
        del sys.argv[1]
        WINE_RUN, PROGRAM = map(os.path.abspath, script_arguments(__doc__, 2))
    else:
        PROGRAM = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2, defaultTest="WindowsScreenSizes" if WINE_RUN else "ScreenSizes")
