#!/usr/bin/python3
"""The web build's zip (the package target): one folder, gradola/, holding the page whole, each
file as it is in build-web/page/, and nothing else.

Usage: tst_webzip.py ZIP PAGE_FOLDER
"""
import os
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from outsidetesting import script_arguments  # noqa: E402

ZIP = PAGE = None
PAGE_FILES = {"index.html", "page.js", "gradola.js", "gradola.wasm", "gradola.js.gz", "gradola.wasm.gz", "bene.wav", "male.wav", "riprova.wav",
              "manifest.webmanifest", "icon-192.png", "icon-512.png", "sw.js"}


class WebZip(unittest.TestCase):
    def test_the_zip_holds_the_page_whole(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
            self.assertEqual(names, {f"gradola/{name}" for name in PAGE_FILES})
            self.assertEqual(set(os.listdir(PAGE)), PAGE_FILES, "the page folder holds other files")
            for name in PAGE_FILES:
                with open(os.path.join(PAGE, name), "rb") as built:
                    self.assertEqual(archive.read(f"gradola/{name}"), built.read(), name)


if __name__ == "__main__":
    ZIP, PAGE = (os.path.abspath(a) for a in script_arguments(__doc__, 2))
    unittest.main(verbosity=2)
