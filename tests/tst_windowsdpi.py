#!/usr/bin/python3
"""The Windows program at the system's 100 %, 125 % or 150 % (96, 120 or 144 DPI), as a school
has it: installed with its installer (silent, for one user) into a Wine prefix made afresh with
that DPI (LogPixels), and started from its two Start menu shortcuts, in a window and full screen,
on screens of 1366 x 768 and 1920 x 1080 (each an X server of the test's own, with a Wine session
of its own that measures it). On each, from the screen's pixels:

- the window's size: the design's 740 x 347 at the system's factor, or the whole screen, with no
  row or column of the screen left bare (the X server's black root shows nowhere at its edges)
  and the game as large as the screen holds it;
- every frame, button and box with all four sides drawn, each side found along its length: the
  theme's frames (push buttons, edit boxes, group boxes) by the line colour of their own left and
  top sides, which the native style drew at every scale; the line's two panels by a line that
  differs from what is outside and inside them;
- the radio buttons' circles 13 pixels at factor 1, grown with the factor as the text beside them;
- a click on the line that counts: with the highest number 1 typed into its box (every exercise
  is then start 0, steps 0), a click on the 0 is taken as the start, whose red arrow appears.

Full screen on the larger screen, the display then changes to the smaller's resolution, as
Windows' display settings change it (DISPLAYMODE.exe), and the game is checked again on it.

The factor and the game's place are found from the number buttons' left edges. What a check
finds wrong is named with the screenshot, which is kept (GRADOLA_TEST_SCREENSHOTS=FOLDER keeps
every screenshot taken, for a look at them).

Usage: tst_windowsdpi.py BUILD_DIR VERSION DPI DISPLAYMODE.exe
"""
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import Input, buttons_in, number_buttons, offer_screen_size, waited, x_screen  # noqa: E402
from tst_windowsinstall import WINE, WINESERVER, Prefix, windows_path  # noqa: E402

BUILD = VERSION = DISPLAYMODE = None
DPI = 96
SCREENS = ((1366, 768), (1920, 1080))
WINDOW = (740, 347)  # the client area at factor 1
# The number buttons' left edges at factor 1, in the game: 32 n + 16; their tops at 200.
BUTTON_LEFT, BUTTON_PITCH, BUTTON_SIZE, BUTTONS_TOP = 16, 32, 25, 200
# The controls with frames, as the layout places them in the game at factor 1: (x, y, width,
# height), grouped by how their frames are drawn.
PANELS = {"the number line": (8, 192, 681, 41), "the feedback box": (624, 16, 113, 121)}
THEMED = {
    "partenza": (256, 56, 81, 32),
    "risposte giuste": (624 + 8, 16 + 56, 41, 24),
    "risposte sbagliate": (624 + 64, 16 + 56, 41, 24),
    "numero più alto": (512 + 24, 8 + 16, 57, 24),
    "Azzera": (624 + 8, 16 + 88, 97, 25),
    "Chiudi": (672, 312, 65, 33),
    **{f"number {n}": (BUTTON_LEFT + BUTTON_PITCH * n, BUTTONS_TOP, BUTTON_SIZE, BUTTON_SIZE)
       for n in range(21)},
}
GROUP_BOXES = {"Operazione": (512, 64, 105, 73), "Numero più alto": (512, 8, 105, 49)}
RADIO_BUTTONS = {"AVANTI": (512 + 16, 64 + 24, 81, 17), "INDIETRO": (512 + 16, 64 + 48, 81, 17)}
RADIO_CIRCLE = 13  # at factor 1
HIGHEST_NUMBER = THEMED["numero più alto"]
START_MARKER = (BUTTON_LEFT, 240, 25, 65)  # the red arrow under the number 0
CHIUDI = THEMED["Chiudi"]
SHORTCUTS = {"in a window": "Gradola.lnk", "full screen": "Gradola (schermo grande).lnk"}
DIFFERENT = 8  # a pixel differs from another when a channel differs by this much
SAME = 24  # and is the same colour when no channel differs by more


