#!/usr/bin/python3
"""The page tests' own web server (tests/web/pageserver.py) on files of its own: the types it
sends, a file missing, of another type or slow, a folder's files only, the script it puts into a
page, quiet, down and up again.
"""
import contextlib
import io
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pageserver import PageServer  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>a page</title></head>
<body><script>window.own = true;</script></body></html>
"""


def fixture_folder(test):
    """A new folder with a page and a few files, removed after `test`."""
    folder = tempfile.mkdtemp(prefix="gradola-pageserver-")
    test.addCleanup(shutil.rmtree, folder, True)
    files = {"index.html": PAGE, "empty.wasm": b"\0asm\x01\0\0\0", "offline/index.html": "<p>inner</p>",
             "offline/extra.txt": "extra\n"}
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

    def test_prelude_runs_first_in_every_page(self):
        self.server.prelude = "window.first = true;"
        _, _, body = get(self.server.url)
        self.assertEqual(body, PAGE.replace("<head>", "<head><script>window.first = true;</script>").encode())
        _, _, inner = get(self.server.url + "offline/index.html")
        self.assertEqual(inner, b"<script>window.first = true;</script><p>inner</p>")
        self.assertEqual(get(self.server.url + "offline/extra.txt")[2], b"extra\n", "a file that is not a page")


if __name__ == "__main__":
    unittest.main()
