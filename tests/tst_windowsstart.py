#!/usr/bin/python3
"""What the Windows program says at start-up (--help, --version, a refused option) where a person
meets it, under Wine on the servers of scripts/with-test-servers. gradola.exe is a windowed
program, with no console of its own:
- with its standard output and error led to pipes or files (a script, `gradola.exe --version >
  v.txt`), the text goes there, in UTF-8;
- started from a console without redirection (cmd.exe's `start /wait`, which gives it no standard
  handles), the text goes to that console;
- started with neither (a shortcut, Explorer: Wine's `start /unix` from a pipe), it shows in a
  message box titled "Gradola", with the information icon for an answer and the error icon for an
  error; the exit status waits for the box to be closed.
The language: the locale variables first (Wine hands LANG, LC_ALL and LC_MESSAGES over to the
Windows program's environment), else the language Windows shows its user. Wine takes that from
the Linux locale of the Wine process: from LC_MESSAGES once glibc has the locale, else from LC_ALL
alone. So the test makes Windows Italian with LC_ALL, and hides the variable from the program
through cmd.exe ("set LC_ALL="), as an Italian Windows user has no such variable.

Usage: tst_windowsstart.py WINE_RUN PROGRAM.exe VERSION
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import script_arguments, waited  # noqa: E402

WINE_RUN = PROGRAM = VERSION = None
LOCALE = ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE")

ENGLISH_HELP, ITALIAN_HELP = "Usage: gradola [OPTION]...\n", "Uso: gradola [OPZIONE]...\n"
ENGLISH_LICENCE = "Free software: GNU GPL, version 3 or later. There is no warranty.\n"
ITALIAN_LICENCE = "Software libero: GNU GPL, versione 3 o successiva. Nessuna garanzia.\n"
BAD_SCALE = 'gradola: --scale wants a number from 1 to 4, not "9".\n'
BAD_SCALE_IT = 'gradola: --scale vuole un numero da 1 a 4, non "9".\n'

# wine-run, a bash script, warns on its standard error that it cannot take a locale that glibc
# lacks (LC_ALL=it_IT.UTF-8 is there for Wine); those lines are not the program's.
SHELL_WARNING = re.compile(r"^\S*bash: warning: setlocale: .*\n", re.M)


def environment(variables, windows_italian=False):
    """The test's environment less every locale variable, with `variables` set; Wine takes an
    Italian Windows from LC_ALL when `windows_italian`."""
    env = {name: value for name, value in os.environ.items() if name not in LOCALE}
    env.update(variables)
    if windows_italian:
        env["LC_ALL"] = "it_IT.UTF-8"
    return env


def run(arguments, variables=None, windows_italian=False, stdout=subprocess.PIPE):
    """gradola.exe with `arguments`, its standard output and error led to pipes (or its output
    to the file `stdout`). `variables` are the locale variables its environment holds. With
    `windows_italian` Windows speaks Italian, and cmd.exe starts the program with LC_ALL
    removed, then `variables` set, in its environment."""
    variables = variables or {}
    if windows_italian:
        line = "".join(f"set {name}={value}&& " for name, value in
                       [("LC_ALL", "")] + list(variables.items()))
        command = [WINE_RUN, "cmd", "/c", line + windows_path(PROGRAM) + "".join(
            " " + argument for argument in arguments)]
        env = environment({}, windows_italian=True)
    else:
        command = [WINE_RUN, PROGRAM, *arguments]
        env = environment(variables)
    # The first start may make the Wine prefix too (scripts/wine-run), or wait for another test
    # making it.
    done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=600)
    return done.returncode, done.stdout, SHELL_WARNING.sub("", utf8(done.stderr))


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def utf8(data):
    """The text of `data`, which must be UTF-8."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as error:
        raise AssertionError(f"not UTF-8 ({error}): {data!r}") from None


