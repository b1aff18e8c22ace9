#!/usr/bin/python3
"""Every cue seen as well as heard, from outside: the words of each cue in the mascot's speech
bubble, and the mark on a wrong start, as they reach the X server in DISPLAY while the cue is
heard on the sound server in PULSE_SERVER, and as a screen reader hears of them on the
accessibility bus.

Usage: tst_captions.py PROGRAM
"""
import os
import sys
import threading
import time
import unittest
import wave
import xml.etree.ElementTree as ElementTree

import pyatspi
from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (SLOT, AccessibilityEvents, Placement, SinkRecording, Started,  # noqa: E402
                            find, kept_recording, press, program_environment, script_arguments,
                            showing, stretches, text, waited)

PROGRAM = None

# One row for each cue: its name, the number clicked (a wrong start, a wrong arrival or the
# right one), and the program's arguments beyond the program itself. A row with "--mute" expects
# no sound and the cue's time still waited.
CASES = [
    (name, cue, click, arguments)
    for name, cue, click in [("wrong start", "riprova.wav", "wrong start"),
                             ("wrong arrival", "male.wav", "wrong arrival"),
                             ("right arrival", "bene.wav", "right arrival")]
    for arguments in ([], ["--fullscreen"], ["--mute"], ["--fullscreen", "--mute"])
]
WORDS = {"riprova.wav": "Riprova!", "male.wav": "No", "bene.wav": "Bene!"}

# The bubble as the program draws it (src/widgets/TCaption.*) and the mark's ink (TMark).
FILL = (255, 250, 205)
MARK_INK = (16, 16, 64)
MARK_REACH = 4
BUTTON_TOP, BUTTON_SIZE = 192 + 8, 25
CAP_HEIGHT = 20  # the least height of a capital letter at scale 1, in pixels
CONTRAST = 7.0   # the least contrast of the letters against the bubble
SOON = 0.050     # how soon after the cue's first sound its words must be on the screen


def designed(name):
    """(left, top, width, height) of the component `name` in the window's layout file, in the
    coordinates of its parent."""
    layout = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "Unit1.ui")
    widget = ElementTree.parse(layout).find(f".//widget[@name='{name}']")
    rect = widget.find("property[@name='geometry']/rect")
    return tuple(int(rect.find(field).text) for field in ("x", "y", "width", "height"))


