#!/usr/bin/python3
"""A DESTDIR install of the build, as a packager makes it: install_manifest.txt lists every file
and link the install wrote, the link on the PATH included, so that removing what it lists
leaves only folders; and the link leads to the program with its cues beside it.

Usage: tst_install.py BUILD_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None


def cached(name):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise KeyError(name)


class Install(unittest.TestCase):
    def setUp(self):
        self.destdir = tempfile.mkdtemp(prefix="gradola-destdir-")
        self.addCleanup(shutil.rmtree, self.destdir)
        done = subprocess.run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=self.destdir),
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.prefix = self.destdir + cached("CMAKE_INSTALL_PREFIX")

    def written(self):
        """Every file and link under DESTDIR."""
        found = []
        for folder, _, files in os.walk(self.destdir):
            found += [os.path.join(folder, name) for name in files]
        return sorted(found)

    def test_manifest_lists_everything_and_removing_it_leaves_only_folders(self):
        # The manifest names the installed paths, as they are without DESTDIR.
        with open(os.path.join(BUILD, "install_manifest.txt"), encoding="utf-8") as f:
            manifest = sorted(self.destdir + line.rstrip("\n") for line in f if line.strip())
        link = os.path.join(self.prefix, "bin", "gradola")
        self.assertIn(link, manifest)
        self.assertEqual(manifest, self.written())
        for path in manifest:
            os.remove(path)
        self.assertEqual(self.written(), [])

    def test_link_leads_to_the_program_with_its_cues(self):
        link = os.path.join(self.prefix, "bin", "gradola")
        self.assertTrue(os.path.islink(link))
        self.assertFalse(os.path.isabs(os.readlink(link)), "the link must survive a move of the whole tree")
        program = os.path.realpath(link)
        self.assertTrue(program.startswith(self.prefix + os.sep), program)
        self.assertTrue(os.access(program, os.X_OK))
        for cue in ("bene.wav", "male.wav", "riprova.wav"):
            self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(program), cue)), cue)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
