#!/usr/bin/python3
"""The desktop entry and the AppStream metainfo as software centres read them: strict validation,
the release of this version, and screenshots that exist in the repository.

Usage: tst_desktopfiles.py DESKTOP_FILE METAINFO CHANGELOG SCREENSHOT_FOLDER VERSION
"""
import email.utils
import os
import re
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

DESKTOP_FILE = METAINFO = CHANGELOG = SCREENSHOTS = VERSION = None
HOMEPAGE = "https://gradola.it"
LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# AppStream's one pedantic hint: it prefers lower-case ids, but the id must be the desktop
# entry's, which is also the window's class and Wayland app_id.
ALLOWED_HINTS = {"cid-contains-uppercase-letter"}


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file"
    return struct.unpack(">II", header[16:24])


class DesktopFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.component = ET.parse(METAINFO).getroot()

    def test_desktop_entry_validates_without_a_hint(self):
        done = subprocess.run(["desktop-file-validate", DESKTOP_FILE], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

    def test_metainfo_validates_pedantically(self):
        done = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", "--strict", METAINFO],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        issues = re.findall(r"^[EWIP]: \S+: (\S+)", done.stdout, re.MULTILINE)
        self.assertLessEqual(set(issues), ALLOWED_HINTS, done.stdout)

    def test_metainfo_names_the_entry_the_site_and_this_release(self):
        c = self.component
        desktop_id = os.path.basename(DESKTOP_FILE)
        self.assertEqual(c.findtext("id"), desktop_id.removesuffix(".desktop"))
        self.assertEqual(c.findtext("launchable[@type='desktop-id']"), desktop_id)
        self.assertEqual(c.findtext("url[@type='homepage']"), HOMEPAGE)
        self.assertTrue(c.findtext("developer_name"))
        self.assertIsNotNone(c.find("content_rating[@type='oars-1.1']"))
        newest = c.find("releases/release")
        self.assertEqual(newest.get("version"), VERSION)
        # The changelog's newest entry is this release, on the same day.
        with open(CHANGELOG, encoding="utf-8") as f:
            changelog = f.read()
        self.assertTrue(changelog.startswith(f"gradola ({VERSION}) "), changelog[:80])
        signed = re.search(r"^ -- .*?  (.*)$", changelog, re.MULTILINE).group(1)
        self.assertEqual(email.utils.parsedate_to_datetime(signed).date().isoformat(), newest.get("date"))

    def test_screenshots_are_the_repository_s_with_english_and_italian_captions(self):
        screenshots = self.component.findall("screenshots/screenshot")
        self.assertGreaterEqual(len(screenshots), 1)
        self.assertEqual([s.get("type") for s in screenshots][0], "default")
        for screenshot in screenshots:
            captions = {caption.get(LANG, "en"): caption.text for caption in screenshot.findall("caption")}
            self.assertEqual(set(captions), {"en", "it"}, captions)
            image = screenshot.find("image")
            url = image.text.strip()
            with self.subTest(url):
                # The site publishes docs/screenshots/ under /screenshots/.
                self.assertTrue(url.startswith(HOMEPAGE + "/screenshots/"), url)
                file = os.path.join(SCREENSHOTS, url.rsplit("/", 1)[1])
                self.assertTrue(os.path.isfile(file), f"{url} has no file {file}")
                self.assertEqual(png_size(file), (int(image.get("width")), int(image.get("height"))))


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    DESKTOP_FILE, METAINFO, CHANGELOG, SCREENSHOTS = map(os.path.abspath, sys.argv[1:5])
    VERSION = sys.argv[5]
    del sys.argv[1:6]
    unittest.main(verbosity=2)
