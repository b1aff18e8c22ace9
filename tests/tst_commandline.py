#!/usr/bin/python3
"""The command line as a user at a terminal meets it: --help and --version in the locale's
language without a display, one clear line and status 1 without any display, Qt's own options
passed on to Qt, and every other argument ignored. Windows appear on the X server in DISPLAY.

Usage: tst_commandline.py PROGRAM VERSION
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import Started, program_environment, script_arguments  # noqa: E402

PROGRAM = None
VERSION = None

# What start-up reads: the locale and every way of naming a display.
READ = ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
        "QT_QPA_PLATFORM")


def environment(**values):
    env = {name: value for name, value in os.environ.items() if name not in READ}
    env.update(values)
    return env


ENGLISH_HELP, ITALIAN_HELP = "Usage: gradola", "Uso: gradola"

def answered():
    """name, arguments, environment, status, what stdout starts with, stderr"""
    return [
        ("help in Italian by LANG", ["--help"], dict(LANG="it_IT.UTF-8"), 0, ITALIAN_HELP, ""),
        ("help in English by LANG", ["--help"], dict(LANG="en_GB.UTF-8"), 0, ENGLISH_HELP, ""),
        ("help in English without a locale", ["--help"], {}, 0, ENGLISH_HELP, ""),
        ("LC_ALL before LANG", ["--help"], dict(LC_ALL="C.UTF-8", LANG="it_IT.UTF-8"), 0, ENGLISH_HELP, ""),
        ("LC_MESSAGES before LANG", ["--help"], dict(LC_MESSAGES="it_CH.UTF-8", LANG="en_US.UTF-8"), 0,
         ITALIAN_HELP, ""),
        # A display that cannot be reached: opening it would end in Qt's abort, not in status 0.
        ("version among other arguments opens no display", ["extra", "--version", "--help"],
         dict(DISPLAY="unreachable.invalid:7", LANG="it_IT.UTF-8"), 0, f"gradola {VERSION}\n", ""),
        ("no display", [], {}, 1, "", "gradola: no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set): "
         "start it from a graphical session.\n"),
        ("no display, in Italian", ["extra"], dict(LANG="it_IT.UTF-8"), 1, "",
         "gradola: nessuno schermo disponibile (DISPLAY e WAYLAND_DISPLAY non sono impostate): avviatelo da una "
         "sessione grafica.\n"),
    ]


class CommandLine(unittest.TestCase):
    def test_answered_on_the_terminal(self):
        for name, arguments, env, status, stdout, stderr in answered():
            with self.subTest(name):
                done = subprocess.run([PROGRAM, *arguments], env=environment(**env), capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual((done.returncode, done.stderr), (status, stderr))
                self.assertTrue(done.stdout.startswith(stdout), done.stdout)
                if stdout in (ENGLISH_HELP, ITALIAN_HELP):
                    for needed in ("--help", "--version", "QT_SCALE_FACTOR=2 gradola"):
                        self.assertIn(needed, done.stdout)
                elif status == 1:
                    self.assertEqual(done.stdout, "")

    def test_window_with_qt_options_and_ignored_arguments(self):
        display = os.environ["DISPLAY"]
        cases = [
            # Qt alone knows where the window goes: no DISPLAY in the environment.
            ("-platform and -display", ["-platform", "xcb", "-display", display], dict(DISPLAY=None)),
            ("other arguments", ["--frobnicate", "lesson.txt", "-x"], {}),
        ]
        for name, arguments, env in cases:
            with self.subTest(name), Started([PROGRAM, *arguments], program_environment(**env)) as program:
                program.x_window()


if __name__ == "__main__":
    PROGRAM, VERSION = script_arguments(__doc__, 2)
    PROGRAM = os.path.abspath(PROGRAM)
    unittest.main(verbosity=2)
