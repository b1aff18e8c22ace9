#!/usr/bin/python3
"""The program as a person and a screen reader meet it: started as a process on the X server in
DISPLAY, seen through the X display and the accessibility bus, driven with real key presses.

Usage: tst_desktop.py PROGRAM
"""
import os
import subprocess
import sys
import time
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (Started, find, program_environment, script_arguments, text,  # noqa: E402
                            waited, x_geometry)

PROGRAM = None


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


class Desktop(unittest.TestCase):
    def setUp(self):
        self.program = Started([PROGRAM], program_environment())
        self.window = self.program.x_window()

    def tearDown(self):
        self.program.close()

    def key(self, *keys):
        # One xdotool: the keys follow the focus with nothing between.
        run("xdotool", "windowfocus", "--sync", self.window, "key", "--delay", "50", *keys)

    def test_window_is_centred_with_its_title_and_icon(self):
        self.assertEqual(run("xdotool", "getwindowname", self.window), "Gradola")
        x, y, _, _ = x_geometry(self.window)
        screen_width, screen_height = map(int, run("xdotool", "getdisplaygeometry").split())
        # Without a window manager there is no frame: the client area stands where the frame
        # of the designed 748 x 374 window would.
        self.assertEqual(x, max(0, (screen_width - 748) // 2))
        self.assertEqual(y, max(0, (screen_height - 374) // 2))
        self.assertIn("_NET_WM_ICON(CARDINAL)", run("xprop", "-id", self.window, "_NET_WM_ICON"))

    def test_screen_reader_finds_every_control_by_name(self):
        app = self.program.accessible()
        self.assertEqual((app[0].getRole(), app[0].name), (pyatspi.ROLE_FRAME, "Gradola"))
        for n in range(21):
            button = find(app, pyatspi.ROLE_PUSH_BUTTON, f"numero {n}")
            self.assertTrue(button.getState().contains(pyatspi.STATE_SHOWING), f"numero {n}")
        self.assertIn(int(text(app, "partenza")), range(20))
        self.assertEqual(text(app, "risposte giuste"), "0")
        self.assertEqual(text(app, "risposte sbagliate"), "0")
        self.assertEqual(text(app, "numero più alto"), "20")
        for hidden in ("tartaruga", "freccia rossa della partenza", "faccina contenta: giusto"):
            image = find(app, pyatspi.ROLE_IMAGE, hidden)
            self.assertFalse(image.getState().contains(pyatspi.STATE_SHOWING), hidden)
        label = find(app, pyatspi.ROLE_LABEL, "PARTENZA")
        targets = [r.getTarget(0) for r in label.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABEL_FOR]
        self.assertEqual([t.name for t in targets], ["partenza"])

    def test_screen_reader_changes_the_highest_number_and_no_other_box(self):
        """The start, the steps and the two counters hold the game's state: a screen reader reads
        them and cannot edit them, in any of the ways AT-SPI edits a text. The highest number
        takes the edits, as typing into it does."""
        app = self.program.accessible()
        ways = {  # how each way edits, and what it makes of the text "20"
            "SetTextContents": (lambda edit, length: edit.setTextContents("6"), "6"),
            "InsertText": (lambda edit, length: edit.insertText(length, "x", 1), "20x"),
            "DeleteText": (lambda edit, length: edit.deleteText(0, 1), "0"),
        }
        cases = [(box, way) for box in ("partenza", "passi", "risposte giuste", "risposte sbagliate",
                                        "numero più alto") for way in ways]
        for box, way in cases:
            with self.subTest(box=box, way=way):
                accessible = find(app, pyatspi.ROLE_TEXT, box)
                before = text(app, box)
                try:
                    edit = accessible.queryEditableText()
                except NotImplementedError:
                    edit = None
                if box == "numero più alto":
                    self.assertIsNotNone(edit, "the highest number offers no EditableText")
                    edit.setTextContents("20")
                    waited("the highest number to read 20", lambda: text(app, box), timeout=3,
                           until=lambda value: value == "20")
                    change, after = ways[way]
                    change(edit, 2)
                    waited(f"the highest number to read {after!r} after {way}", lambda: text(app, box),
                           timeout=3, until=lambda value, after=after: value == after)
                else:
                    if edit is not None:
                        ways[way][0](edit, len(before))
                    self.assertEqual(text(app, box), before)
                    self.assertIsNone(edit, f"{box!r} offers EditableText")

    def test_c_closes_the_program(self):
        self.key("c")
        self.assertEqual(self.program.ended(), 0)

    def test_c_in_the_highest_number_box_types_and_alt_c_closes(self):
        app = self.program.accessible()
        # From the button "0" back to the box, whose text the Tab selects; "c" replaces it.
        self.key("shift+Tab", "c")
        waited("the highest number box to read 'c'", lambda: text(app, "numero più alto"),
               timeout=3, until=lambda value: value == "c")
        time.sleep(0.5)  # time enough for a close that the C might have asked for
        self.assertIsNone(self.program.process.poll(), "C typed into the box closed the program")
        self.key("alt+c")
        self.assertEqual(self.program.ended(), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
