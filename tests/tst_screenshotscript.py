#!/usr/bin/python3
"""scripts/screenshot, which makes the pictures of the README and the metainfo, on the X server
in DISPLAY: the window alone, or with a turn under way.

Usage: tst_screenshotscript.py SCRIPT PROGRAM
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import script_arguments  # noqa: E402

SCRIPT = PROGRAM = None
BLUE = b"\x00\x00\xff"  # the arrival's arrow
TURTLE = b"\xc0\x00\x00"
LINE_BOTTOM = 233  # the red bar ends here; the arrows stand below it


def colours(png):
    """Pixels of the arrival's blue below the line (the label AVANTI above it is blue too), and of
    the turtle's red."""
    with open(png, "rb") as f:
        width = struct.unpack(">I", f.read(24)[16:20])[0]
    rgb = subprocess.run(["/usr/bin/convert", png, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
    below_line = pixels[LINE_BOTTOM * width:]
    return below_line.count(BLUE), pixels.count(TURTLE)


class ScreenshotScript(unittest.TestCase):
    def test_pictures(self):
        # options, blue pixels expected, turtle expected
        cases = [
            ([], False, False),
            (["--turn", "start"], False, True),
            (["--turn", "walk"], True, True),
        ]
        for options, blue, turtle in cases:
            with self.subTest(options), tempfile.TemporaryDirectory() as folder:
                png = os.path.join(folder, "shot.png")
                done = subprocess.run([SCRIPT, *options, PROGRAM, png], capture_output=True, text=True,
                                      timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                blue_count, turtle_count = colours(png)
                # The arrow has about 700 pixels of its pure blue, the turtle about 30 of its red.
                self.assertEqual(blue_count > 300, blue, blue_count)
                self.assertEqual(turtle_count > 10, turtle, turtle_count)


if __name__ == "__main__":
    SCRIPT, PROGRAM = map(os.path.abspath, script_arguments(__doc__, 2))
    unittest.main(verbosity=2)
