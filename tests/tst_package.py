#!/usr/bin/python3
"""The Debian package as a school's IT person meets it: what it holds, the program started from
the unpacked tree, and (as root only) installed with apt-get, started from the PATH and purged.
The program runs on the X server in DISPLAY and plays on the test sound server.

Usage: tst_package.py PACKAGE_BUILD_FOLDER VERSION [unittest arguments]
"""
import fcntl
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outsidetesting import (Started, press, program_environment, right_answer_heard,  # noqa: E402
                            script_arguments, waited)

BUILD = VERSION = None
DESKTOP_ID = "it.gradola.Gradola"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def package():
    """The package of this version that the build wrote: gradola_<version>_<architecture>.deb."""
    architecture = run("dpkg", "--print-architecture").strip()
    path = os.path.join(BUILD, f"gradola_{VERSION}_{architecture}.deb")
    if not os.path.isfile(path):
        raise AssertionError(f"no package {path}; the folder holds {glob.glob(os.path.join(BUILD, '*.deb'))}")
    return path


class TestCase(unittest.TestCase):
    def play_and_close(self, argv, env):
        """Starts the program from a folder of its own, waits for its window, plays a right answer,
        checks that its cue was heard, and closes it with its close button; it says nothing on
        stderr meanwhile."""
        program = Started(argv, env)
        self.addCleanup(program.close)
        program.x_window()
        app = program.accessible()
        cues = os.path.dirname(os.path.realpath(shutil.which(argv[0], path=env["PATH"])))
        cue, score, peak = right_answer_heard(app, cues)
        self.assertEqual(cue, "bene.wav", f"likeness {score:.2f}, peak level {peak:.0f}")
        self.assertGreater(score, 0.9)
        press(app, "Chiudi")
        self.assertEqual(program.ended(), 0, program.state())
        self.assertEqual(program.output("stderr"), "")


