#!/usr/bin/python3
"""A build folder configured again after its Qt moved to another folder of the cache (the build
script's options changed) takes every Qt package from the new folder, and keeps what never named
the old one.

Usage: tst_cachedqt.py SOURCE_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

PROJECT = None


def cache_entry(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    return None


class CachedQt(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        root = self.folder.name
        self.build = os.path.join(root, "build")
        # Two Qts, the second named as the first with a suffix: a prefix of a path is not its folder.
        self.qts = [os.path.join(root, "qt-6.4.2-a"), os.path.join(root, "qt-6.4.2-ab")]
        for qt in self.qts:
            package = os.path.join(qt, "lib", "cmake", "Qt6Fake")
            os.makedirs(package)
            with open(os.path.join(package, "Qt6FakeConfig.cmake"), "w") as config:
                config.write("")

    def configure(self, qt, *options):
        done = subprocess.run(["cmake", "-S", PROJECT, "-B", self.build, f"-DFAKE_QT={qt}", *options],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def package_folder(self):
        return cache_entry(self.build, "Qt6Fake_DIR")

    def test_a_new_qt_is_taken_in_a_folder_configured_before(self):
        old, new = self.qts
        self.configure(old, f"-DOTHER_FILE:FILEPATH={new}/x.cmake",
                       f"-DOLD_FILE:FILEPATH={old}/x.cmake")
        self.assertEqual(self.package_folder(), f"{old}/lib/cmake/Qt6Fake")
        self.configure(new)
        self.assertEqual(self.package_folder(), f"{new}/lib/cmake/Qt6Fake")
        self.assertIsNone(cache_entry(self.build, "OLD_FILE"))
        # What named another folder, even one whose name begins with the old Qt's, stays.
        self.assertEqual(cache_entry(self.build, "OTHER_FILE"), f"{new}/x.cmake")

    def test_the_same_qt_keeps_the_cache(self):
        qt = self.qts[1]
        self.configure(qt, f"-DQT_FILE:FILEPATH={qt}/x.cmake")
        self.configure(qt)
        self.assertEqual(self.package_folder(), f"{qt}/lib/cmake/Qt6Fake")
        self.assertEqual(cache_entry(self.build, "QT_FILE"), f"{qt}/x.cmake")


if __name__ == "__main__":
    PROJECT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
