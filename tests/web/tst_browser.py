#!/usr/bin/python3
"""The page tests' drivers of one browser engine (tests/web/browsers.py) on a page of the test's
own: a WebGL drawing seen in a screenshot and in a part of one, a click that starts sound heard on
the sound server, a tap, keys, the page's errors, the page made another size, and a page served
by its service worker with its server down.

Usage: tst_browser.py ENGINE      (chromium, firefox or webkit), with the test's servers, for the
sound and the X server WebKit is shown on: scripts/with-test-servers tests/web/tst_browser.py ENGINE
"""
import os
import shutil
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from browsers import WATCH_ERRORS, JavaScriptError, open_browser  # noqa: E402
from outsidetesting import SinkRecording, kept_recording, script_arguments, stretches, waited  # noqa: E402
from pageserver import PageServer  # noqa: E402

ENGINE = None
RED, WHITE = (255, 0, 0), (255, 255, 255)
CANVAS = (0, 0, 200, 150)  # left, top, width, height of the page's WebGL canvas
PLAY = (400, 50)           # the middle of its Play button
FIELD = (100, 310)         # a text field
TONE = 0.3                 # seconds of the tone the button plays

# Each page names an icon of its own: without one, Chromium asks the server for /favicon.ico
# some time after the load, and its 404 comes as an error in the page's console.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>browser helpers</title><link rel="icon" href="data:,"></head>
<body style="margin: 0; background: #fff">
<canvas id="picture" width="200" height="150" style="position: absolute; left: 0; top: 0"></canvas>
<button id="play" style="position: absolute; left: 300px; top: 0; width: 200px; height: 100px">
Play</button>
<p id="status" style="position: absolute; left: 0; top: 200px">idle</p>
<input id="field" style="position: absolute; left: 0; top: 300px; width: 200px">
<script>
const gl = document.getElementById("picture").getContext("webgl");
if (gl) {
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
}

// Sound tried before any gesture: a browser holds it back, and this tone is never heard.
let context = new AudioContext();
window.stateBeforeGesture = context.state;
const early = context.createOscillator();
early.connect(context.destination);
early.start();

const status = document.getElementById("status");
window.clicks = [];
window.keys = [];
document.getElementById("play").addEventListener("click", event => {
    clicks.push(event.pointerType || "mouse");
    if (context.state !== "closed")
        context.close();
    context = new AudioContext();
    const tone = context.createOscillator();
    tone.frequency.value = 440;
    tone.connect(context.destination);
    const started = performance.now();
    tone.onended = () => {
        status.textContent = `ended after ${Math.round(performance.now() - started)} ms`;
    };
    tone.start();
    tone.stop(context.currentTime + %(tone)s);
    status.textContent = `playing, ${context.state}`;
});
document.addEventListener("keydown", event => keys.push(event.key));
</script>
</body></html>
""" % {"tone": TONE}

# A page that a service worker keeps for offline use; the worker answers every request of the
# page from its cache, or else from the network.
OFFLINE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>offline</title><link rel="icon" href="data:,"></head>
<body><p id="loaded">loaded</p>
<script>navigator.serviceWorker.register("worker.js");</script>
</body></html>
"""
OFFLINE_WORKER = """
self.addEventListener("install", event => {
    event.waitUntil(caches.open("pages").then(cache => cache.addAll(["index.html", "extra.txt"]))
                    .then(() => self.skipWaiting()));
});
self.addEventListener("activate", event => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", event => {
    event.respondWith(caches.match(event.request).then(kept => kept || fetch(event.request)));
});
"""


def fixture_folder(test):
    """A new folder with the pages above, removed after `test`."""
    folder = tempfile.mkdtemp(prefix="gradola-web-fixture-")
    test.addCleanup(shutil.rmtree, folder, True)
    files = {"index.html": PAGE, "offline/index.html": OFFLINE_PAGE, "offline/worker.js": OFFLINE_WORKER,
             "offline/extra.txt": "extra\n"}
    for name, content in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(content)
    return folder


