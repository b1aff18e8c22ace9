#!/usr/bin/python3
"""The helpers of tests/web/browser.py on a page of the test's own: the server's answers, the
browser's WebGL drawing seen in a screenshot, a click that starts sound heard on the sound
server, a tap, keys, a file missing or of the wrong type, and a page offline or its server down.

Run with the test's servers, for the sound: scripts/with-test-servers tests/web/tst_browser.py
"""
import contextlib
import io
import os
import random
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from browser import Browser, JavaScriptError, NavigationError, PageServer, decode_png  # noqa: E402
from outsidetesting import SinkRecording, kept_recording, stretches, waited  # noqa: E402

RED, WHITE = (255, 0, 0), (255, 255, 255)
CANVAS = (0, 0, 200, 150)  # left, top, width, height of the page's WebGL canvas
PLAY = (400, 50)           # the middle of its Play button
FIELD = (100, 310)         # a text field
TONE = 0.3                 # seconds of the tone the button plays

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>browser helpers</title></head>
<body style="margin: 0; background: #fff">
<canvas id="picture" width="200" height="150" style="position: absolute; left: 0; top: 0"></canvas>
<button id="play" style="position: absolute; left: 300px; top: 0; width: 200px; height: 100px">
Play</button>
<p id="status" style="position: absolute; left: 0; top: 200px">idle</p>
<input id="field" style="position: absolute; left: 0; top: 300px; width: 200px">
<script>
const gl = document.getElementById("picture").getContext("webgl");
if (gl) {
    const about = gl.getExtension("WEBGL_debug_renderer_info");
    window.renderer = gl.getParameter(about ? about.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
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
    clicks.push(event.pointerType);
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
<html><head><meta charset="utf-8"><title>offline</title></head>
<body><p id="loaded">loaded</p>
<script>navigator.serviceWorker.register("worker.js");</script>
</body></html>
"""
OFFLINE_WORKER = """
self.addEventListener("install", event => {
    event.waitUntil(caches.open("pages").then(cache => cache.addAll(["index.html"]))
                    .then(() => self.skipWaiting()));
});
self.addEventListener("activate", event => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", event => {
    event.respondWith(caches.match(event.request).then(kept => kept || fetch(event.request)));
});
"""

WASM = b"\0asm\x01\0\0\0"  # the smallest module: no sections


def fixture_folder(test):
    """A new folder with the pages above and a few files, removed after `test`."""
    folder = tempfile.mkdtemp(prefix="gradola-web-fixture-")
    test.addCleanup(shutil.rmtree, folder, True)
    files = {"index.html": PAGE, "empty.wasm": WASM, "offline/index.html": OFFLINE_PAGE,
             "offline/worker.js": OFFLINE_WORKER, "offline/extra.txt": "extra\n"}
    for name, content in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
    return folder


def get(url):
    """(status, headers, body) of a GET of `url`, a 404 included."""
    try:
        with urllib.request.urlopen(url, timeout=10) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


class PageServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = fixture_folder(self)
        self.server = PageServer(self.folder)
        self.addCleanup(self.server.close)

    def test_types_and_no_caching(self):
        types = {".wasm": "application/wasm", ".js": "text/javascript",
                 ".webmanifest": "application/manifest+json", ".wav": "audio/wav",
                 ".html": "text/html", ".png": "image/png", ".svg": "image/svg+xml",
                 ".data": "application/octet-stream"}
        for extension in types:
            with open(os.path.join(self.folder, "file" + extension), "w") as f:
                f.write("x")
        for extension, kind in types.items():
            status, headers, body = get(self.server.url + "file" + extension)
            self.assertEqual((status, headers["Content-Type"], headers["Cache-Control"], body),
                             (200, kind, "no-cache", b"x"), extension)
        status, headers, body = get(self.server.url)
        self.assertEqual((status, headers["Content-Type"], body), (200, "text/html", PAGE.encode()))
        self.assertEqual(get(self.server.url + "offline/extra.txt?v=2")[2], b"extra\n")

    def test_missing_overridden_and_slow(self):
        self.server.missing.add("empty.wasm")
        self.server.mime_overrides["offline/extra.txt"] = "application/octet-stream"
        self.server.delay["index.html"] = 0.5
        self.assertEqual(get(self.server.url + "empty.wasm")[0], 404)
        self.assertEqual(get(self.server.url + "no-such-file")[0], 404)
        inner = PageServer(os.path.join(self.folder, "offline"))
        self.addCleanup(inner.close)
        self.assertEqual(get(inner.url + "extra.txt")[0], 200)
        self.assertEqual(get(inner.url + "../index.html")[0], 404)
        self.assertEqual(get(inner.url + "%2e%2e/index.html")[0], 404)
        self.assertEqual(get(self.server.url + "offline/extra.txt")[1]["Content-Type"],
                         "application/octet-stream")
        start = time.monotonic()
        self.assertEqual(get(self.server.url + "index.html")[0], 200)
        self.assertGreaterEqual(time.monotonic() - start, 0.5)
        self.server.missing.clear()
        self.assertEqual(get(self.server.url + "empty.wasm")[0], 200)
        self.assertEqual(self.server.requested("empty.wasm"), [404, 200])
        self.assertIn(("/offline/extra.txt", 200), self.server.requests)

    def test_quiet(self):
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            get(self.server.url)
            get(self.server.url + "no-such-file")
        self.assertEqual(said.getvalue(), "")

    def test_down_and_up_again(self):
        port = self.server.port
        self.server.stop()
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=5).close()
        self.server.start()
        self.assertEqual((self.server.port, get(self.server.url)[0]), (port, 200))


def png(width, height, channels, pixels, filter_kind):
    """A PNG of `pixels` (rows of bytes) with every row filtered by `filter_kind`: written here
    apart from browser.py, and read back by ImageMagick, so that a mistake shared by the writer
    and the reader under test does not pass."""
    def guess(kind, a, b, c):
        if kind == 1:
            return a
        if kind == 2:
            return b
        if kind == 3:
            return (a + b) // 2
        if kind == 4:
            p = a + b - c
            return min((abs(p - a), 0, a), (abs(p - b), 1, b), (abs(p - c), 2, c))[2]
        return 0
    raw = bytearray()
    above = bytes(width * channels)
    for row in pixels:
        raw.append(filter_kind)
        for i, value in enumerate(row):
            a = row[i - channels] if i >= channels else 0
            c = above[i - channels] if i >= channels else 0
            raw.append((value - guess(filter_kind, a, above[i], c)) % 256)
        above = row

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))
    header = struct.pack(">IIBBBBB", width, height, 8, 2 if channels == 3 else 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


class PngTest(unittest.TestCase):
    def test_every_filter(self):
        generator = random.Random(5)
        width, height = 23, 17
        for channels in (3, 4):
            # Noise, and smooth stretches where the guesses from a neighbour are close.
            pixels = [bytes(generator.randrange(256) if (x // channels + y) % 3
                            else (x * 7 + y * 5) % 256 for x in range(width * channels))
                      for y in range(height)]
            rgb = b"".join(bytes(v for i, v in enumerate(row) if i % channels < 3)
                           for row in pixels)
            for kind in range(5):
                with self.subTest(channels=channels, filter=kind):
                    data = png(width, height, channels, pixels, kind)
                    seen = subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=data,
                                          capture_output=True, check=True).stdout
                    self.assertEqual(seen, rgb, "ImageMagick reads another picture")
                    self.assertEqual(decode_png(data), (width, height, rgb))


class BrowserTest(unittest.TestCase):
    """One browser for all: each test loads its page anew."""

    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def setUp(self):
        self.server = PageServer(fixture_folder(self))
        self.addCleanup(self.server.close)
        self.browser.console.clear()
        self.browser.navigate(self.server.url)

    def told(self, message=""):
        """`message` with what the page said, for a failure."""
        return f"{message}; the page said: {self.browser.console}"

    def test_webgl_drawing_in_a_screenshot(self):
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
        self.assertIn("SwiftShader", self.browser.evaluate("window.renderer"))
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
        self.browser.tap(*PLAY)
        self.assertEqual(self.browser.wait_for("clicks.length && clicks"), ["touch"])
        self.browser.wait_for("status.textContent.startsWith('ended')")

    def test_keys(self):
        self.browser.click(*FIELD)
        self.browser.key("7")
        self.browser.key("ArrowLeft")
        self.browser.key("a b")
        self.browser.key("Enter")
        self.assertEqual(self.browser.evaluate("field.value"), "a b7")
        self.assertEqual(self.browser.evaluate("keys"), ["7", "ArrowLeft", "a", " ", "b", "Enter"])

    def test_missing_file(self):
        fetch = "fetch('empty.wasm').then(answer => answer.status)"
        self.assertEqual(self.browser.evaluate(fetch, await_promise=True), 200)
        self.server.missing.add("empty.wasm")
        self.assertEqual(self.browser.evaluate(fetch, await_promise=True), 404)
        self.assertEqual(self.server.requested("empty.wasm"), [200, 404])

    def test_type_reaches_the_page(self):
        # A module is compiled as it comes only when sent as application/wasm.
        compile_ = ("WebAssembly.compileStreaming(fetch('empty.wasm'))"
                    ".then(() => 'compiled', error => error.name)")
        kind = "fetch('empty.wasm').then(answer => answer.headers.get('content-type'))"
        self.assertEqual(self.browser.evaluate(kind, await_promise=True), "application/wasm")
        self.assertEqual(self.browser.evaluate(compile_, await_promise=True), "compiled")
        self.server.mime_overrides["empty.wasm"] = "application/octet-stream"
        self.assertEqual(self.browser.evaluate(kind, await_promise=True),
                         "application/octet-stream")
        self.assertEqual(self.browser.evaluate(compile_, await_promise=True), "TypeError")

    def test_javascript_error(self):
        with self.assertRaisesRegex(JavaScriptError, "ReferenceError: nothing"):
            self.browser.evaluate("nothing.here")
        self.browser.evaluate("setTimeout(() => { throw new Error('thrown later'); })")
        waited("the exception in the console", lambda: any("thrown later" in line
                                                           for line in self.browser.console))

    def test_offline(self):
        """Offline the page reaches nothing, not even through its service worker, which still
        serves the page from its cache; and likewise with the server down."""
        browser, server = self.browser, self.server
        browser.navigate(server.url + "offline/index.html")
        browser.wait_for("navigator.serviceWorker.controller !== null")
        extra = "fetch('extra.txt').then(answer => answer.text(), error => error.name)"
        self.assertEqual(browser.evaluate(extra, await_promise=True), "extra\n", self.told())
        self.assertEqual(server.requested("offline/extra.txt"), [200])

        def cut_off(how, error):
            asked = len(server.requests)
            fetched = browser.evaluate(extra, await_promise=True)
            browser.reload()
            reloaded = browser.evaluate("document.getElementById('loaded').textContent")
            with self.assertRaisesRegex(NavigationError, error):
                browser.navigate(server.url)  # a page that no worker keeps
            browser.navigate(server.url + "offline/index.html")
            # Nothing reached the server: neither the page's fetch, through the worker, nor the
            # pages, which the worker served from its cache.
            self.assertEqual(server.requests[asked:], [], how)
            self.assertEqual(fetched, "TypeError", how)
            self.assertEqual(reloaded, "loaded", how)
            self.assertEqual(browser.evaluate("document.getElementById('loaded').textContent"),
                             "loaded", how)

        browser.set_offline(True)
        try:
            self.assertIs(browser.evaluate("navigator.onLine"), False)
            cut_off("offline", "ERR_INTERNET_DISCONNECTED")
            # A worker that starts while the page is offline is offline from its first line.
            browser.send("ServiceWorker.enable")
            browser.send("ServiceWorker.stopAllWorkers")
            waited("the service worker to stop", lambda: not browser.service_workers())
            cut_off("offline, the worker started anew", "ERR_INTERNET_DISCONNECTED")
        finally:
            browser.set_offline(False)
        self.assertEqual(browser.evaluate(extra, await_promise=True), "extra\n")

        server.stop()
        try:
            cut_off("with the server down", "ERR_CONNECTION_REFUSED")
        finally:
            server.start()
        self.assertEqual(browser.evaluate(extra, await_promise=True), "extra\n")


class TouchScreenTest(unittest.TestCase):
    def test_page_sees_a_touch_screen(self):
        server = PageServer(fixture_folder(self))
        self.addCleanup(server.close)
        with Browser(width=800, height=600, touch=True) as browser:
            browser.navigate(server.url)
            self.assertEqual(browser.evaluate("[innerWidth, innerHeight, navigator.maxTouchPoints,"
                                              " matchMedia('(pointer: coarse)').matches]"),
                             [800, 600, 1, True])
            browser.tap(*PLAY)
            self.assertEqual(browser.wait_for("clicks.length && clicks"), ["touch"])


if __name__ == "__main__":
    unittest.main()
