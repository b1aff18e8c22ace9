#!/usr/bin/python3
"""The page on a school's own web server, as a school puts it there and updates it: Debian's
nginx and Apache with their stock settings, and Python's own server, each serving the page in a
sub-folder (/scuola/giochi/gradola/), played in Chromium.

- What a first visit costs, from a new browser profile's navigation until the service worker has
  kept every file, counted in the server's own log: at most the gzip size of the page's files
  (each gzip -9 on its own), whatever the server compresses; and a second visit next to nothing.
- A new version copied over the old file by file, in any order, or cut short: a browser that has
  played the old version goes on playing it, whole, until the new one is whole on the server; a
  browser that comes meanwhile is told in Italian that the copy is not whole; and once it is, the
  new version plays at the second load, the old one's cache gone.

Usage: tst_servers.py PAGE_FOLDER      (build-web/page)
"""
import gzip
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from browsers import open_browser  # noqa: E402
from outsidetesting import script_arguments, waited  # noqa: E402
from servers import KINDS, school_folder, started  # noqa: E402

PAGE = None
SITE = "scuola/giochi/gradola"
HERE = os.path.dirname(os.path.abspath(__file__))
PAGE_FILES_SCRIPT = os.path.join(HERE, "..", "..", "cmake", "web-page-files.cmake")
SOURCES = os.path.join(HERE, "..", "..", "resources", "web")
PROGRAM = ("gradola.js", "gradola.wasm")


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def gzip_size(folder):
    """The bytes of the page's files, each compressed with gzip -9 on its own, as a server that
    compresses every file would send them: the program once (its compressed form is the same)."""
    names = [name for name in os.listdir(folder) if not name.endswith(".gz")]
    return sum(len(gzip.compress(read(folder, name), 9)) for name in names)


def new_version(old, folder):
    """In `folder`, a version of the page after the one in `old`: another program (its module
    with a custom section of its own, and so another build's bytes), another loader, their
    compressed forms, and the index.html and sw.js that name them, as the build writes them."""
    shutil.copytree(old, folder)
    section = b"\x0bgradola.test" + b"the next version"
    with open(os.path.join(folder, "gradola.wasm"), "ab") as program:
        program.write(b"\x00" + bytes([len(section)]) + section)
    with open(os.path.join(folder, "page.js"), "a") as loader:
        loader.write("// the next version\n")
    for name in PROGRAM:
        with open(os.path.join(folder, name + ".gz"), "wb") as packed:
            packed.write(gzip.compress(read(folder, name), 9))
    subprocess.run(["cmake", f"-DPAGE={folder}", f"-DSOURCES={SOURCES}", "-DVERSION=next",
                    "-P", PAGE_FILES_SCRIPT], check=True, capture_output=True)


