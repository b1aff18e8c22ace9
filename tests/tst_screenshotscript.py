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
RED = b"\xff\x00\x00"  # the line, and the start's arrow below it
TURTLE = b"\xc0\x00\x00"
BUBBLE = b"\xff\xfa\xcd"  # the fill of the mascot's speech bubble
MARK = b"\x10\x10\x40"  # the ink of the mark on a wrong start
ARROWS_TOP = 250  # below the red bar and the head of the line: the arrows alone


def centre(xs):
    return sum(xs) / len(xs) if xs else None


def marks(png):
    """Where the picture shows the start's red arrow, the arrival's blue arrow and the turtle:
    the mean column of each one's pixels (None when it has fewer than a handful); and whether it
    shows the speech bubble and the mark of a wrong start."""
    with open(png, "rb") as f:
        width = struct.unpack(">I", f.read(24)[16:20])[0]
    rgb = subprocess.run(["/usr/bin/convert", png, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    pixels = [rgb[i:i + 3] for i in range(0, len(rgb), 3)]
    below_line = range(ARROWS_TOP * width, len(pixels))
    blue = [i % width for i in below_line if pixels[i] == BLUE]  # AVANTI above the line is blue too
    red = [i % width for i in below_line if pixels[i] == RED]
    turtle = [i % width for i, pixel in enumerate(pixels) if pixel == TURTLE]
    return {"start": centre(red) if len(red) > 200 else None,
            "arrival": centre(blue) if len(blue) > 200 else None,
            "turtle": centre(turtle) if len(turtle) > 10 else None,
            "bubble": pixels.count(BUBBLE) > 3000, "mark": pixels.count(MARK) > 100}


class ScreenshotScript(unittest.TestCase):
    def test_pictures(self):
        # The arrows have about 700 pixels of their pure colour, the turtle about 30 of its red.
        cases = [
            ("the window", [], lambda m: m == {"start": None, "arrival": None, "turtle": None, "bubble": False,
                                               "mark": False}),
            ("the start found", ["--turn", "start"],
             lambda m: m["arrival"] is None and abs(m["turtle"] - m["start"]) < 16 and not m["bubble"]),
            # Forward, at least four steps, the turtle half-way: past the start, short of the arrival.
            ("the walk half-way", ["--turn", "walk"],
             lambda m: m["start"] + 48 < m["turtle"] < m["arrival"] - 16 and not m["bubble"]),
            ("a wrong start", ["--turn", "wrong-start"],
             lambda m: m["bubble"] and m["mark"] and m["turtle"] is None),
            ("a wrong answer", ["--turn", "wrong-answer"],
             lambda m: m["bubble"] and not m["mark"] and m["arrival"] is None and abs(m["turtle"] - m["start"]) < 16),
            # Forward, at least four steps: the turtle has walked to the arrival.
            ("a right answer", ["--turn", "right-answer"],
             lambda m: m["bubble"] and abs(m["turtle"] - m["arrival"]) < 16 and m["start"] + 96 < m["arrival"]),
        ]
        for name, options, holds in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                png = os.path.join(folder, "shot.png")
                done = subprocess.run([SCRIPT, *options, PROGRAM, png], capture_output=True, text=True,
                                      timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                found = marks(png)
                try:
                    self.assertTrue(holds(found), found)
                except TypeError:  # a mark the case needs is missing
                    self.fail(found)


if __name__ == "__main__":
    SCRIPT, PROGRAM = map(os.path.abspath, script_arguments(__doc__, 2))
    unittest.main(verbosity=2)
