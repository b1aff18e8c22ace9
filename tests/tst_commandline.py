#!/usr/bin/python3
"""The command line as a user at a terminal meets it: --help and --version in the locale's
language without a display, one clear line and status 1 without any display or with an X display
that cannot be opened, one clear line and status 2 for a bad --scale, an unknown option or a stray
argument, the window drawn bigger by a good --scale, and Qt's own options passed on to Qt.
Windows appear on the X server in DISPLAY.

Usage: tst_commandline.py PROGRAM VERSION
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import Started, program_environment, script_arguments, waited, x_geometry  # noqa: E402

PROGRAM = None
VERSION = None

# What start-up reads: the locale and every way of naming a display.
READ = ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
        "XDG_SESSION_TYPE", "QT_QPA_PLATFORM")

# An X display that nothing can answer: "unix:" allows its socket alone, with no fall-back to TCP,
# and that socket is absent (see x_display_absent).
UNREACHABLE_NUMBER = 65000
UNREACHABLE = f"unix:{UNREACHABLE_NUMBER}"


def x_display_absent(number):
    """Whether neither the socket file of X display `number` nor its abstract socket exists."""
    path = f"/tmp/.X11-unix/X{number}"
    with open("/proc/net/unix", encoding="utf-8") as f:
        sockets = {line.split()[-1] for line in f.read().splitlines()[1:] if len(line.split()) > 7}
    return not os.path.exists(path) and path not in sockets and "@" + path not in sockets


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
        ("no display, in Italian", ["--mute"], dict(LANG="it_IT.UTF-8"), 1, "",
         "gradola: nessuno schermo disponibile (DISPLAY e WAYLAND_DISPLAY non sono impostate): avviatelo da una "
         "sessione grafica.\n"),
        # Refused before anything else is looked at, even the display.
        ("scale out of range", ["--scale", "5"], {}, 2, "", 'gradola: --scale wants a number from 1 to 4, not "5".\n'),
        ("scale not a number, in Italian", ["--scale=grande"], dict(LANG="it_IT.UTF-8"), 2, "",
         'gradola: --scale vuole un numero da 1 a 4, non "grande".\n'),
        ("scale without a value", ["-style", "fusion", "--scale"], dict(DISPLAY=os.environ.get("DISPLAY", ":0")), 2, "",
         "gradola: --scale wants a number from 1 to 4.\n"),
        ("help before a bad scale", ["--scale", "0", "--help"], {}, 0, ENGLISH_HELP, ""),
        # A misspelt option no longer starts the game as if it were not there.
        ("a misspelt option", ["--fulscreen"], dict(DISPLAY=os.environ.get("DISPLAY", ":0")), 2, "",
         'gradola: unknown option "--fulscreen"; gradola --help lists the options.\n'),
        ("an unknown option, in Italian", ["--mute", "-x"], dict(LANG="it_IT.UTF-8"), 2, "",
         'gradola: opzione sconosciuta "-x"; gradola --help elenca le opzioni.\n'),
        ("a value for an option that takes none", ["--no-quit=1"], {}, 2, "",
         'gradola: --no-quit takes no value, not "1".\n'),
        ("a stray argument", ["--mute", "lesson.txt"], {}, 2, "",
         'gradola: unexpected argument "lesson.txt"; gradola --help lists the options.\n'),
        # Qt would end in its own abort (status 134) for these.
        ("unreachable display", [], dict(DISPLAY=UNREACHABLE), 1, "",
         f'gradola: cannot open display "{UNREACHABLE}": start it from a graphical session.\n'),
        ("unreachable display with xcb chosen", [], dict(DISPLAY=UNREACHABLE, QT_QPA_PLATFORM="xcb"), 1, "",
         f'gradola: cannot open display "{UNREACHABLE}": start it from a graphical session.\n'),
        ("unreachable display of -display over DISPLAY, in Italian",
         ["-platform", "xcb", "-display", UNREACHABLE], dict(DISPLAY=os.environ.get("DISPLAY", ":0"),
                                                            LANG="it_IT.UTF-8"), 1, "",
         f'gradola: impossibile aprire lo schermo "{UNREACHABLE}": avviatelo da una sessione grafica.\n'),
    ]


class CommandLine(unittest.TestCase):
    def test_answered_on_the_terminal(self):
        self.assertTrue(x_display_absent(UNREACHABLE_NUMBER), UNREACHABLE)
        for name, arguments, env, status, stdout, stderr in answered():
            with self.subTest(name):
                done = subprocess.run([PROGRAM, *arguments], env=environment(**env), capture_output=True,
                                      text=True, timeout=30)
                self.assertEqual((done.returncode, done.stderr), (status, stderr))
                self.assertTrue(done.stdout.startswith(stdout), done.stdout)
                if stdout in (ENGLISH_HELP, ITALIAN_HELP):
                    # Every option, each of the teacher's with an example, on a terminal's width.
                    for needed in ("--help", "--version", "gradola --scale 2", "gradola --scale fit",
                                   "gradola --fullscreen", "gradola --mute", "gradola --no-quit"):
                        self.assertIn(needed, done.stdout)
                    for line in done.stdout.splitlines():
                        self.assertLessEqual(len(line), 80, line)
                elif status != 0:
                    self.assertEqual(done.stdout, "")

    def test_unreachable_x_display_left_alone_where_qt_will_not_use_it_alone(self):
        """Where Qt opens another platform, or may fall back to one, an X display that cannot be
        opened stops nothing: the program starts and runs until it is closed."""
        self.assertTrue(x_display_absent(UNREACHABLE_NUMBER), UNREACHABLE)
        cases = [
            ("QT_QPA_PLATFORM=offscreen", [], dict(QT_QPA_PLATFORM="offscreen")),
            ("-platform offscreen over QT_QPA_PLATFORM=xcb", ["-platform", "offscreen"], dict(QT_QPA_PLATFORM="xcb")),
            ("xcb, else offscreen", [], dict(QT_QPA_PLATFORM="xcb;offscreen")),
        ]
        for name, arguments, env in cases:
            env = dict(env, DISPLAY=UNREACHABLE, WAYLAND_DISPLAY=None, WAYLAND_SOCKET=None, XDG_SESSION_TYPE=None)
            with self.subTest(name), Started([PROGRAM, *arguments], program_environment(**env)) as program:
                # A refusal comes at once, before Qt starts.
                try:
                    program.process.wait(3)
                except subprocess.TimeoutExpired:
                    continue
                self.fail(program.state())

    def test_window_with_qt_options_and_ours(self):
        display = os.environ["DISPLAY"]
        cases = [
            # Qt alone knows where the window goes: no DISPLAY in the environment.
            ("-platform and -display", ["-platform", "xcb", "-display", display], dict(DISPLAY=None)),
            ("--platform and --display among ours",
             ["--mute", "--platform", "xcb", "--no-quit", "--display", display, "-style=fusion"],
             dict(DISPLAY=None)),
        ]
        for name, arguments, env in cases:
            with self.subTest(name), Started([PROGRAM, *arguments], program_environment(**env)) as program:
                program.x_window()

    def test_scale_sizes_the_window(self):
        """--scale draws the whole window that many times as big, over QT_SCALE_FACTOR."""
        with Started([PROGRAM], program_environment(QT_SCALE_FACTOR=None)) as plain:
            _, _, width, height = x_geometry(plain.x_window())
        cases = [
            ("--scale 2", ["--scale", "2"], {}, 2),
            ("--scale=1.5 among Qt's options", ["-style", "fusion", "--scale=1.5"], {}, 1.5),
            ("over QT_SCALE_FACTOR", ["--scale", "2"], dict(QT_SCALE_FACTOR="3"), 2),
        ]
        for name, arguments, env, factor in cases:
            env.setdefault("QT_SCALE_FACTOR", None)
            with self.subTest(name), Started([PROGRAM, *arguments], program_environment(**env)) as program:
                window = program.x_window()
                # A half pixel of a fractional factor may round either way.
                expected = (width * factor, height * factor)
                waited(f"the window to measure {expected[0]:g} x {expected[1]:g} (width, height)",
                       lambda: x_geometry(window)[2:], timeout=5,
                       until=lambda size: all(abs(got - want) <= 0.5 for got, want in zip(size, expected)))


if __name__ == "__main__":
    PROGRAM, VERSION = script_arguments(__doc__, 2)
    PROGRAM = os.path.abspath(PROGRAM)
    unittest.main(verbosity=2)
