#!/usr/bin/python3
"""scripts/add-deb-src, which gives the system's apt sources deb-src beside deb (the Qt builds
need Debian's qt6-base source), on sources files of the test's own: what it writes, that it
changes nothing twice, and that runs beside each other (two checkouts' ./test) leave the file
whole.

Usage: tst_adddebsrc.py SCRIPT
"""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import script_arguments  # noqa: E402

SCRIPT = None

DEB822 = """\
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
DEB822_WITH_SRC = DEB822.replace("Types: deb\n", "Types: deb deb-src\n")

ONE_LINE = """\
# the main archive
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian-security bookworm-security main
"""
ONE_LINE_WITH_SRC = """\
# the main archive
deb http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian-security bookworm-security main
deb-src http://deb.debian.org/debian-security bookworm-security main
"""


class AddDebSrc(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="gradola-sources-")
        self.locks = tempfile.mkdtemp(prefix="gradola-locks-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.top, self.locks])

    def sources(self, name, text, mode=0o644):
        """A sources file `name` holding `text`, alone in a new folder."""
        self.folder = tempfile.mkdtemp(dir=self.top)
        path = os.path.join(self.folder, name)
        with open(path, "w") as file:
            file.write(text)
        os.chmod(path, mode)
        return path

    def env(self):
        return dict(os.environ, GRADOLA_LOCK_DIR=self.locks)

    def run_script(self, *args):
        return subprocess.run([SCRIPT, *args], capture_output=True, text=True, timeout=60,
                              env=self.env())

    def text(self, path):
        with open(path) as file:
            return file.read()

    def test_what_it_writes(self):
        cases = {
            "deb822, two stanzas": ("debian.sources", DEB822, DEB822_WITH_SRC),
            "deb822, with deb-src already": ("debian.sources", DEB822_WITH_SRC, DEB822_WITH_SRC),
            "deb822, one stanza of two with deb-src": (
                "debian.sources", DEB822_WITH_SRC.replace("Types: deb deb-src\n", "Types: deb\n", 1),
                DEB822_WITH_SRC),
            "one-line, deb lines": ("sources.list", ONE_LINE, ONE_LINE_WITH_SRC),
            "one-line, with deb-src already": ("sources.list", ONE_LINE_WITH_SRC, ONE_LINE_WITH_SRC),
        }
        for name, (file_name, before, after) in cases.items():
            with self.subTest(name):
                path = self.sources(file_name, before, mode=0o640)
                done = self.run_script(path)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.text(path), after)
                self.assertEqual(done.stdout, f"{path}\n" if before != after else "")
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)
                again = self.run_script(path)
                self.assertEqual((again.returncode, again.stdout), (0, ""))
                self.assertEqual(self.text(path), after)
                self.assertEqual(sorted(os.listdir(self.folder)), [file_name])

    def test_a_dry_run_changes_nothing(self):
        path = self.sources("debian.sources", DEB822)
        done = self.run_script("--dry-run", path)
        self.assertEqual((done.returncode, done.stdout), (0, f"{path}\n"))
        self.assertEqual(self.text(path), DEB822)

    def test_a_link_stays_a_link(self):
        target = self.sources("real.sources", DEB822)
        link = os.path.join(self.top, "debian.sources")
        os.symlink(target, link)
        done = self.run_script(link)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(self.text(target), DEB822_WITH_SRC)

    def test_runs_beside_each_other_leave_the_file_whole(self):
        # Each round: a dozen runs started at once on the same file, as when several checkouts'
        # ./test start together. Every one ends well, and the file is the one text or the other.
        for round_ in range(5):
            with self.subTest(round=round_):
                path = self.sources("debian.sources", DEB822)
                runs = [subprocess.Popen([SCRIPT, path], stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True, env=self.env())
                        for _ in range(12)]
                said = [run.communicate(timeout=60) for run in runs]
                for run, (out, err) in zip(runs, said):
                    self.assertEqual(run.returncode, 0, err)
                self.assertEqual(self.text(path), DEB822_WITH_SRC)
                self.assertEqual(sum(out == f"{path}\n" for out, _ in said), 1)
                self.assertEqual(sorted(os.listdir(self.folder)), ["debian.sources"])


if __name__ == "__main__":
    SCRIPT = os.path.abspath(script_arguments(__doc__, 1)[0])
    unittest.main(verbosity=2)