def pattern(rgb, pad):
    """The bytes of a pixel of colour `rgb` in a ZPixmap image of 32 bits a pixel."""
    return bytes((rgb[2], rgb[1], rgb[0], pad))


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = map(linear, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    """The contrast ratio of two colours, as WCAG counts it."""
    lighter, darker = sorted((luminance(a), luminance(b)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


class Picture:
    """A rectangle of the screen as one X request read it: its pixels as (red, green, blue)."""

    def __init__(self, data, width, height):
        self.data, self.width, self.height = data, width, height

    def rgb(self, x, y):
        i = 4 * (y * self.width + x)
        return self.data[i + 2], self.data[i + 1], self.data[i]

    def count(self, rgb):
        """How many pixels have exactly the colour `rgb`."""
        return self.data.count(pattern(rgb, self.data[3])) if self.data else 0

    def letters(self):
        """The pixels of the bubble's letters: dark pixels with the fill above and below them in
        their column, which the bubble's own outline never has. As {column: [rows]}."""
        found = {}
        for x in range(self.width):
            column = [self.rgb(x, y) for y in range(self.height)]
            fills = [y for y, rgb in enumerate(column) if rgb == FILL]
            if len(fills) < 2:
                continue
            rows = [y for y in range(fills[0] + 1, fills[-1]) if sum(column[y]) < 3 * 128]
            if rows:
                found[x] = rows
        return found

    def first_letter_height(self):
        """The height of the leftmost letter: the rows its columns reach, from its first column
        to the first column without letters after it."""
        columns = self.letters()
        if not columns:
            return 0
        x = min(columns)
        rows = []
        while x in columns:
            rows += columns[x]
            x += 1
        return max(rows) - min(rows) + 1

    def darkest_letter(self):
        """The colour of the darkest pixel of the letters."""
        return min((self.rgb(x, y) for x, rows in self.letters().items() for y in rows), key=sum)


class ScreenWatch(threading.Thread):
    """Reads the bubble's and the mark's rectangles of the screen every few milliseconds, each
    reading timed on the test's clock between its request and its answer. It keeps counts of the
    bubble's fill and of the mark's ink, and the picture of the bubble with the most fill."""

    def __init__(self, bubble, mark):
        super().__init__(daemon=True)
        self.bubble, self.mark = bubble, mark
        self.samples = []  # (asked, answered, fill pixels, mark pixels)
        self.fullest = None
        self.running = True
        self.started = threading.Event()

    def run(self):
        screen = display.Display()
        root = screen.screen().root
        while self.running:
            asked = time.monotonic()
            bubble = Picture(root.get_image(*self.bubble, X.ZPixmap, 0xFFFFFFFF).data, *self.bubble[2:])
            mark = Picture(root.get_image(*self.mark, X.ZPixmap, 0xFFFFFFFF).data, *self.mark[2:])
            answered = time.monotonic()
            fill = bubble.count(FILL)
            self.samples.append((asked, answered, fill, mark.count(MARK_INK)))
            if self.fullest is None or fill > self.fullest.count(FILL):
                self.fullest = bubble
            self.started.set()
            time.sleep(0.002)
        screen.close()

    def stop(self):
        self.running = False
        self.join()

    def most_fill(self):
        return max((fill for _, _, fill, _ in self.samples), default=0)


class Captions(unittest.TestCase):
    def start(self, arguments):
        self.program = Started([PROGRAM, *arguments], program_environment())
        self.addCleanup(self.program.close)
        self.window = self.program.x_window()
        self.app = self.program.accessible()
        self.placement = Placement(self.app, self.window)

    def read(self, name):
        return int(waited(f"the number in {name!r}", lambda: text(self.app, name)))

    def caption(self):
        return find(self.app, pyatspi.ROLE_NOTIFICATION, "Messaggio")

    def check(self, cue, click, arguments):
        self.start(arguments)
        muted = "--mute" in arguments
        words = WORDS[cue]
        start = self.read("partenza")
        if click == "wrong start":
            number = start + 1
            counter = None
        else:
            press(self.app, f"numero {start}")
            waited("the steps box to show after the right start", lambda: showing(self.app, pyatspi.ROLE_TEXT,
                                                                                    "passi"))
            steps = self.read("passi")
            if find(self.app, pyatspi.ROLE_RADIO_BUTTON, "INDIETRO").getState().contains(pyatspi.STATE_CHECKED):
                steps = -steps
            arrival = start + steps
            number = arrival if click == "right arrival" else next(n for n in range(21) if n != arrival)
            counter = "risposte giuste" if click == "right arrival" else "risposte sbagliate"
            counted = self.read(counter) + 1

        cue_length = wave.open(os.path.join(os.path.dirname(PROGRAM), cue)).getnframes() / 44100
        scale = self.placement.scale
        bubble_fill = 3000 * scale * scale  # the bubble's pixels when its words are shown
        bubble = self.placement.rect(*designed("Caption1"))
        mark = self.placement.rect(SLOT(number) - MARK_REACH, BUTTON_TOP - MARK_REACH,
                                   BUTTON_SIZE + 2 * MARK_REACH, BUTTON_SIZE + 2 * MARK_REACH)
        events = AccessibilityEvents("object:state-changed:showing", "object:text-changed",
                                     "object:property-change:accessible-description")
        self.addCleanup(events.process.kill)
        self.caption()  # the program has heard of the listener once it answers
        recording = SinkRecording(timed=True)
        watch = ScreenWatch(bubble, mark)
        watch.start()
        watch.started.wait(5)
        try:
            press(self.app, f"numero {number}")
            if counter:
                waited(f"{counter!r} to read {counted} after clicking {number}",
                       lambda: self.read(counter) == counted, timeout=30)
            else:
                waited(f"the words {words!r} after the wrong start {number}",
                       lambda: self.caption().queryText().getText(0, -1), timeout=30,
                       until=lambda value: value == words)
                # A screen reader may read the words before they are painted, and they stay after
                # a wrong start: the screen is watched until it has shown them, then for as long
                # as the cue lasts.
                waited("the words on the screen", watch.most_fill, timeout=30,
                       until=lambda fill: fill > bubble_fill)
                time.sleep(cue_length)
        finally:
            watch.stop()
            samples = recording.stop()
            heard = events.stop()

        # The words reach the screen no later than soon after the cue is first heard, and stay
        # at least until it ends; the mark is on the screen with them after a wrong start.
        most = watch.most_fill()
        self.assertGreater(most, bubble_fill, f"the bubble never showed in {bubble}")
        shown = [(asked, answered, marked) for asked, answered, fill, marked in watch.samples if fill > most / 2]
        first_shown = shown[0][1]  # the words are on the screen by then
        sounds = stretches(samples, loud=50)
        if muted:
            self.assertEqual(sounds, [], "a muted cue was heard")
            # The cue's time begins after the words were drawn, which the reading before the
            # first that showed them did not see yet.
            before = max((asked for asked, _, _, _ in watch.samples if asked < shown[0][0]), default=shown[0][0])
            until = before + cue_length
        else:
            self.assertEqual(len(sounds), 1, kept_recording(samples, f"one cue, heard: {sounds}"))
            first_sound, until = (recording.time_of(t) for t in sounds[0])
            self.assertLessEqual(first_shown, first_sound + SOON,
                                 f"the words reached the screen {first_shown - first_sound:.3f} s after the cue was "
                                 "first heard")
        gone = [asked for asked, _, fill, _ in watch.samples if asked > first_shown and fill <= most / 2]
        self.assertTrue(not gone or min(gone) > until,
                        f"the words left the screen {until - min(gone or [0]):.3f} s before the cue ended")
        while_heard = [marked for asked, answered, marked in shown if answered <= until]
        if click == "wrong start":
            self.assertTrue(while_heard and min(while_heard) > 40 * scale,
                            f"the mark around {number} while the cue was heard: {while_heard}")
        else:
            self.assertEqual(max(marked for _, _, _, marked in watch.samples), 0, "a mark after an answer")

        # Large enough to read from the back of a classroom, dark on light.
        letters = watch.fullest
        self.assertGreaterEqual(letters.first_letter_height(), CAP_HEIGHT * scale)
        ratio = contrast(letters.darkest_letter(), FILL)
        self.assertGreaterEqual(ratio, CONTRAST, f"the letters {letters.darkest_letter()} on {FILL}")

        # A screen reader hears the words as they come, and after the cue reads them while they
        # stand: a wrong start's words stay, an answer's go with its face.
        ours = [e for e in heard if (e["role"], e["name"]) == ("notification", "Messaggio")]
        self.assertIn({"type": "object:text-changed:insert", "text": words},
                      [{"type": e["type"], "text": e["text"]} for e in ours], heard)
        self.assertIn(("object:state-changed:showing", 1), [(e["type"], e["detail1"]) for e in ours], heard)
        caption = self.caption()
        stays = click == "wrong start"
        self.assertEqual(caption.getState().contains(pyatspi.STATE_SHOWING), stays)
        if stays:
            self.assertEqual((caption.queryText().getText(0, -1), caption.description), (words, words))
            # The next click takes the words and the mark away.
            press(self.app, f"numero {start}")
            waited("the steps box to show after the right start", lambda: showing(self.app, pyatspi.ROLE_TEXT,
                                                                                    "passi"))
            screen = display.Display().screen().root
            after = Picture(screen.get_image(*bubble, X.ZPixmap, 0xFFFFFFFF).data, *bubble[2:])
            marked = Picture(screen.get_image(*mark, X.ZPixmap, 0xFFFFFFFF).data, *mark[2:])
            self.assertEqual((after.count(FILL), marked.count(MARK_INK)), (0, 0), "words or mark after the next click")
            self.assertFalse(caption.getState().contains(pyatspi.STATE_SHOWING))


def add_cases():
    for name, cue, click, arguments in CASES:
        title = "_".join((name + " " + " ".join(arguments)).replace("-", " ").split())

        def case(self, cue=cue, click=click, arguments=arguments):
            self.check(cue, click, arguments)
        setattr(Captions, f"test_{title}", case)


add_cases()

if __name__ == "__main__":
    PROGRAM = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