class BrowserTest(unittest.TestCase):
    """One browser for all: each test loads its page anew."""

    @classmethod
    def setUpClass(cls):
        cls.browser = open_browser(ENGINE)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.server = PageServer(fixture_folder(self))
        self.server.prelude = WATCH_ERRORS
        self.addCleanup(self.server.close)
        self.browser.resize(1280, 800)
        self.browser.console.clear()
        self.browser.navigate(self.server.url)

    def told(self, message=""):
        """`message` with what the page said, for a failure."""
        return f"{message}; the page said: {self.browser.console}"

    def test_webgl_drawing_in_a_screenshot_and_in_a_part_of_one(self):
        width, height, rgb = self.browser.screenshot()
        self.assertEqual((width, height), (1280, 800))

        def at(x, y):
            return tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3])
        left, top, w, h = CANVAS
        self.assertEqual({at(x, y) for x in range(left, left + w) for y in range(top, top + h)},
                         {RED}, self.told("the WebGL canvas is not all red"))
        self.assertEqual({at(x, top + h) for x in range(left, left + w)}, {WHITE})
        self.assertEqual(self.browser.pixel(left + w - 1, top + h - 1), RED)
        self.assertEqual(self.browser.pixel(left + w, top), WHITE)
        part = self.browser.screenshot(clip=(left + w - 10, top + 10, 20, 5))
        self.assertEqual(part[:2], (20, 5))
        self.assertEqual(part[2], (bytes(RED) * 10 + bytes(WHITE) * 10) * 5)
        if ENGINE == "chromium":
            self.assertEqual([line for line in self.browser.console if "fallback" in line], [],
                             "WebGL drawn by a fallback that Chromium is removing")

    def test_click_starts_sound(self):
        self.assertEqual(self.browser.evaluate("stateBeforeGesture"), "suspended",
                         "the browser let the page play before any gesture")
        recording = SinkRecording()
        try:
            time.sleep(0.5)
            before = len(recording.samples())
            self.browser.click(*PLAY)
            status = self.browser.wait_for(
                "status.textContent.startsWith('ended') && status.textContent")
            time.sleep(0.3)  # the tone's last block on its way to the sink's monitor
        finally:
            samples = recording.stop()
        self.assertEqual(stretches(samples[:before]), [],
                         kept_recording(samples, "heard before the click"))
        heard = stretches(samples[before:])
        self.assertEqual(len(heard), 1, kept_recording(samples, f"heard {heard} after the click"))
        # The tone whole, as the time it sounds: on a busy machine the browser's sound may run
        # short and leave gaps of some tens of ms in it, which lengthen its stretch.
        sounded = sum(end - start for start, end in stretches(samples[before:], gap=0.005))
        self.assertAlmostEqual(sounded, TONE, delta=0.1, msg=kept_recording(
            samples, f"heard {heard}, sounding {sounded:.3f} s, for a tone of {TONE} s"))
        self.assertGreaterEqual(int(status.split()[2]), TONE * 1000 - 20, status)
        self.assertEqual(self.browser.evaluate("clicks"), ["mouse"])

    def test_tap_is_a_click(self):
        if not self.browser.can_touch:
            with self.assertRaises(NotImplementedError):
                self.browser.tap(*PLAY)
            return
        self.browser.tap(*PLAY)
        self.assertEqual(self.browser.wait_for("clicks.length && clicks"), ["touch"])
        self.browser.wait_for("status.textContent.startsWith('ended')")

    def test_keys(self):
        self.browser.click(*FIELD)
        for key in ("7", "ArrowLeft", "a", "Space", "b", "Enter"):
            self.browser.key(key)
        self.assertEqual(self.browser.evaluate("field.value"), "a b7")
        self.assertEqual(self.browser.evaluate("keys"), ["7", "ArrowLeft", "a", " ", "b", "Enter"])

    def test_the_page_s_errors(self):
        with self.assertRaisesRegex(JavaScriptError, "nothing"):
            self.browser.evaluate("nothing.here")
        self.assertEqual(self.browser.errors(), [], "an expression the test evaluated is no error of the page's")
        self.browser.evaluate("setTimeout(() => { throw new Error('thrown later'); }); "
                              "Promise.reject(new TypeError('refused later')); console.error('said wrong')")
        for words in ("thrown later", "refused later", "said wrong"):
            waited(f"{words!r} among the page's errors", lambda: any(words in line for line in self.browser.errors()))

    def test_the_page_made_another_size(self):
        for width, height in [(768, 1024), (1920, 1080), (1280, 800)]:
            self.browser.resize(width, height)
            self.assertEqual(self.browser.evaluate("[innerWidth, innerHeight]"), [width, height])
            self.assertEqual(self.browser.screenshot()[:2], (width, height))

    def test_a_page_kept_by_its_service_worker_with_the_server_down(self):
        browser, server = self.browser, self.server
        browser.navigate(server.url + "offline/index.html")
        browser.wait_for("navigator.serviceWorker.controller !== null")
        extra = "fetch('extra.txt').then(answer => answer.text(), error => error.name)"
        self.assertEqual(browser.evaluate(extra), "extra\n", self.told())
        server.stop()
        try:
            browser.reload()
            self.assertEqual(browser.evaluate("document.getElementById('loaded').textContent"), "loaded")
            self.assertEqual(browser.evaluate(extra), "extra\n", "the worker's copy")
            self.assertEqual(browser.evaluate("fetch('index.html?not-kept=1', {cache: 'no-store'})"
                                              ".then(answer => answer.status, error => error.name)"), "TypeError")
        finally:
            server.start()


class DeepTemporaryFolder(unittest.TestCase):
    def test_the_browser_starts_and_plays_a_page(self):
        """A browser's sockets stay on short paths (a Unix socket's name has at most 107 bytes):
        Chromium's singleton socket lies some 50 bytes down its profile's folder."""
        deep = tempfile.mkdtemp(prefix="gradola-deep-")
        self.addCleanup(shutil.rmtree, deep, True)
        deep = os.path.join(deep, *(["a-folder-deep-down"] * 5))
        os.makedirs(deep)
        server = PageServer(fixture_folder(self))
        self.addCleanup(server.close)
        saved = tempfile.tempdir
        tempfile.tempdir = deep
        try:
            with open_browser(ENGINE) as browser:
                browser.navigate(server.url)
                self.assertEqual(browser.evaluate("status.textContent"), "idle")
        finally:
            tempfile.tempdir = saved
        self.assertEqual(os.listdir(deep), [])


if __name__ == "__main__":
    ENGINE = script_arguments(__doc__, 1)[0]
    unittest.main(verbosity=2)
