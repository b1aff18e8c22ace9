#!/usr/bin/python3
"""The program as a person and a screen reader meet it: started as a process on the X server in
DISPLAY, seen through the X display and the accessibility bus, driven with real key presses.

Usage: tst_desktop.py PROGRAM
"""
import os
import sys
import unittest

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktoptesting  # noqa: E402
from desktoptesting import Program, named, run, text_of, wait_for  # noqa: E402


class Desktop(unittest.TestCase):
    def setUp(self):
        self.program = Program()

    def tearDown(self):
        self.program.close()

    def test_window_is_centred_with_its_title_and_icon(self):
        window = self.program.window
        self.assertEqual(run("xdotool", "getwindowname", window), "Gradola")
        geometry = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", window).splitlines())
        screen_width, screen_height = map(int, run("xdotool", "getdisplaygeometry").split())
        # Without a window manager there is no frame: the client area stands where the frame
        # of the designed 748 x 374 window would.
        self.assertEqual(int(geometry["X"]), max(0, (screen_width - 748) // 2))
        self.assertEqual(int(geometry["Y"]), max(0, (screen_height - 374) // 2))
        self.assertIn("_NET_WM_ICON(CARDINAL)", run("xprop", "-id", window, "_NET_WM_ICON"))

    def test_screen_reader_finds_every_control_by_name(self):
        app = self.program.accessible()
        self.assertEqual((app[0].getRole(), app[0].name), (pyatspi.ROLE_FRAME, "Gradola"))
        for n in range(21):
            button = named(app, pyatspi.ROLE_PUSH_BUTTON, f"numero {n}")
            self.assertTrue(button.getState().contains(pyatspi.STATE_SHOWING), f"numero {n}")
        start = named(app, pyatspi.ROLE_TEXT, "partenza")
        self.assertIn(int(text_of(start)), range(20))
        self.assertEqual(text_of(named(app, pyatspi.ROLE_TEXT, "risposte giuste")), "0")
        self.assertEqual(text_of(named(app, pyatspi.ROLE_TEXT, "risposte sbagliate")), "0")
        self.assertEqual(text_of(named(app, pyatspi.ROLE_TEXT, "numero più alto")), "20")
        for hidden in ("tartaruga", "freccia rossa della partenza", "faccina contenta: giusto"):
            image = named(app, pyatspi.ROLE_IMAGE, hidden)
            self.assertFalse(image.getState().contains(pyatspi.STATE_SHOWING), hidden)
        label = named(app, pyatspi.ROLE_LABEL, "PARTENZA")
        targets = [r.getTarget(0) for r in label.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABEL_FOR]
        self.assertEqual([t.name for t in targets], ["partenza"])

    def test_c_closes_the_program(self):
        self.program.key("c")
        self.assertTrue(self.program.ended())

    def test_c_in_the_highest_number_box_types_and_alt_c_closes(self):
        app = self.program.accessible()
        box = named(app, pyatspi.ROLE_TEXT, "numero più alto")
        # From the button "0" back to the box, whose text the Tab selects; "c" replaces it.
        self.program.key("shift+Tab", "c")
        wait_for(lambda: text_of(box) == "c", "the highest number box to read 'c'", timeout=3)
        self.assertFalse(self.program.ended(timeout=0.5))
        self.program.key("alt+c")
        self.assertTrue(self.program.ended())


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    desktoptesting.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
