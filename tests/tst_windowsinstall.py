#!/usr/bin/python3
"""The Windows installer and zip as a school uses them, under Wine, in a Wine prefix of the
test's own made afresh in a temporary folder (so nothing one run installs is seen by another),
on the X and sound servers of scripts/with-test-servers:

- the installer, silent (/S), for one user into a folder given with /D=, and for all users (as
  administrator, which every Wine process is) into Program Files: exactly the program, its cues,
  the DLLs and plugins it loads and no other, all stripped, the licences and the uninstaller; the
  uninstall entry in the user's or the machine's registry; the two Start menu shortcuts;
- the game started through its Start menu shortcut, from the installed folder alone (no Qt
  outside it), plays a cue when a number on the line is clicked; the large-screen shortcut
  shows it twice as big;
- the zip holds the same folder, and the program runs from it; its licenses folder holds the
  texts of the DLLs' licences, and an index that names each program file and DLL with its
  licence, and the Debian source package, version and configuration of the Qt;
- the silent uninstaller leaves no file, folder, shortcut or registry key of its install behind:
  the prefix's files and registry keys are as they were before the install.

Usage: tst_windowsinstall.py BUILD_DIR VERSION
"""
import hashlib
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (RATE, Input, button_centre, SinkRecording, cue_samples, envelope, likeness,  # noqa: E402
                            waited)

BUILD = VERSION = None
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
TRIPLE = "x86_64-w64-mingw32"
WINDOWS_DLLS = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
UNINSTALL_PARENT = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL_PARENT + r"\Gradola"
CUES = ("bene.wav", "male.wav", "riprova.wav")
PLUGINS = ("platforms/qwindows.dll", "styles/qwindowsvistastyle.dll")
UNINSTALLER = "Uninstall.exe"
BUILD_QT = os.path.join(SOURCE, "scripts", "build-qt-windows")
# Each licence file in licenses/, with phrases that show it is the text it should be (spaces
# and line breaks counting as one space): how it starts, how it ends (None: as its package
# ends it), and what else it holds.
LICENSES = {
    "LGPL-3.txt": ("GNU LESSER GENERAL PUBLIC LICENSE Version 3, 29 June 2007",
                   "permanent authorization for you to choose that version for the Library.",
                   'the "GNU GPL" refers to version 3 of the GNU General Public License'),
    "GPL-3.txt": ("GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007",
                  "<https://www.gnu.org/licenses/why-not-lgpl.html>.", "END OF TERMS AND CONDITIONS"),
    "GCC-exception-3.1.txt": ("GCC RUNTIME LIBRARY EXCEPTION Version 3.1, 31 March 2009",
                              "requirements of the license of GCC.", "1. Grant of Additional Permission."),
    "winpthreads.txt": ("Files: mingw-w64-libraries/winpthreads/* Copyright: 2011-2016 mingw-w64 project "
                        "License: expat", None, "License: BSD-3-clause-Lockless",
                        "License: expat Permission is hereby granted, free of charge,"),
    "mingw-w64-copyright.txt": ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/ "
                                "Upstream-Name: mingw-w64", None, "Files: mingw-w64-libraries/winpthreads/*"),
    "qt6-base-copyright.txt": ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/ "
                               "Upstream-Name: qtbase-everywhere-src", None, "Files: src/3rdparty/freetype/*",
                               "Files: src/3rdparty/harfbuzz-ng/*", "Files: src/3rdparty/pcre2/src/*"),
}
# What they must not hold: the text after the exception in GCC's copyright file, the licence of
# winpthreads' tests, which are not in the DLL.
NOT_IN_LICENSES = {"GCC-exception-3.1.txt": ("libquadmath",), "winpthreads.txt": ("tests_pthread", "LGPL")}
LICENSE_INDEX = "licenses/README.txt"
SHORTCUTS = ("Gradola.lnk", "Gradola (schermo grande).lnk")
# Where Wine notes the sound devices the first time a program opens one (the game, for its cue),
# as Windows does: nothing of the install's.
WINE_SOUND_DEVICES = (r"Software\Microsoft\Windows\CurrentVersion\MMDevices" + "\\",
                      r"Software\Wine\Drivers\winepulse.drv" + "\\")


