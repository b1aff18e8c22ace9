"""Helpers for tests that meet the program from outside, as a person and a screen reader do:
a process on the X server in DISPLAY, seen through X, the accessibility bus and the sound
server's monitor.

While the program plays a cue or pauses it answers neither the accessibility bus nor X requests
that need a reply. So every wait here treats "no answer yet" (nothing found, an error from the
bus) as "not yet", and gives up after a bound with a message that says what it waited for and
what it saw last."""
import os
import subprocess
import tempfile
import threading
import time

import pyatspi
from Xlib import X, XK, display
from Xlib.ext import xtest

PROGRAM = None  # the program file; each test script sets it from its command line


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


def wait_for(predicate, what, timeout=10.0, step=0.05):
    """Returns the first true value of `predicate`. A predicate that returns a false value or
    raises has no answer yet; after `timeout` seconds this raises AssertionError, naming `what`
    and the last answer seen."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
            last = repr(value)
            if value:
                return value
        except Exception as error:  # the program is busy or the control is not there yet
            last = f"{type(error).__name__}: {error}"
        if time.monotonic() >= deadline:
            raise AssertionError(f"gave up after {timeout:g} s waiting for {what}; last seen: {last}")
        time.sleep(step)


def answer(question, what, timeout=10.0):
    """The value of `question`, asked until it answers without an error."""
    return wait_for(lambda: (question(),), what, timeout)[0]


class Program:
    """The program started from a folder other than its own, as a user starts it."""

    def __init__(self):
        self.cwd = tempfile.mkdtemp(prefix="gradola-cwd-")
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([PROGRAM], cwd=self.cwd, env=env)
        try:
            self.window = wait_for(self._find_window, "the program's window")
        except AssertionError:
            self.close()
            raise

    def _find_window(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def origin(self):
        """Where the window's client area stands on the screen."""
        geometry = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell",
                                                          self.window).split())
        return int(geometry["X"]), int(geometry["Y"])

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
        return wait_for(find, "the program on the accessibility bus")


def named(app, role, name):
    """The control with this role and accessible name; raises LookupError while it cannot be
    found (the program may be busy)."""
    found = pyatspi.findDescendant(app, lambda a: a is not None and a.getRole() == role and a.name == name)
    if found is None:
        raise LookupError(f"no {pyatspi.Role(role)} named {name!r} (yet)")
    return found


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


class Input:
    """Clicks and keys sent through XTest on a connection of the test's own: each call returns
    once the X server has them, whether or not the program is busy."""

    def __init__(self, origin):
        self.origin = origin
        self.display = display.Display()

    def click_at(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=self.origin[0] + x, y=self.origin[1] + y)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def key(self, name, *modifiers):
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
        for c in codes:
            xtest.fake_input(self.display, X.KeyPress, c)
        xtest.fake_input(self.display, X.KeyPress, code)
        xtest.fake_input(self.display, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, c)
        self.display.sync()


class MonitorRecording(threading.Thread):
    """Records the test sink's monitor (mono, 16-bit, 44.1 kHz) from now on, and tells the
    stretches of sound apart."""

    RATE = 44100

    def __init__(self):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["parec", "-d", "gradola.monitor", "--latency-msec=5", "--raw", "--format=s16le",
             "--channels=1", f"--rate={self.RATE}"], stdout=subprocess.PIPE)
        self.data = bytearray()
        self.lock = threading.Lock()
        self.start()
        wait_for(lambda: self.samples(), "the recording of the sink's monitor to begin", timeout=5)

    def run(self):
        while True:
            block = self.process.stdout.read1(4096)
            if not block:
                return
            with self.lock:
                self.data += block

    def samples(self):
        with self.lock:
            return len(self.data) // 2

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.join()

    def sounds(self, loud=500, gap=0.15):
        """The stretches of sound so far, as (start, end) in seconds from the recording's start:
        samples louder than `loud` of 32767, with silences shorter than `gap` bridged."""
        with self.lock:
            data = bytes(self.data[:len(self.data) // 2 * 2])
        values = memoryview(data).cast("h")
        stretches = []
        for i in range(len(values)):
            if abs(values[i]) >= loud:
                t = i / self.RATE
                if stretches and t - stretches[-1][1] < gap:
                    stretches[-1][1] = t
                else:
                    stretches.append([t, t])
        return [tuple(s) for s in stretches]