class School:
    """The server's folder for the page, and the copy of a version's files into it."""

    def __init__(self, test):
        self.root = school_folder()
        test.addCleanup(shutil.rmtree, self.root, True)
        self.site = os.path.join(self.root, SITE)
        shutil.copytree(PAGE, self.site)

    def copy(self, version, names=None, cut=None):
        """The files `names` of `version` (all of them unless given) copied over the site's, the
        file `cut` only in part; a copy by hand takes minutes, so each is newer by a minute than
        what the server sent before."""
        later = time.time() + 60
        for name in names if names is not None else os.listdir(version):
            data = read(version, name)
            if name == cut:
                data = data[:len(data) // 3]
            with open(os.path.join(self.site, name), "wb") as f:
                f.write(data)
            os.utime(os.path.join(self.site, name), (later, later))


def running_version(browser):
    """The program the page plays, as its index.html names it, once it plays; None while it is
    loading, "failed" when it said it cannot play."""
    state = browser.evaluate("document.body.dataset.state")
    if state == "failed":
        return "failed"
    if state != "running":
        return None
    return browser.evaluate("document.querySelector('script[data-program]').dataset.program")


def program_of(folder):
    with open(os.path.join(folder, "index.html")) as page:
        text = page.read()
    return text.split('data-program="', 1)[1].split('"', 1)[0]


def kept_whole(browser):
    """Whether the page's service worker controls it and keeps every file it needs: the page's
    files but the worker itself, the program compressed, and the folder's own address."""
    wanted = len(set(os.listdir(PAGE)) - {"sw.js"} - set(PROGRAM)) + 1
    return browser.evaluate(f"""(async () => {{
        if (!navigator.serviceWorker.controller) return false;
        const names = await caches.keys();
        if (names.length !== 1) return false;
        const cache = await caches.open(names[0]);
        return (await cache.keys()).length === {wanted};
      }})()""")


class Servers(unittest.TestCase):
    def test_a_first_visit_costs_the_page_s_gzip_size_and_a_second_next_to_nothing(self):
        budget = gzip_size(PAGE)
        for kind in KINDS:
            with self.subTest(kind), started(kind, School(self).root) as server, open_browser("chromium") as browser:
                url = server.url + SITE + "/"
                start = time.monotonic()
                browser.navigate(url)
                waited("the page playing", lambda: running_version(browser), timeout=60)
                loaded = time.monotonic() - start
                waited("the service worker keeping every file", lambda: kept_whole(browser), timeout=60)
                first = server.bytes()
                sent = sum(size for _, _, size in first)
                self.assertLessEqual(sent, budget, f"{kind} sent {sent:,} bytes for {first}, "
                                     f"more than the gzip size of the page, {budget:,}")
                programs = [entry for entry in first if "gradola.wasm" in entry[0]]
                self.assertEqual(len(programs), 1, f"the program was sent more than once: {programs}")
                browser.reload()
                waited("the page playing again", lambda: running_version(browser), timeout=60)
                again = server.bytes()[len(first):]
                self.assertLess(sum(size for _, _, size in again), 10_000, f"a second visit: {again}")
                print(f"{kind}: first visit {sent:,} bytes (gzip size {budget:,}), loaded in {loaded:.2f} s; "
                      f"second visit {sum(size for _, _, size in again):,} bytes", file=sys.stderr)


class Updates(unittest.TestCase):
    """A new version copied over the old on a server, in each order a copy by hand may take."""

    @classmethod
    def setUpClass(cls):
        cls.next = os.path.join(school_folder("gradola-next-"), "page")
        new_version(PAGE, cls.next)
        cls.old_program, cls.new_program = program_of(PAGE), program_of(cls.next)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(os.path.dirname(cls.next), True)

    def plays(self, browser, url, version):
        """Loads `url`, and holds that it plays `version` (or fails, with "failed")."""
        browser.navigate(url)
        seen = waited("the page playing or saying why not", lambda: running_version(browser), timeout=60)
        names = {self.old_program: "the old version", self.new_program: "the new version"}
        self.assertEqual(names.get(seen, seen), names.get(version, version))
        if seen == "failed":
            said = browser.evaluate("document.getElementById('message').textContent")
            self.assertIn("incompleto", said)

    def test_half_copies(self):
        copies = {  # the files copied first, and the one cut short among them
            "the new sw.js and index.html first": (["sw.js", "index.html"], None),
            "the new program first": (["gradola.js.gz", "gradola.wasm.gz", "gradola.js", "gradola.wasm"], None),
            "the new program cut short": (None, "gradola.wasm.gz"),
            "the new script beside the old program": (["gradola.js.gz", "index.html", "sw.js"], None),
        }
        for kind in KINDS:
            for name, (first, cut) in copies.items():
                with self.subTest(f"{kind}: {name}"):
                    school = School(self)
                    with started(kind, school.root) as server, open_browser("chromium") as browser:
                        url = server.url + SITE + "/"
                        self.plays(browser, url, self.old_program)
                        waited("the service worker keeping every file", lambda: kept_whole(browser), timeout=60)
                        school.copy(self.next, first, cut)
                        # A child who played before plays the old version, whole, while the copy
                        # goes on; one who comes now is told that the copy is not whole.
                        for _ in range(2):
                            self.plays(browser, url, self.old_program)
                        with open_browser("chromium") as newcomer:
                            self.plays(newcomer, url, "failed")
                        school.copy(self.next)
                        # The new version at the second load after the copy.
                        self.plays(browser, url, self.old_program)
                        waited("the new version's worker", lambda: browser.evaluate(
                            "caches.keys().then(names => names.length === 1 && names[0])"), timeout=60,
                            until=lambda name: name and name.endswith(self.next_version()))
                        self.plays(browser, url, self.new_program)

    def next_version(self):
        with open(os.path.join(self.next, "sw.js")) as worker:
            return worker.read().split("const cacheName = 'gradola-", 1)[1].split("'", 1)[0]


if __name__ == "__main__":
    PAGE = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
