#!/usr/bin/python3
"""Every caption of the Windows program's window (gradola.exe) drawn whole under Wine, at
--scale 1, 1.5 and 2, with text smoothed as Windows' ClearType does it and as Windows' standard
smoothing does it (Wine's own default): an OCR of each caption on the screen reads it letter for
letter.

The design's face, "MS Sans Serif", is a bitmap font of a few fixed sizes. A face that Wine
drew without smoothing at 11 pixels, as a font may ask for at small sizes, lost the stem of its
capital I: the radio buttons read "AVANT" and "ND ETRO". The program asks for a scalable face
instead (src/designfont_windows.cpp).

The window is seen on the X server of scripts/with-test-servers, whose screen must hold it whole
at twice its size (GRADOLA_TEST_SCREEN); each caption is cut from one picture of the window's
client area, enlarged, and read by Tesseract. When a caption is misread, the pictures are kept
and named in the failure.

Usage: tst_windowscaptions.py WINE_RUN GRADOLA.exe
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import Started, program_environment, script_arguments, waited, x_geometry  # noqa: E402

WINE_RUN = GRADOLA = None
WINESERVER = "/usr/lib/wine/wineserver"
SCALES = (1, 1.5, 2)
# Windows' two ways of smoothing text, as HKCU\Control Panel\Desktop\FontSmoothingType says.
SMOOTHING = {"ClearType": 2, "standard": 1}
# Each caption with where it stands in the window's client area at scale 1, from the places of
# the controls in the layout: (x, y, width, height). A group box's title stands in its top 16
# pixels; a button's caption, with its glyph, inside its frame.
BUTTON_FRAME = 3
CAPTIONS = (
    ("AVANTI", (512 + 16, 64 + 24, 81, 17)),
    ("INDIETRO", (512 + 16, 64 + 48, 81, 17)),
    ("PARTENZA", (152, 64, 94, 20)),
    ("Operazione", (512, 64, 105, 16)),
    ("Numero più alto", (512, 8, 105, 16)),
    ("Azzera", (624 + 8 + BUTTON_FRAME, 16 + 88 + BUTTON_FRAME, 97 - 2 * BUTTON_FRAME, 25 - 2 * BUTTON_FRAME)),
    ("Chiudi", (672 + BUTTON_FRAME, 312 + BUTTON_FRAME, 65 - 2 * BUTTON_FRAME, 33 - 2 * BUTTON_FRAME)),
    ("MOVIMENTI SULLA GRADOLA DEI NUMERI", (128, 0, 342, 24)),
)
CLIENT = (737, 345)  # the client area's size at scale 1
LINE = (8, 192 + 4, 681, 1)  # a row of the red number line, above its buttons
RED = (255, 0, 0)
MAGNIFIED = 4  # each caption is read at four times its size at scale 1


def ppm(width, height, data):
    """A binary PPM of a ZPixmap image of 32 bits a pixel (BGRX), row by row."""
    rgb = bytearray(width * height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb)


class ClientArea:
    """One picture of the window's client area, taken from the X server through a connection of
    the test's own."""

    def __init__(self, origin, size):
        connection = display.Display()
        try:
            image = connection.screen().root.get_image(*origin, *size, X.ZPixmap, 0xFFFFFFFF)
        finally:
            connection.close()
        self.width, self.height = size
        self.data = image.data

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return self.data[i + 2], self.data[i + 1], self.data[i]

    def cut(self, x, y, width, height):
        """The rectangle as a PPM, within the picture."""
        x, y = max(0, x), max(0, y)
        width, height = min(width, self.width - x), min(height, self.height - y)
        rows = [self.data[((y + row) * self.width + x) * 4:((y + row) * self.width + x + width) * 4]
                for row in range(height)]
        return ppm(width, height, b"".join(rows))


