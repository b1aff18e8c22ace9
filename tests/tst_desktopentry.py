#!/usr/bin/python3
"""The desktop entry as a launcher uses it: its command lines, read from the file, parsed the way
GLib's launchers parse them, and run with the program found on the PATH, on the X server in
DISPLAY.

Usage: tst_desktopentry.py PROGRAM DESKTOP_FILE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (Started, program_environment, script_arguments, waited, x_geometry,  # noqa: E402
                            x_wm_class)

PROGRAM = None
DESKTOP_FILE = None


def command_line(group):
    """The argv a launcher runs for the Exec key of `group`: field codes dropped, then split as a
    shell would (g_shell_parse_argv, as GLib's launchers do)."""
    entry = GLib.KeyFile()
    entry.load_from_file(DESKTOP_FILE, GLib.KeyFileFlags.NONE)
    line = entry.get_string(group, "Exec")
    line = re.sub(r"%[fFuUdDnNickvm]", "", line).replace("%%", "%")
    return GLib.shell_parse_argv(line)[1]


def desktop_value(group, key):
    entry = GLib.KeyFile()
    entry.load_from_file(DESKTOP_FILE, GLib.KeyFileFlags.NONE)
    return entry.get_string(group, key)


class DesktopEntry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The PATH holds the program as an installation does: a link named gradola.
        cls.path = tempfile.mkdtemp(prefix="gradola-path-")
        os.symlink(PROGRAM, os.path.join(cls.path, "gradola"))
        cls.env = program_environment(PATH=cls.path + os.pathsep + os.environ["PATH"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.path)

    def launch(self, group):
        program = Started(command_line(group), self.env)
        self.addCleanup(program.close)
        return program.x_window()

    def test_window_class_is_the_entry_s_startup_class_and_id(self):
        window = self.launch("Desktop Entry")
        desktop_id = os.path.basename(DESKTOP_FILE).removesuffix(".desktop")
        self.assertEqual(desktop_value("Desktop Entry", "StartupWMClass"), desktop_id)
        self.assertEqual(x_wm_class(window), ("gradola", desktop_id))

    def test_large_screen_action_starts_the_game_full_screen(self):
        actions = desktop_value("Desktop Entry", "Actions").rstrip(";").split(";")
        self.assertEqual(actions, ["LargeScreen"])
        group = "Desktop Action LargeScreen"
        self.assertEqual(desktop_value(group, "Name"), "Large screen")
        entry = GLib.KeyFile()
        entry.load_from_file(DESKTOP_FILE, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
        self.assertEqual(entry.get_locale_string(group, "Name", "it"), "Schermo grande (LIM)")

        screen = tuple(map(int, subprocess.run(["xdotool", "getdisplaygeometry"], check=True,
                                               capture_output=True, text=True).stdout.split()))
        big = self.launch(group)
        waited(f"the large-screen window to cover the whole screen {screen} (x, y, width, height)",
               lambda: x_geometry(big), until=lambda geometry: geometry == (0, 0, *screen), timeout=5)
        state = subprocess.run(["xprop", "-id", big, "_NET_WM_STATE"], check=True, capture_output=True,
                               text=True).stdout
        self.assertIn("_NET_WM_STATE_FULLSCREEN", state)

if __name__ == "__main__":
    PROGRAM, DESKTOP_FILE = map(os.path.abspath, script_arguments(__doc__, 2))
    unittest.main(verbosity=2)