def kill_group(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class Answered(unittest.TestCase):
    def test_on_pipes(self):
        cases = [
            # name, arguments, locale variables, Windows Italian, status, stdout, stderr
            ("help", ["--help"], {}, False, 0, ENGLISH_HELP, ""),
            ("version", ["--version"], {}, False, 0, f"gradola {VERSION}\n{ENGLISH_LICENCE}", ""),
            ("bad scale", ["--scale", "9"], {}, False, 2, "", BAD_SCALE),
            ("misspelt option", ["--fulscreen"], {}, False, 2, "",
             'gradola: unknown option "--fulscreen"; gradola --help lists the options.\n'),
            # Wine hands LANG over to the program as it is.
            ("help by LANG", ["--help"], dict(LANG="it_IT.UTF-8"), False, 0, ITALIAN_HELP, ""),
            ("version by LANG", ["--version"], dict(LANG="it_IT.UTF-8"), False, 0,
             f"gradola {VERSION}\n{ITALIAN_LICENCE}", ""),
            ("bad scale by LANG", ["--scale", "9"], dict(LANG="it_IT.UTF-8"), False, 2, "", BAD_SCALE_IT),
            ("LC_MESSAGES before LANG", ["--help"],
             dict(LANG="en_US.UTF-8", LC_MESSAGES="it_IT.UTF-8"), False, 0, ITALIAN_HELP, ""),
            # An Italian Windows user, with no locale variable.
            ("help by Windows", ["--help"], {}, True, 0, ITALIAN_HELP, ""),
            ("bad scale by Windows", ["--scale", "9"], {}, True, 2, "", BAD_SCALE_IT),
            # A variable, set by a Unix-like shell on Windows, speaks before Windows.
            ("English LANG on an Italian Windows", ["--help"], dict(LANG="en_US.UTF-8"), True, 0,
             ENGLISH_HELP, ""),
        ]
        for name, arguments, variables, windows_italian, status, stdout, stderr in cases:
            with self.subTest(name):
                code, out, err = run(arguments, variables, windows_italian)
                out = utf8(out)
                self.assertEqual((code, err), (status, stderr), out)
                if stdout in (ENGLISH_HELP, ITALIAN_HELP):
                    self.assertTrue(out.startswith(stdout), out)
                    for needed in ("--help", "--version", "--scale", "gradola --scale 2"):
                        self.assertIn(needed, out)
                    if stdout == ITALIAN_HELP:  # in UTF-8, whatever Windows' code pages
                        self.assertIn("FATTORE volte più grande", out)
                else:
                    self.assertEqual(out, stdout)

    def test_into_a_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "v.txt")
            with open(path, "wb") as out:
                code, _, err = run(["--version"], dict(LANG="it_IT.UTF-8"), stdout=out)
            with open(path, "rb") as out:
                self.assertEqual((code, err, utf8(out.read())),
                                 (0, "", f"gradola {VERSION}\n{ITALIAN_LICENCE}"))

    def test_on_the_console_of_the_starting_program(self):
        """cmd.exe on a terminal: `start /wait` gives the windowed program no standard handles,
        and it writes on cmd.exe's console, which Wine draws on the terminal (tmux here, its
        locale UTF-8). The value echoed shows the text arrives whole, "ù" and all, although the
        console's code page (437) has no UTF-8 and Windows' (1252) is not the console's."""
        cases = [
            ("help", ["--help"], 0, ["Usage: gradola [OPTION]...", "  --help          show this help and exit"]),
            ("bad scale", ["--scale", "più"], 2,
             ['gradola: --scale wants a number from 1 to 4, not "più".']),
        ]
        for name, arguments, status, lines in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                socket = os.path.join(folder, "tmux")
                env = environment(dict(LANG="C.UTF-8"))
                env.pop("TMUX", None)
                shell = " ".join(shlex.quote(word) for word in
                                 [WINE_RUN, "cmd", "/c", "start", "/wait", "/unix", PROGRAM, *arguments])
                shell += '; echo "status $?"; sleep 600'
                subprocess.run(["tmux", "-u", "-S", socket, "-f", "/dev/null", "new-session", "-d",
                                "-x", "200", "-y", "60", shell], env=env, check=True)
                try:
                    def screen():
                        return subprocess.run(["tmux", "-S", socket, "capture-pane", "-p", "-J"],
                                              env=env, capture_output=True, check=True).stdout
                    shown = utf8(waited(f"{arguments} to end on the console", screen, timeout=300,
                                        until=lambda text: re.search(rb"^status \d+$", text, re.M)))
                finally:
                    subprocess.run(["tmux", "-S", socket, "kill-server"], env=env, capture_output=True)
                shown_lines = [line.rstrip() for line in shown.splitlines()]
                self.assertIn(f"status {status}", shown_lines, shown)
                for line in lines:
                    self.assertIn(line, shown_lines, shown)