class Contents(unittest.TestCase):
    """What the package says of itself and what it holds."""

    @classmethod
    def setUpClass(cls):
        cls.deb = package()
        cls.root = tempfile.mkdtemp(prefix="gradola-deb-")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "gradola")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertEqual(self.field("Section"), "education")
        self.assertEqual(self.field("Recommends"), "fonts-liberation, qt6-wayland")
        self.assertEqual(self.field("Homepage"), "https://gradola.it")
        # Depends comes from dpkg-shlibdeps: the libraries the program links, with versions.
        depends = {item.split(" ")[0]: item for item in self.field("Depends").split(", ")}
        for library in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libpulse0", "libstdc++6"):
            self.assertIn(library, depends)
            self.assertIn("(>= ", depends[library])
        # The cues are read by our own WAV reader: SDL is no dependency.
        self.assertFalse([name for name in depends if name.startswith("libsdl")], depends)
        # Start-up tries the X display with libxcb; the few calls it makes are as old as libxcb1's
        # symbols file, which therefore asks for no version.
        self.assertIn("libxcb1", depends)

    def test_program_cues_and_link(self):
        link = self.path("usr/bin/gradola")
        self.assertEqual(os.readlink(link), "../lib/gradola/gradola")
        self.assertEqual(os.path.realpath(link), self.path("usr/lib/gradola/gradola"))
        self.assertEqual(sorted(os.listdir(self.path("usr/lib/gradola"))),
                         ["bene.wav", "gradola", "male.wav", "riprova.wav"])
        sections = run("readelf", "--section-headers", "--wide", self.path("usr/lib/gradola/gradola"))
        for unwanted in (".symtab", ".debug_info", ".comment"):
            self.assertNotIn(unwanted, sections, "the program is not stripped")

    def test_release_build_without_tests_or_benchmarks(self):
        with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
            cache = f.read()
        self.assertIn("CMAKE_BUILD_TYPE:STRING=Release\n", cache)
        self.assertIn("BUILD_TESTING:BOOL=OFF\n", cache)
        # -DBUILD_TESTING=OFF builds neither the tests nor the benchmarks.
        for folder in ("tests", "bench"):
            self.assertFalse(os.path.exists(os.path.join(BUILD, folder)), folder)

    def test_documents(self):
        with open(self.path("usr/share/doc/gradola/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        # Every licence named for some files has its text, or its place on a Debian system.
        named = {line.split(":", 1)[1].strip() for line in copyright_text.splitlines() if line.startswith("License:")}
        for licence in named:
            self.assertRegex(copyright_text, rf"\n\nLicense: {re.escape(licence)}\n [^\n]")
        with gzip.open(self.path("usr/share/doc/gradola/changelog.gz"), "rt", encoding="utf-8") as f:
            self.assertTrue(f.readline().startswith(f"gradola ({VERSION}) "))
        with gzip.open(self.path("usr/share/man/man6/gradola.6.gz"), "rt", encoding="utf-8") as f:
            self.assertIn('.TH GRADOLA 6 ', f.read())
        with open(self.path(f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml"), encoding="utf-8") as f:
            self.assertIn(f'<release version="{VERSION}"', f.read())
        self.assertTrue(os.path.isfile(self.path(f"usr/share/applications/{DESKTOP_ID}.desktop")))
        self.assertTrue(os.path.isfile(self.path("usr/share/icons/hicolor/scalable/apps/gradola.svg")))
        with open(self.path("usr/share/lintian/overrides/gradola"), encoding="utf-8") as f:
            overrides = [line for line in f.read().splitlines() if line and not line.startswith("#")]
        self.assertEqual(overrides, ["gradola: hardening-no-fortify-functions [usr/lib/gradola/gradola]",
                                     "gradola: spelling-error-in-binary possibile possible [usr/lib/gradola/gradola]"])


class Lintian(unittest.TestCase):
    def test_no_error_warning_or_information(self):
        # Lintian leaves the database of its ELF index (mldbm-elf-*) in the temporary folder: it
        # gets a folder of its own, removed after it.
        with tempfile.TemporaryDirectory(prefix="gradola-lintian-") as folder:
            done = subprocess.run(["lintian", "--display-info", "--fail-on", "error,warning,info", package()],
                                  capture_output=True, text=True, env=dict(os.environ, TMPDIR=folder))
        print(done.stdout, end="")
        self.assertEqual((done.returncode, done.stdout), (0, ""))


class Unpacked(TestCase):
    def test_started_through_the_link_of_the_unpacked_tree(self):
        root = tempfile.mkdtemp(prefix="gradola-root-")
        self.addCleanup(shutil.rmtree, root)
        run("dpkg-deb", "-x", package(), root)
        bin_folder = os.path.join(root, "usr", "bin")
        self.play_and_close([os.path.join(bin_folder, "gradola")],
                            program_environment(PATH=os.pathsep.join([bin_folder, "/usr/bin", "/bin"])))


LOCK = "/run/lock/gradola-package-test.lock"


class Installed(TestCase):
    """apt-get changes the machine: the package is purged again whatever happens, and one such test
    runs at a time on the machine."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing with apt-get needs root; run the tests as root to install, run and purge")
        os.makedirs(os.path.dirname(LOCK), exist_ok=True)
        lock = open(LOCK, "w")
        self.addCleanup(lock.close)
        waited(f"the lock {LOCK} that another package test holds", lambda: self._locked(lock), timeout=300, step=1)
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "gradola"], capture_output=True, text=True)
        if "installed" in status.stdout.split():
            self.skipTest("gradola is installed on this machine already; this test would remove it")

    @staticmethod
    def _locked(lock):
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False

    def apt_get(self, *arguments):
        done = subprocess.run(["apt-get", "-y", "-o", "DPkg::Lock::Timeout=300", *arguments],
                              env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, f"apt-get {' '.join(arguments)}: {done.stdout}{done.stderr}")

    def test_installed_started_from_the_path_and_purged(self):
        # apt-get's own download user reads the package from a folder open to all.
        folder = tempfile.mkdtemp(prefix="gradola-apt-")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        deb = shutil.copy(package(), folder)
        try:
            self.apt_get("install", "--no-install-recommends", deb)
            files = [f for f in run("dpkg-query", "-L", "gradola").split("\n") if f]
            self.assertIn("/usr/bin/gradola", files)
            self.play_and_close(["gradola"], program_environment(PATH="/usr/bin:/bin"))
        finally:
            self.apt_get("purge", "gradola")  # also after a failed install or game
        status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "gradola"], capture_output=True, text=True)
        self.assertNotIn("installed", status.stdout.split())
        left = [f for f in files if not os.path.isdir(f) and os.path.lexists(f)]
        left += [d for d in ("/usr/lib/gradola", "/usr/share/doc/gradola") if os.path.lexists(d)]
        self.assertEqual(left, [])


if __name__ == "__main__":
    BUILD, VERSION = script_arguments(__doc__, 2)
    BUILD = os.path.abspath(BUILD)
    unittest.main(verbosity=2)