class Screenshot:
    """The whole screen of the X server in DISPLAY, taken through a connection of the test's
    own."""

    def __init__(self, width, height):
        connection = display.Display()
        try:
            root = connection.screen().root
            self.data = b"".join(root.get_image(0, top, width, min(64, height - top), X.ZPixmap,
                                                0xFFFFFFFF).data for top in range(0, height, 64))
        finally:
            connection.close()
        self.width, self.height = width, height

    def row(self, y):
        """The row of 32-bit pixels (BGRX) at y."""
        return self.data[y * self.width * 4:(y + 1) * self.width * 4]

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return (0, 0, 0)  # the X server's root, beyond the screen
        i = (y * self.width + x) * 4
        return self.data[i + 2], self.data[i + 1], self.data[i]

    def save(self, path):
        rgb = bytearray(self.width * self.height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = self.data[2::4], self.data[1::4], self.data[0::4]
        subprocess.run(["convert", "ppm:-", path], check=True,
                       input=b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(rgb))


def differs(a, b, by=DIFFERENT):
    return max(abs(p - q) for p, q in zip(a, b)) >= by


def median(pixels):
    return tuple(int(statistics.median(channel)) for channel in zip(*pixels))


class Placement:
    """Where the game is on the screen and at what factor: found from the left edges of the 21
    number buttons in a row through them (each the first pixel after the line's red), fitted to
    32 n + 16 by least squares, and from the top edge of the button 0."""

    def __init__(self, shot):
        rows = [(y, found) for y in range(0, shot.height, 4) if (found := buttons_in(shot.row(y)))]
        if not rows:
            raise LookupError("the 21 number buttons are not on the screen")
        row, buttons = rows[len(rows) // 2]
        xs = [BUTTON_LEFT + BUTTON_PITCH * n for n in range(21)]
        lefts = [left for left, _ in buttons]
        mean_x, mean_left = statistics.mean(xs), statistics.mean(lefts)
        self.factor = (sum((x - mean_x) * (left - mean_left) for x, left in zip(xs, lefts))
                       / sum((x - mean_x) ** 2 for x in xs))
        self.left = mean_left - mean_x * self.factor
        middle = (buttons[0][0] + buttons[0][1]) // 2
        top = row
        while top > 0 and shot.pixel(middle, top - 1) != (255, 0, 0):
            top -= 1
        self.top = top - BUTTONS_TOP * self.factor

    def rect(self, x, y, width, height):
        """The device pixels of the game's rectangle: (left, top, right, bottom), inclusive."""
        return (round(self.left + x * self.factor), round(self.top + y * self.factor),
                round(self.left + (x + width) * self.factor) - 1,
                round(self.top + (y + height) * self.factor) - 1)

    def centre(self, x, y, width, height):
        left, top, right, bottom = self.rect(x, y, width, height)
        return (left + right) // 2, (top + bottom) // 2


class Side:
    """One side of a control's device rectangle: `depth` its pixels from the edge inwards (0 the
    edge's own), `along` its pixels along it."""

    def __init__(self, shot, rect, name):
        self.shot, self.name = shot, name
        self.left, self.top, self.right, self.bottom = rect

    def pixel(self, along, depth):
        if self.name == "top":
            return self.shot.pixel(along, self.top + depth)
        if self.name == "bottom":
            return self.shot.pixel(along, self.bottom - depth)
        if self.name == "left":
            return self.shot.pixel(self.left + depth, along)
        return self.shot.pixel(self.right - depth, along)

    def span(self, corner):
        """The side's pixels along it, but for `corner` pixels at each end."""
        if self.name in ("top", "bottom"):
            return range(self.left + corner, self.right - corner + 1)
        return range(self.top + corner, self.bottom - corner + 1)


def line(side, along, depths, colour=None):
    """The first depth (from the outside in) at which 90 % of the side's pixels `along` are a
    line: of `colour`, or else different from both the median colour outside the control and the
    median colour inside it, 2 pixels beyond `depths` each way. (depth, its median colour), or
    None."""
    outside = median([side.pixel(a, depths[0] - 2) for a in along])
    inside = median([side.pixel(a, depths[-1] + 2) for a in along])
    for depth in depths:
        pixels = [side.pixel(a, depth) for a in along]
        if colour is not None:
            hits = sum(1 for p in pixels if not differs(p, colour, SAME))
        else:
            hits = sum(1 for p in pixels if differs(p, outside) and differs(p, inside))
        if hits >= 0.9 * len(pixels):
            return depth, median(pixels)
    return None


class WindowsDpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.setup = os.path.join(BUILD, f"gradola-{VERSION}-setup.exe")
        if not os.path.isfile(cls.setup):
            raise AssertionError(f"{cls.setup} is not built (cmake --build BUILD --target package)")
        cls.scratch = tempfile.mkdtemp(prefix=f"gradola-windowsdpi-{DPI}-")
        cls.setup = shutil.copy(cls.setup, cls.scratch)  # a path without spaces, for cmd
        cls.prefix = Prefix(cls.scratch)
        # The system's scale, read by the sessions that start after it is set.
        cls.prefix.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", str(DPI), "/f")
        installed = cls.prefix.run("cmd", "/c", f"{windows_path(cls.setup)} /S /CurrentUser", timeout=300)
        if installed.returncode != 0:
            raise AssertionError(f"the installer failed: {installed.stdout + installed.stderr!r}")
        cls.prefix.settled()
        cls.kept = os.environ.get("GRADOLA_TEST_SCREENSHOTS")

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], env=cls.prefix.env, timeout=60)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_every_screen_in_a_window_and_full_screen(self):
        for width, height in SCREENS:
            with x_screen(width, height):
                # The smaller screen's resolution offered too, for the display to change to.
                offer_screen_size(*SCREENS[0])
                try:
                    for mode, shortcut in SHORTCUTS.items():
                        with self.subTest(screen=f"{width}x{height}", mode=mode):
                            self.check_game(width, height, mode, shortcut)
                finally:
                    # The next screen gets a session of its own, which measures it afresh.
                    subprocess.run([WINESERVER, "-k"], env=self.prefix.env, timeout=60)
                    self.prefix.settled()

    def window(self):
        """The game's window on the screen, as (id, x, y, width, height); None while there is
        none."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Gradola$"],
                               capture_output=True, text=True).stdout.split()
        if not found:
            return None
        values = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", found[0]], capture_output=True, text=True,
            check=True).stdout.split())
        return (found[0], *(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")))

    def check_game(self, width, height, mode, shortcut):
        env = dict(self.prefix.env, DISPLAY=os.environ["DISPLAY"])
        with open(os.path.join(self.scratch, "game.log"), "ab") as out:
            started = subprocess.run([WINE, "start", "/unix", os.path.join(self.prefix.user_programs(), shortcut)],
                                     env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=120)
        if started.returncode != 0:
            with open(os.path.join(self.scratch, "game.log"), "rb") as out:
                said = out.read()[-3000:].decode(errors="replace")
            self.fail(f"the shortcut {shortcut} did not start ({started.returncode}); Wine wrote:\n{said}")
        try:
            # The first program of a Wine session starts Wine's own services first.
            waited(f"the game's window from {shortcut}", self.window, timeout=120)
            placement = self.check_shown(width, height, mode)
            if mode == "full screen" and (width, height) == SCREENS[-1]:
                # The display changes to the smaller screen's resolution under the game, as a
                # projector's may: the game fills the screen anew.
                width, height = SCREENS[0]
                changed = subprocess.run([WINE, DISPLAYMODE, str(width), str(height)], env=env,
                                         capture_output=True, timeout=120)
                self.assertEqual(changed.returncode, 0, changed.stderr)
                placement = self.check_shown(width, height, f"{mode}, the display changed to {width}x{height}")
            self.click_the_start(width, height, placement)
            # "Chiudi" closes it.
            Input((0, 0)).click_at(*placement.centre(*CHIUDI))
            waited("the game's window to close after a click on Chiudi", lambda: self.window() is None,
                   until=bool, timeout=30)
        finally:
            # A game left open by a failed check is ended, before the next is started.
            if self.window():
                self.prefix.run("taskkill", "/f", "/im", "gradola.exe")
                waited("the game's window to go once its process is ended", lambda: self.window() is None,
                       timeout=30)

    def check_shown(self, width, height, mode):
        """Checks the game as it is shown on the screen of width x height, in a window or full
        screen; returns its placement."""
        system = DPI / 96
        full_screen = mode.startswith("full screen")
        # As large as the screen holds it: the game, 737 x 345, full screen.
        largest = min(width / 737, height / 345)

        previous = None

        def drawn():
            nonlocal previous
            shot, before = Screenshot(width, height), previous
            previous = shot
            placement = Placement(shot)
            if abs(placement.factor - (largest if full_screen else system)) > 0.01 * placement.factor:
                raise ValueError(f"the line drawn at {placement.factor:.3f}")
            if before is None or before.data != shot.data:
                raise ValueError("the screen still changing")
            return shot, placement
        # Once drawn whole: the line's buttons where the factor puts them, and the screen the same
        # in two screenshots a moment apart (Wine may show a window's parts one after another).
        shot, placement = waited(f"the game drawn {mode} on {width}x{height}", drawn, timeout=60, step=0.3)
        _, x, y, shown_width, shown_height = self.window()
        name = f"{DPI}dpi-{width}x{height}-" + re.sub(r"\W+", "-", mode)
        wrong = []
        if full_screen:
            if (x, y, shown_width, shown_height) != (0, 0, width, height):
                wrong.append(f"the window is {shown_width}x{shown_height} at {x},{y}, not the screen")
            bare = [f"{edge} {where}" for edge, where, pixels in (
                ("row", 0, (shot.pixel(i, 0) for i in range(width))),
                ("row", height - 1, (shot.pixel(i, height - 1) for i in range(width))),
                ("column", 0, (shot.pixel(0, i) for i in range(height))),
                ("column", width - 1, (shot.pixel(width - 1, i) for i in range(height))))
                if (0, 0, 0) in set(pixels)]
            if bare:
                wrong.append("the screen's root shows on its " + ", ".join(bare))
            factor = placement.factor
        else:
            # Rounded as Qt rounds: a half up (347 x 1.5 = 520.5 is 521).
            size = tuple(math.floor(n * system + 0.5) for n in WINDOW)
            if (shown_width, shown_height) != size:
                wrong.append(f"the window is {shown_width}x{shown_height}, not {size[0]}x{size[1]}")
            factor = system
        wrong += self.missing_sides(shot, placement)
        wrong += self.radio_circles(shot, placement, factor)
        if self.kept:
            os.makedirs(self.kept, exist_ok=True)
            shot.save(os.path.join(self.kept, name + ".png"))
        if wrong:
            kept = tempfile.mkdtemp(prefix=f"gradola-windowsdpi-{name}-")
            shot.save(os.path.join(kept, "screen.png"))
            self.fail(f"at {DPI} DPI on {width}x{height} {mode} (factor {placement.factor:.3f}): "
                      + "; ".join(wrong) + f"; the screenshot is kept in {kept}")
        return placement

    def missing_sides(self, shot, placement):
        """What sides of the controls are not drawn, in words."""
        factor = placement.factor
        corner = math.ceil(4 * factor)  # the theme's rounded corners, and a margin
        # A line drawn by the painter at a control's last pixel of the design may stand up to
        # the factor's pixels within the device pixels' edge; a pixel of slack each way.
        depths = range(-1, math.ceil(factor) + 1)
        missing = []
        for name, rect in {**PANELS, **THEMED, **GROUP_BOXES}.items():
            sides = {side: Side(shot, placement.rect(*rect), side) for side in ("left", "top", "right", "bottom")}
            if name in PANELS:
                found = {side: line(sides[side], sides[side].span(corner), depths) for side in sides}
            elif name in THEMED:
                # The theme's line on the left and top, where the native style drew it at every
                # scale, is the line to find on the right and at the bottom.
                found = {side: line(sides[side], sides[side].span(corner), depths) for side in ("left", "top")}
                for side, opposite in (("right", "left"), ("bottom", "top")):
                    if found[opposite]:
                        found[side] = line(sides[side], sides[side].span(corner), depths, found[opposite][1])
            else:
                # A group box's frame starts at its title's middle, and meets the title there: its
                # sides are looked for below the title, its top beside the title's end, by the
                # line of its left side.
                below = {side: sides[side].span(corner)[len(sides[side].span(corner)) // 3:]
                         for side in ("left", "right")}
                found = {"left": line(sides["left"], below["left"], depths)}
                if found["left"]:
                    colour = found["left"][1]
                    found["right"] = line(sides["right"], below["right"], depths, colour)
                    found["bottom"] = line(sides["bottom"], sides["bottom"].span(corner), depths, colour)
                    found["top"] = line(sides["top"], sides["top"].span(corner)[-corner:],
                                        range(0, round(16 * factor)), colour)
            missing += [f"{name}'s {side} side" for side in sides if not found.get(side)]
        return missing

    def radio_circles(self, shot, placement, factor):
        """What is wrong with the radio buttons' circles, in words: each should be 13 pixels
        across at factor 1, as large as the factor draws the text beside it."""
        wrong = []
        background = shot.pixel(*placement.centre(512 + 4, 64 + 30, 2, 2))  # in the group box
        for name, rect in RADIO_BUTTONS.items():
            left, top, _, bottom = placement.rect(*rect)
            # The circle stands at the button's left, before its caption.
            right = left + math.floor((RADIO_CIRCLE + 2) * factor)
            drawn = [(x, y) for x in range(left - 1, right) for y in range(top - 1, bottom + 2)
                     if differs(shot.pixel(x, y), background, 40)]
            if not drawn:
                wrong.append(f"no circle by {name}")
                continue
            across = max(x for x, _ in drawn) - min(x for x, _ in drawn) + 1
            down = max(y for _, y in drawn) - min(y for _, y in drawn) + 1
            expected = RADIO_CIRCLE * factor
            if max(abs(across - expected), abs(down - expected)) > max(2, 0.15 * expected):
                wrong.append(f"the circle by {name} is {across}x{down} pixels, not {expected:.0f}")
        return wrong

    def click_the_start(self, width, height, placement):
        """Types the highest number 1 (the line then holds 0 and 1, every exercise starts at 0
        with no steps), and clicks the 0: its red arrow marks it as the start."""
        mouse = Input((0, 0))
        mouse.click_at(*placement.centre(*HIGHEST_NUMBER))
        mouse.key("a", "Control_L")
        mouse.key("1")
        waited("the line to shrink to the numbers 0 and 1 after typing 1",
               lambda: number_buttons(width, height), until=lambda found: found is None, timeout=30)
        mouse.click_at(*placement.centre(BUTTON_LEFT, BUTTONS_TOP, BUTTON_SIZE, BUTTON_SIZE))
        left, top, right, bottom = placement.rect(*START_MARKER)

        def red():
            shot = Screenshot(width, height)
            return sum(1 for x in range(left, right + 1) for y in range(top, bottom + 1)
                       if shot.pixel(x, y) == (255, 0, 0))
        waited("the start's red arrow under the 0 after clicking it", red,
               until=lambda count: count > 100 * placement.factor ** 2, timeout=30)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    BUILD, VERSION, DPI, DISPLAYMODE = sys.argv[1], sys.argv[2], int(sys.argv[3]), os.path.abspath(sys.argv[4])
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
