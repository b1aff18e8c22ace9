"""Helpers for tests that meet the program from outside, as a person and a screen reader do:
a process on the X server in DISPLAY, seen through X and the accessibility bus."""
import os
import subprocess
import tempfile
import time

import pyatspi

PROGRAM = None  # the program file; each test script sets it from its command line


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def wait_for(predicate, timeout=10.0, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class Program:
    """The program started from a folder other than its own, as a user starts it."""

    def __init__(self):
        self.cwd = tempfile.mkdtemp(prefix="gradola-cwd-")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([PROGRAM], cwd=self.cwd, env=env)
        self.window = wait_for(self._find_window)
        if not self.window:
            self.process.kill()
            raise AssertionError("no window appeared")

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def key(self, *keys):
        run("xdotool", "windowfocus", "--sync", self.window)
        run("xdotool", "key", "--delay", "50", *keys)

    def ended(self, timeout=5.0):
        try:
            return self.process.wait(timeout) == 0
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.rmdir(self.cwd)

    def accessible(self):
        def find():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                    return app
            return None
        app = wait_for(find)
        if app is None:
            raise AssertionError("the program is not on the accessibility bus")
        return app


def named(app, role, name):
    return pyatspi.findDescendant(app, lambda a: a is not None and a.getRole() == role and a.name == name)


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)