def read(picture, scale, folder, name):
    """What Tesseract reads in a picture of a caption at `scale`: enlarged to MAGNIFIED times its
    size at scale 1, grey, on a white margin; the enlarged picture is kept in `folder`."""
    path = os.path.join(folder, name + ".png")
    subprocess.run(["convert", "ppm:-", "-colorspace", "Gray", "-filter", "Lanczos", "-resize",
                    f"{100 * MAGNIFIED / scale:g}%", "-bordercolor", "white", "-border", "16", path],
                   input=picture, check=True)
    # --psm 7: the picture is a single line of text.
    read = subprocess.run(["tesseract", path, "-", "--psm", "7", "-l", "ita"], capture_output=True,
                          text=True, check=True).stdout
    return " ".join(read.split())


def reads(text, caption):
    """Whether `text` holds the caption as words of their own, in capitals or not: the OCR tells
    some capitals from their small letters by their size alone ("AZzera")."""
    return re.search(r"(?<!\w)" + re.escape(caption.casefold()) + r"(?!\w)", text.casefold()) is not None


class WindowsCaptions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="gradola-captions-")
        # Each smoothing in a Wine prefix of the test's own. Not the build's prefix that the other
        # tests use: a Wine session takes the size of its screen from the X server that its first
        # program met, and a session of another test, on a smaller screen, would keep the window
        # from its full size here.
        cls.prefixes = {smoothing: {"GRADOLA_WINE_PREFIX": os.path.join(cls.scratch, f"wine-{smoothing}")}
                        for smoothing in SMOOTHING}
        for smoothing, value in SMOOTHING.items():
            env = dict(os.environ, **cls.prefixes[smoothing])
            subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "FontSmoothingType",
                            "/t", "REG_DWORD", "/d", str(value), "/f"], env=env,
                           capture_output=True, check=True, timeout=600)
            subprocess.run([WINESERVER, "-w"], env=dict(env, WINEPREFIX=env["GRADOLA_WINE_PREFIX"]), timeout=120)

    @classmethod
    def tearDownClass(cls):
        for prefix in cls.prefixes.values():
            subprocess.run([WINESERVER, "-k"], env=dict(os.environ, WINEPREFIX=prefix["GRADOLA_WINE_PREFIX"]),
                           timeout=60)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_every_caption_reads_whole_at_every_scale(self):
        self.assertIn("DISPLAY", os.environ, "run under scripts/with-test-servers")
        for smoothing in SMOOTHING:
            for scale in SCALES:
                with self.subTest(smoothing=smoothing, scale=scale):
                    self.check_captions(smoothing, scale)

    def check_captions(self, smoothing, scale):
        program = Started([WINE_RUN, GRADOLA, "--scale", f"{scale:g}"],
                          program_environment(**self.prefixes[smoothing]))
        try:
            # The first program of a Wine session starts Wine's own services first.
            window = program.x_window(timeout=90)
            origin = x_geometry(window)[:2]
            size = tuple(round(n * scale) for n in CLIENT)

            def line_shown():
                picture = ClientArea(origin, size)
                x, y, width, _ = (round(n * scale) for n in LINE)
                return sum(picture.pixel(x + i, y) == RED for i in range(width)) > width // 2
            waited("the red number line on the screen", line_shown, timeout=30)
            picture = ClientArea(origin, size)
        finally:
            program.close()

        folder = os.path.join(self.scratch, f"{smoothing}-{scale:g}")
        os.makedirs(folder)
        misread = []
        for caption, (x, y, width, height) in CAPTIONS:
            left, top = math.floor(x * scale), math.floor(y * scale)
            right, bottom = math.ceil((x + width) * scale), math.ceil((y + height) * scale)
            text = read(picture.cut(left, top, right - left, bottom - top), scale, folder, caption)
            if not reads(text, caption):
                misread.append(f"{caption!r} read as {text!r}")
        if misread:
            kept = tempfile.mkdtemp(prefix=f"gradola-captions-{smoothing}-{scale:g}-")
            shutil.copytree(folder, kept, dirs_exist_ok=True)
            with open(os.path.join(kept, "window.ppm"), "wb") as f:
                f.write(picture.cut(0, 0, picture.width, picture.height))
            self.fail(f"with {smoothing} smoothing at scale {scale:g}: " + "; ".join(misread)
                      + f"; the pictures read are kept in {kept}")


if __name__ == "__main__":
    WINE_RUN, GRADOLA = (os.path.abspath(a) for a in script_arguments(__doc__, 2))
    unittest.main(verbosity=2)