# How Wine's message box traces its text (WINEDEBUG=trace+msgbox): a C string, "\xxxx" for a
# character beyond ASCII, cut after some hundred characters with "...".
TRACED = re.compile(r'trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"(\.\.\.)?')


def traced_text(stderr):
    found = TRACED.search(stderr)
    if not found:
        return None
    escapes = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}
    text = re.sub(r"\\([0-9a-fA-F]{4}|.)",
                  lambda m: chr(int(m.group(1), 16)) if len(m.group(1)) == 4 else escapes[m.group(1)],
                  found.group(1))
    return text, bool(found.group(2))


def colours(window):
    """How many pixels of the X window are plainly red, and how many plainly blue."""
    raw = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    red = blue = 0
    for i in range(0, len(raw) - 2, 3):
        r, g, b = raw[i], raw[i + 1], raw[i + 2]
        if r > 170 and g < 90 and b < 90:
            red += 1
        elif b > 150 and r < 120 and b - g > 40:
            blue += 1
    return red, blue


class MessageBox(unittest.TestCase):
    def test_started_from_a_shortcut(self):
        """Wine's `start /unix`, run from a pipe, starts the program as Explorer does: no
        standard handles, no console to join."""
        cases = [
            # name, arguments, locale variables, status, the icon's colour, text shown (None:
            # the help, whose trace is cut)
            ("help", ["--help"], {}, 0, "blue", None),
            ("version", ["--version"], {}, 0, "blue", f"gradola {VERSION}\n{ENGLISH_LICENCE}".strip()),
            ("bad scale", ["--scale", "9"], {}, 2, "red", BAD_SCALE.strip()),
            ("bad scale in Italian", ["--scale", "9"], dict(LANG="it_IT.UTF-8"), 2, "red",
             BAD_SCALE_IT.strip()),
            # The value echoed, whole: Wine reads the argument in the Linux locale's encoding,
            # which must be one glibc has (it has no it_IT.UTF-8 on a bare machine).
            ("bad scale beyond ASCII", ["--scale", "più"], dict(LANG="C.UTF-8"), 2, "red",
             'gradola: --scale wants a number from 1 to 4, not "più".'),
        ]
        for name, arguments, variables, status, icon, text in cases:
            with self.subTest(name), tempfile.TemporaryFile() as err:
                env = environment(variables)
                env["WINEDEBUG"] = "-all,trace+msgbox"
                process = subprocess.Popen([WINE_RUN, "start", "/wait", "/unix", PROGRAM, *arguments],
                                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=err, start_new_session=True)
                try:
                    def box():
                        if process.poll() is not None:
                            raise AssertionError(f"ended with status {process.returncode} and no box")
                        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Gradola$"],
                                               capture_output=True, text=True).stdout.split()
                        return found[0] if found else None
                    window = waited(f"the box of {arguments}", box, timeout=300)
                    # Drawn once its text is there: the icon is drawn with it.
                    red, blue = waited("the box drawn", lambda: colours(window), timeout=30,
                                       until=lambda counts: max(counts) >= 30)
                    self.assertEqual("red" if red > blue else "blue", icon, (red, blue))

                    def closed():
                        subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True,
                                       timeout=10)
                        subprocess.run(["xdotool", "key", "--window", window, "Return"], capture_output=True,
                                       timeout=10)
                        try:
                            return process.wait(2) is not None
                        except subprocess.TimeoutExpired:
                            return False
                    waited("the box closed with Return, and the program ended", closed, timeout=60, step=0)
                    self.assertEqual(process.returncode, status)
                    self.assertEqual(process.stdout.read(), b"")
                finally:
                    kill_group(process)
                    process.stdout.close()
                err.seek(0)
                traced = traced_text(utf8(err.read()))
                self.assertIsNotNone(traced, "no message box traced")
                shown, cut = traced
                if text is None:
                    self.assertTrue(cut and shown.startswith(ENGLISH_HELP), shown)
                else:
                    self.assertEqual((shown, cut), (text, False))


if __name__ == "__main__":
    WINE_RUN, PROGRAM, VERSION = script_arguments(__doc__, 3)
    for tool in ("tmux", "xdotool", "import"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: scripts/install-deps test windows")
    unittest.main()