def imports(path):
    """The DLLs a program or DLL imports, in lower case."""
    headers = subprocess.run([f"{TRIPLE}-objdump", "-p", path], capture_output=True, text=True,
                             check=True).stdout
    return {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}


def is_windows_own(dll):
    # API sets (api-ms-win-*) are names the loader maps to Windows' own DLLs.
    return dll.startswith("api-ms-win-") or os.path.exists(os.path.join(WINDOWS_DLLS, dll))


def is_stripped(path):
    sections = subprocess.run([f"{TRIPLE}-objdump", "-h", path], capture_output=True, text=True,
                              check=True).stdout
    symbols = subprocess.run([f"{TRIPLE}-nm", path], capture_output=True, text=True)
    return ".debug" not in sections and symbols.stdout.strip() == ""


def folder_files(folder):
    """Every file under `folder`, as relative paths with "/"."""
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return found


def windows_path(path):
    """A Linux path as Wine sees it, on its drive Z: (the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Prefix:
    """A Wine prefix of the test's own, with a home folder of its own (Wine links the user's
    folders there), no Start menu entries mirrored to the Linux desktop, and no Qt from outside:
    the programs run here find their DLLs and plugins beside them, or nowhere."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "wine")
        home = os.path.join(folder, "home")
        os.makedirs(home)
        self.env = dict(os.environ, WINEPREFIX=self.path, HOME=home,
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        for name in list(self.env):
            if name in ("WINEPATH", "QT_PLUGIN_PATH") or name.startswith(("QT_", "WINEQT_")):
                del self.env[name]
        self.run("wineboot", "--init", timeout=600)
        self.settled()

    def run(self, *argv, timeout=180):
        return subprocess.run([WINE, *argv], env=self.env, capture_output=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)

    def settled(self, timeout=300):
        """Waits until every process of the prefix has ended and Wine has saved the registry."""
        subprocess.run([WINESERVER, "-w"], env=self.env, timeout=timeout, check=True)

    def unix(self, windows_path):
        """The Linux path of a path on the prefix's drive C:."""
        assert windows_path[:3].upper() == "C:\\", windows_path
        return os.path.join(self.path, "drive_c", *windows_path[3:].split("\\"))

    def user_programs(self):
        """The current user's Start menu programs folder."""
        users = os.path.join(self.path, "drive_c", "users")
        (user,) = [name for name in os.listdir(users) if name != "Public"]
        return os.path.join(users, user, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs")

    def all_users_programs(self):
        return os.path.join(self.path, "drive_c", "ProgramData", "Microsoft", "Windows",
                            "Start Menu", "Programs")

    def snapshot(self):
        """Every file and folder on drive C:, and every registry key and value name, once the
        prefix is settled."""
        self.settled()
        files = set()
        drive = os.path.join(self.path, "drive_c")
        for root, folders, names in os.walk(drive):
            for name in folders + names:
                files.add(os.path.relpath(os.path.join(root, name), drive))
        keys = set()
        for hive in ("system.reg", "user.reg"):
            key = None
            with open(os.path.join(self.path, hive), encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("["):
                        # Names as Windows spells them: the file doubles each backslash.
                        key = line[1:line.rindex("]")].replace("\\\\", "\\")
                        if key.startswith(WINE_SOUND_DEVICES):
                            key = None
                            continue
                        keys.add((hive, key))
                    elif key is not None and (line.startswith('"') or line.startswith("@=")):
                        name = "@" if line.startswith("@=") else re.match(r'"((?:[^"\\]|\\.)*)"', line).group(1)
                        keys.add((hive, key, name))
        return files, keys

    def uninstall_entry(self, hive):
        """The values of the uninstall key in HKCU or HKLM, from reg query; None without it."""
        query = self.run("reg", "query", f"{hive}\\{KEY}")
        if query.returncode != 0:
            return None
        values = {}
        for line in query.stdout.decode("utf-8", "replace").splitlines():
            found = re.match(r"^\s+(\S+)\s{4}(REG_\w+)\s{4}(.*?)\s*$", line)
            if found:
                name, kind, value = found.groups()
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values


class WindowsInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.setup = os.path.join(BUILD, f"gradola-{VERSION}-setup.exe")
        cls.zip = os.path.join(BUILD, f"gradola-{VERSION}-windows-x64.zip")
        for path in (cls.setup, cls.zip):
            if not os.path.isfile(path):
                raise AssertionError(f"{path} is not built (cmake --build BUILD --target package)")
        cls.scratch = tempfile.mkdtemp(prefix="gradola-windowsinstall-")
        # Started from a folder whose path has no spaces, as the console command needs.
        cls.setup = shutil.copy(cls.setup, cls.scratch)
        cls.prefix = Prefix(cls.scratch)

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], env=cls.prefix.env, timeout=60)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    # The checks of one install.

    def check_files(self, folder):
        """Exactly the program, the cues, the plugins, the DLLs that these need and are not
        Windows' own, the licences and the uninstaller; all stripped."""
        files = folder_files(folder)
        dlls = {name for name in files if "/" not in name and name.lower().endswith(".dll")}
        needed, seen = set(), set()
        queue = ["gradola.exe", *PLUGINS]
        while queue:
            name = queue.pop()
            self.assertIn(name, files, "a file that the program loads is missing")
            for dll in imports(os.path.join(folder, name)):
                if dll in seen or is_windows_own(dll):
                    continue
                seen.add(dll)
                present = [d for d in dlls if d.lower() == dll]
                self.assertTrue(present, f"{dll}, which {name} loads, is not installed")
                needed.add(present[0])
                queue.append(present[0])
        self.assertIn("Qt6Widgets.dll", needed)
        licenses = {LICENSE_INDEX, *(f"licenses/{name}" for name in LICENSES)}
        self.assertEqual(files, {"gradola.exe", *CUES, *PLUGINS, *needed, "COPYING.txt", *licenses, UNINSTALLER},
                         "files installed that the program does not need, or missing")
        for name in ["gradola.exe", *PLUGINS, *needed]:
            self.assertTrue(is_stripped(os.path.join(folder, name)), f"{name} is not stripped")
        for cue in CUES:
            self.assertEqual(digest(os.path.join(folder, cue)),
                             digest(os.path.join(SOURCE, "resources", "sounds", cue)), cue)
        self.assertEqual(digest(os.path.join(folder, "COPYING.txt")), digest(os.path.join(SOURCE, "COPYING")))
        return {name: digest(os.path.join(folder, name)) for name in files}

    def check_entry(self, hive, other, windows_folder, folder, folders_made, key_made):
        entry = self.prefix.uninstall_entry(hive)
        self.assertIsNotNone(entry, f"no uninstall entry in {hive}")
        total = sum(os.path.getsize(os.path.join(folder, name)) for name in folder_files(folder))
        self.assertEqual(entry, {
            "DisplayName": "Gradola",
            "DisplayIcon": windows_folder + r"\gradola.exe,0",
            "DisplayVersion": VERSION,
            "Publisher": "Gradola developers",
            "InstallLocation": windows_folder,
            "UninstallString": f'"{windows_folder}\\{UNINSTALLER}"',
            "QuietUninstallString": f'"{windows_folder}\\{UNINSTALLER}" /S',
            "EstimatedSize": math.ceil(total / 1024),
            "NoModify": 1,
            "NoRepair": 1,
            "ParentFoldersCreated": folders_made,
            "ParentKeyCreated": key_made,
        })
        self.assertIsNone(self.prefix.uninstall_entry(other), f"an uninstall entry in {other} too")
        return entry

    def check_shortcuts(self, programs, elsewhere, windows_folder):
        target = f"{windows_folder}\\gradola.exe".encode("utf-16-le")
        large = "--fullscreen"
        encoded = large.encode("utf-16-le")
        for name in SHORTCUTS:
            with self.subTest(shortcut=name):
                path = os.path.join(programs, name)
                self.assertTrue(os.path.isfile(path), f"no {path}")
                self.assertFalse(os.path.exists(os.path.join(elsewhere, name)),
                                 f"{name} in the other Start menu too")
                with open(path, "rb") as f:
                    link = f.read()
                # A shell link: its header, then the program's path and working folder as text.
                self.assertEqual(link[:4], b"\x4c\x00\x00\x00")
                self.assertIn(target, link)
                self.assertIn(windows_folder.encode("utf-16-le"), link)
                # The arguments are a counted UTF-16 string of the link: Windows counts the
                # characters, Wine counts and writes the ending zero too.
                arguments = (struct.pack("<H", len(large)) + encoded,
                             struct.pack("<H", len(large) + 1) + encoded + b"\0\0")
                if "schermo grande" in name:
                    self.assertTrue(any(a in link for a in arguments), f"no arguments {large}")
                else:
                    self.assertFalse("--".encode("utf-16-le") in link, "an option among the arguments")

    def start_shortcut(self, path):
        """Starts a Start menu shortcut as the Start menu does (start.exe returns at once; the
        game's output goes to a file nobody waits for), and returns the game's window as
        (id, x, y, width, height)."""
        self.assertEqual(subprocess.run(["xdotool", "search", "--name", "^Gradola$"],
                                        capture_output=True).stdout, b"", "a game already shown")
        with open(os.path.join(self.scratch, "game.log"), "ab") as out:
            started = subprocess.run([WINE, "start", "/unix", path], env=self.prefix.env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=out, timeout=120)
        self.assertEqual(started.returncode, 0)
        window = waited(f"the game's window from {os.path.basename(path)}", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Gradola$"],
            capture_output=True, text=True).stdout.split(), timeout=60)[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True, check=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        return (window, *(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT")))

    def check_game_plays(self, programs, folder):
        """Starts the game through its Start menu shortcut and clicks a number on the line: a
        wrong start plays "riprova"; when the number clicked was the start, clicking it again is
        the arrival, which plays "bene" or "male". That installed cue is heard. Then the
        large-screen shortcut shows the game full screen."""
        _, x, y, _, _ = self.start_shortcut(os.path.join(programs, "Gradola.lnk"))
        game = Input((x, y))
        recording = SinkRecording()
        try:
            def heard():
                """Where the last loud sample is, and how many samples there are."""
                samples = recording.samples()
                loud = [i for i in range(0, len(samples), 32) if abs(samples[i]) > 500]
                return (loud[-1] if loud else None), len(samples)
            number = 7
            game.click_at(*button_centre(number))
            try:
                waited("a cue after clicking a number", lambda: heard()[0] is not None, timeout=5,
                       step=0.2)
                expected = {"riprova.wav"}
            except AssertionError:
                # That number was the start: the second click is the arrival.
                game.click_at(*button_centre(number))
                waited("a cue after clicking the start, then an arrival",
                       lambda: heard()[0] is not None, timeout=15, step=0.2)
                expected = {"bene.wav", "male.wav"}
            def ended():
                """Whether half a second has passed since the cue's last loud sample."""
                last, count = heard()
                return count - last > RATE // 2
            waited("the cue to end", ended, timeout=15, step=0.2)
        finally:
            samples = recording.stop()
        # The heard sound matches the expected cue's loudness envelope. Not the best of the three:
        # on a busy machine Wine's sound driver may leave a gap in a cue (tst_windowscue), which
        # can lift another cue's likeness above it.
        peak = max(envelope(samples), default=0.0)
        scores = {name: likeness(samples, cue_samples(os.path.join(folder, name))) for name in CUES}
        found = ", ".join(f"{name} {score:.2f}" for name, score in scores.items())
        self.assertGreater(max(scores[name] for name in expected), 0.85,
                           f"heard (peak level {peak:.0f}) likeness to each cue: {found}")
        # "Chiudi" closes the game.
        game.click_at(672 + 32, 312 + 16)
        waited("the game's window to close", lambda: subprocess.run(
            ["xdotool", "search", "--name", "^Gradola$"], capture_output=True).stdout == b"",
            timeout=30)
        self.prefix.settled()

        # The large screen: the game full screen, its window the whole screen.
        screen = tuple(map(int, subprocess.run(["xdotool", "getdisplaygeometry"], check=True,
                                               capture_output=True, text=True).stdout.split()))
        _, *large = self.start_shortcut(os.path.join(programs, "Gradola (schermo grande).lnk"))
        self.assertEqual(tuple(large), (0, 0, *screen))
        subprocess.run([WINESERVER, "-k"], env=self.prefix.env, timeout=60)
        self.prefix.settled()

    def uninstall(self, entry):
        """The uninstaller as its entry's QuietUninstallString starts it: it copies itself to the
        temporary folder, starts the copy and returns at once; the copy removes the install.
        Waits for every process of the prefix, then restarts Windows (wineboot -r), which removes
        the copy as the uninstaller asked."""
        program, options = re.fullmatch(r'"([^"]+)" (.*)', entry["QuietUninstallString"]).groups()
        done = self.prefix.run(self.prefix.unix(program), *options.split())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.prefix.settled()
        restarted = self.prefix.run("wineboot", "-r")
        if restarted.returncode != 0:
            # Seen once on a busy machine: wineboot ended with 1 and said nothing. A restart does
            # the same again, so it is asked for once more, with Wine's errors shown.
            print(f"wineboot -r ended with {restarted.returncode}; asked again", file=sys.stderr)
            self.prefix.settled()
            restarted = subprocess.run([WINE, "wineboot", "-r"], env=dict(self.prefix.env, WINEDEBUG="err+all"),
                                       capture_output=True, timeout=180, stdin=subprocess.DEVNULL)
        self.assertEqual(restarted.returncode, 0, restarted.stderr)

    def install_and_uninstall(self, options, windows_folder, hive, folders_made, play, times=1):
        """Installs silently with `options` (`times` times over), checks the install in `windows_folder` for HKCU or
        HKLM (the folders above it that the install made: `folders_made`), plays the game if
        `play`, uninstalls, and checks that the prefix's files and registry are as before.
        Returns the installed files, each with its digest."""
        before = self.prefix.snapshot()
        folder = self.prefix.unix(windows_folder)
        user, everyone = self.prefix.user_programs(), self.prefix.all_users_programs()
        programs, elsewhere = (user, everyone) if hive == "HKCU" else (everyone, user)
        hive_file = "user.reg" if hive == "HKCU" else "system.reg"
        # As a command typed in a Windows console: /D= takes the rest of the line, unquoted,
        # spaces and all. (Wine would quote an argument that has spaces.)
        # Installed twice, as a school that runs the setup again does: the second finds the
        # first's folders and entry, and must not forget what the first made.
        for _ in range(times):
            installed = self.prefix.run("cmd", "/c", " ".join([windows_path(self.setup), "/S", *options]))
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.prefix.settled()
        files = self.check_files(folder)
        # The key of the uninstall entries, which a new user's registry lacks.
        key_made = int((hive_file, UNINSTALL_PARENT) not in before[1])
        entry = self.check_entry(hive, "HKLM" if hive == "HKCU" else "HKCU", windows_folder, folder,
                                 folders_made, key_made)
        self.check_shortcuts(programs, elsewhere, windows_folder)
        if play:
            self.check_game_plays(programs, folder)
        self.uninstall(entry)
        after = self.prefix.snapshot()
        self.assertFalse(os.path.exists(folder), f"{folder} is left: {os.listdir(folder)}"
                         if os.path.exists(folder) else "")
        self.assertIsNone(self.prefix.uninstall_entry(hive))
        # NSIS's uninstaller runs from a copy of itself in a folder ~nsu*.tmp of the temporary
        # folder, and asks Windows to remove both at the next start: the copy goes, but the
        # folder, whose removal NSIS asks for first, stays behind empty.
        left = sorted(after[0] - before[0])
        copies = [path for path in left if re.fullmatch(r"users/[^/]+/Temp/~nsu\w*\.tmp", path)]
        for path in copies:
            self.assertEqual(os.listdir(os.path.join(self.prefix.path, "drive_c", path)), [], path)
        self.assertEqual([path for path in left if path not in copies], [], "files or folders left behind")
        self.assertEqual(sorted(after[1] - before[1]), [], "registry keys or values left behind:\n" + "\n".join(map(str, sorted(after[1] - before[1]))))
        self.assertEqual(sorted(before[0] - after[0]), [], "files or folders removed that it did not install")
        return files

    # The installs.

    def test_for_one_user_into_a_folder_given(self):
        # A folder of the school's, with a file of its own, that the install goes into: the
        # install makes the folder below it and its own, and the uninstaller removes just those.
        school = self.prefix.unix("C:\\Scuola")
        os.makedirs(school, exist_ok=True)
        with open(os.path.join(school, "registro.txt"), "w") as f:
            f.write("3A: 24 alunni\n")
        windows_folder = r"C:\Scuola\Giochi di classe\Gradola"
        files = self.install_and_uninstall(["/CurrentUser", f"/D={windows_folder}"], windows_folder,
                                           "HKCU", folders_made=1, play=True, times=2)
        # The zip holds what the installer installs, but for the uninstaller, in a folder named
        # after the version; the program runs from it.
        with zipfile.ZipFile(self.zip) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            top = f"gradola-{VERSION}/"
            self.assertTrue(all(name.startswith(top) for name in names), sorted(names))
            self.assertEqual({name[len(top):] for name in names}, set(files) - {UNINSTALLER})
            unzipped = os.path.join(self.scratch, "unzipped")
            archive.extractall(unzipped)
        for name in names:
            self.assertEqual(digest(os.path.join(unzipped, name)), files[name[len(top):]], name)
        program = os.path.join(unzipped, top, "gradola.exe")
        answer = self.prefix.run(program, "--version", timeout=120)
        self.assertEqual(answer.returncode, 0, answer.stderr)
        self.assertEqual(answer.stdout.decode().splitlines()[:1], [f"gradola {VERSION}"])

    def test_the_zip_holds_the_licences_and_names_qts_source(self):
        top = f"gradola-{VERSION}/"
        with zipfile.ZipFile(self.zip) as archive:
            names = {name[len(top):] for name in archive.namelist() if not name.endswith("/")}
            texts = {name: archive.read(top + name).decode("utf-8") for name in names
                     if name.startswith("licenses/")}
        for name, (start, end, *phrases) in LICENSES.items():
            with self.subTest(licence=name):
                self.assertIn(f"licenses/{name}", texts)
                text = " ".join(texts[f"licenses/{name}"].split())
                self.assertTrue(text.startswith(start), f"it starts: {text[:200]!r}")
                if end is not None:
                    self.assertTrue(text.endswith(end), f"it ends: {text[-200:]!r}")
                for phrase in phrases:
                    self.assertIn(phrase, text)
                for phrase in NOT_IN_LICENSES.get(name, ()):
                    self.assertNotIn(phrase, text)

        index = texts[LICENSE_INDEX]
        # Every program file and DLL is named with its licence; every licence named is there.
        unnamed = [name for name in sorted(names)
                   if name.endswith((".exe", ".dll")) and name.replace("/", "\\") not in index]
        self.assertEqual(unnamed, [], f"files that {LICENSE_INDEX} does not name")
        missing = [licence for licence in re.findall(r"[\w.+\\-]+\.txt", index)
                   if ("COPYING.txt" if licence == "..\\COPYING.txt" else f"licenses/{licence}") not in names]
        self.assertEqual(missing, [], f"licences that {LICENSE_INDEX} names and the zip lacks")
        # Qt's source: the Debian source package and version the cached Qt was built from, and
        # the options of its configuration, in order, as the script that built it has them.
        source = subprocess.run([BUILD_QT, "--source"], capture_output=True, text=True, check=True).stdout.strip()
        package, version = source.split(" ")
        self.assertIn(f"\n    {source}\n", index)
        self.assertIn(f'"apt-get source {package}={version}"', index)
        self.assertIn(f"https://snapshot.debian.org/package/{package}/{version}/", index)
        options = subprocess.run([BUILD_QT, "--configuration"], capture_output=True, text=True,
                                 check=True).stdout.split()
        command = re.search(r"\n    cmake -S <source> .*?\n\n", index, re.S)
        self.assertIsNotNone(command, "no cmake command for Qt")
        words = command.group(0).replace("\\\n", " ").split()
        self.assertEqual(words[words.index("-DCMAKE_INSTALL_PREFIX=<folder>") + 1:], options)

    def test_for_all_users_into_program_files(self):
        # Every Wine process runs as an administrator: the installer's default is all users.
        self.install_and_uninstall([], r"C:\Program Files\Gradola", "HKLM", folders_made=0, play=False)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD, VERSION = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
