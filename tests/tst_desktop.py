#!/usr/bin/python3
"""The program as a person and a screen reader meet it: started as a process on the X server in
DISPLAY, seen through the X display and the accessibility bus, driven with real key presses.

Usage: tst_desktop.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

PROGRAM = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def wait_for(predicate, timeout=10.0, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Program:
    """The program started from a folder other than its own, as a user starts it."""

    def __init__(self):
        self.cwd = tempfile.mkdtemp(prefix="gradola-cwd-")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([PROGRAM], cwd=self.cwd, env=env)
        self.window = wait_for(self._find_window)
        if not self.window:
            self.process.kill()
            raise AssertionError("no window appeared")

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def key(self, *keys):
        run("xdotool", "windowfocus", "--sync", self.window)
        run("xdotool", "key", "--delay", "50", *keys)

    def ended(self, timeout=5.0):
        try:
            return self.process.wait(timeout) == 0
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.rmdir(self.cwd)

    def accessible(self):
        def find():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                    return app
            return None
        app = wait_for(find)
        if app is None:
            raise AssertionError("the program is not on the accessibility bus")
        return app


def named(app, role, name):
    return pyatspi.findDescendant(app, lambda a: a is not None and a.getRole() == role and a.name == name)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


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
            self.assertIsNotNone(button, f"numero {n}")
            self.assertTrue(button.getState().contains(pyatspi.STATE_SHOWING))
        start = named(app, pyatspi.ROLE_TEXT, "partenza")
        self.assertIn(int(text_of(start)), range(20))
        self.assertEqual(text_of(named(app, pyatspi.ROLE_TEXT, "risposte giuste")), "0")
        self.assertEqual(text_of(named(app, pyatspi.ROLE_TEXT, "risposte sbagliate")), "0")
        self.assertEqual(text_of(named(app, pyatspi.ROLE_TEXT, "numero più alto")), "20")
        for hidden in ("tartaruga", "freccia rossa della partenza", "faccina contenta: giusto"):
            image = named(app, pyatspi.ROLE_IMAGE, hidden)
            self.assertIsNotNone(image, hidden)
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
        self.assertTrue(wait_for(lambda: text_of(box) == "c", timeout=3), text_of(box))
        self.assertFalse(self.program.ended(timeout=0.5))
        self.program.key("alt+c")
        self.assertTrue(self.program.ended())


if __name__ == "__main__":
    if not PROGRAM:
        sys.exit(__doc__)
    unittest.main(verbosity=2)
