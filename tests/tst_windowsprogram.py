#!/usr/bin/python3
"""The Windows program file as Windows sees it, read with mingw-w64's binutils: a windowed
program (no console) with its icon and version information, and a folder that runs as it is:
every DLL that the program, Qt's DLLs and the plugins load is either beside it or one of Windows'
own (those that Wine implements, under Windows' own names, and the API sets).

Usage: tst_windowsprogram.py PROGRAM.exe VERSION
"""
import os
import re
import subprocess
import sys
import unittest

PROGRAM = VERSION = None
TRIPLE = "x86_64-w64-mingw32"
WINDOWS_DLLS = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"


def objdump(path):
    return subprocess.run([f"{TRIPLE}-objdump", "-p", path], capture_output=True, text=True,
                          check=True).stdout


def resources(path):
    """The program's resources, as windres writes them out in its resource language."""
    return subprocess.run([f"{TRIPLE}-windres", "-J", "coff", "-O", "rc", path],
                          capture_output=True, text=True, check=True).stdout


class WindowsProgram(unittest.TestCase):
    def test_is_a_windowed_64_bit_program(self):
        headers = objdump(PROGRAM)
        self.assertIn("file format pei-x86-64", headers)
        self.assertRegex(headers, r"Subsystem\s+00000002\s+\(Windows GUI\)")

    def test_icon_has_the_sizes_windows_shows(self):
        text = resources(PROGRAM)
        # The group that Explorer shows first and Qt gives the window: IDI_ICON1.
        group = re.search(r'"IDI_ICON1" 14 /\* RT_GROUP_ICON \*/\s*BEGIN(.*?)END', text, re.S)
        self.assertIsNotNone(group, "no icon IDI_ICON1")
        sizes = re.findall(r'"\\(\d{3})\\(\d{3})\\000\\000", 1, (\d+),', group.group(1))
        # Width and height are octal escapes; 0 stands for 256.
        found = sorted((int(w, 8) or 256, int(h, 8) or 256, int(bits)) for w, h, bits in sizes)
        self.assertEqual(found, [(16, 16, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)])

    def test_version_information(self):
        text = resources(PROGRAM)
        numbers = ", ".join(VERSION.split(".") + ["0"])
        self.assertIn(f" FILEVERSION {numbers}\n", text)
        self.assertIn(f" PRODUCTVERSION {numbers}\n", text)
        values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', text))
        self.assertEqual(values.get("ProductName"), "Gradola")
        self.assertEqual(values.get("ProductVersion"), VERSION)
        self.assertEqual(values.get("FileVersion"), VERSION)
        self.assertEqual(values.get("OriginalFilename"), "gradola.exe")
        self.assertRegex(values.get("FileDescription", ""), r"linea dei numeri")

    def test_cues_are_beside_the_program(self):
        folder = os.path.dirname(PROGRAM)
        for cue in ("bene.wav", "male.wav", "riprova.wav"):
            self.assertTrue(os.path.isfile(os.path.join(folder, cue)), cue)

    def test_every_dll_loaded_is_beside_it_or_windows_own(self):
        folder = os.path.dirname(PROGRAM)
        # Windows' file names know no case.
        dlls = sorted(name for name in os.listdir(folder) if name.lower().endswith(".dll"))
        beside = {name.lower() for name in dlls}
        windows = {name.lower() for name in os.listdir(WINDOWS_DLLS)}
        self.assertTrue({"kernel32.dll", "user32.dll", "winmm.dll"} <= windows)
        # Qt finds its plugins in these folders beside the program.
        plugins = [os.path.join(folder, "platforms", "qwindows.dll"),
                   os.path.join(folder, "styles", "qwindowsvistastyle.dll")]
        for plugin in plugins:
            self.assertTrue(os.path.isfile(plugin), plugin)
        files = [PROGRAM] + plugins + [os.path.join(folder, name) for name in dlls]
        missing = {}
        for path in files:
            for dll in re.findall(r"DLL Name: (\S+)", objdump(path)):
                # API sets (api-ms-win-*) are names the loader maps to Windows' own DLLs; no file
                # has them.
                if dll.lower() not in beside | windows and not dll.lower().startswith("api-ms-win-"):
                    missing.setdefault(dll, []).append(os.path.basename(path))
        self.assertEqual(missing, {})
        # The program plays its cues through the system's wave output.
        self.assertIn("winmm.dll", {d.lower() for d in re.findall(r"DLL Name: (\S+)", objdump(PROGRAM))})


if __name__ == "__main__":
    PROGRAM, VERSION = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1])
