"""Helpers for tests that start the program from outside, as a user, a launcher or a package
manager does: any command line and environment, from a folder of its own, met through X or a
Wayland compositor, the accessibility bus and the sound server.

The program blocks while a cue plays and during the pause after a right answer; it answers
neither X nor the accessibility bus then. Every wait here treats a failed or empty look-up as
"not yet", has a bound, and says on giving up what it waited for and what it saw last."""
import array
import contextlib
import ctypes
import os
import queue
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave

import pyatspi
from Xlib import X, XK, display, protocol
from Xlib.ext import randr, xtest

SINK_MONITOR = "gradola.monitor"  # the test sink of scripts/with-test-servers
RATE = 44100


def script_arguments(usage, count):
    """The test script's own `count` arguments, taken off the command line so that unittest
    reads only the rest; prints `usage` and exits when they are missing."""
    if len(sys.argv) <= count:
        sys.exit(usage)
    taken = sys.argv[1:count + 1]
    del sys.argv[1:count + 1]
    return taken


def waited(what, probe, timeout=10.0, until=bool, step=0.05):
    """Calls probe() until until(its value) holds, and returns that value. A probe that raises
    counts as "not yet", but for an AssertionError, which ends the wait at once. Gives up after
    `timeout` seconds with an AssertionError naming `what` and the last value or error seen."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            value = probe()
            if until(value):
                return value
            last = repr(value)
        except AssertionError:
            raise
        except Exception as error:  # noqa: BLE001  a blocked program fails look-ups for a while
            last = f"{type(error).__name__}: {error}"
        if time.monotonic() >= deadline:
            raise AssertionError(f"waited {timeout:g} s for {what}; last seen: {last}")
        time.sleep(step)


def running(pid):
    """Whether process `pid` is there, and not a zombie waiting for its parent to note its end."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def program_environment(**changes):
    """The test's environment for the program, with accessibility on and no platform forced;
    `changes` set variables, or remove them when given None."""
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_QPA_PLATFORM", None)
    for name, value in changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


class Started:
    """A process started from a new empty folder, its output kept in files of the test."""

    def __init__(self, argv, env):
        self.argv = list(argv)
        self.folder = tempfile.mkdtemp(prefix="gradola-cwd-")
        self.logs = tempfile.mkdtemp(prefix="gradola-logs-")
        with open(os.path.join(self.logs, "stdout"), "wb") as out, \
                open(os.path.join(self.logs, "stderr"), "wb") as err:
            self.process = subprocess.Popen(self.argv, cwd=self.folder, env=env, stdout=out,
                                            stderr=err, stdin=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def output(self, stream="stderr"):
        with open(os.path.join(self.logs, stream), encoding="utf-8", errors="replace") as f:
            return f.read()

    def state(self):
        code = self.process.poll()
        running = "still running" if code is None else f"ended with status {code}"
        return f"{self.argv} {running}; its stderr: {self.output()!r}"

    def x_window(self, timeout=15.0):
        """The program's visible window on the X server in DISPLAY."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"no window: {self.state()}")
            found = x_windows_shown(self.process.pid)
            return found[0] if found else None
        try:
            return waited(f"a window of {self.argv} on {os.environ.get('DISPLAY')}", find, timeout)
        except AssertionError as error:
            if self.process.poll() is not None:
                raise
            raise AssertionError(f"{error}; {self.state()}") from None

    def accessible(self, timeout=15.0):
        """The program's application on the accessibility bus, with its window."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"not on the accessibility bus: {self.state()}")
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == self.process.pid and app.childCount:
                    return app
            return None
        return waited(f"{self.argv} on the accessibility bus", find, timeout)

    def ended(self, timeout=10.0):
        """The exit status, once the program has ended by itself."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"waited {timeout:g} s for the program to end; {self.state()}") from None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.logs, ignore_errors=True)


def x_geometry(window):
    """(x, y, width, height) of an X window, from xdotool."""
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         check=True, capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def x_wm_class(window):
    """The window's WM_CLASS as (instance, class)."""
    out = subprocess.run(["xprop", "-id", window, "WM_CLASS"], check=True, capture_output=True,
                         text=True).stdout
    # WM_CLASS(STRING) = "gradola", "it.gradola.Gradola"
    return tuple(part.strip().strip('"') for part in out.split("=", 1)[1].split(","))


def x_windows_shown(pid):
    """The X windows of the process `pid` that are on the screen: its main window, and any box it
    shows."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                          capture_output=True, text=True).stdout.split()


def close_as_a_window_manager(window):
    """Asks the X window `window` to close as a window manager does for its close button or
    Alt+F4: a WM_DELETE_WINDOW message, sent from a connection of the test's own."""
    connection = display.Display()
    try:
        target = connection.create_resource_object("window", int(window))
        message = protocol.event.ClientMessage(
            window=target, client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        connection.sync()
    finally:
        connection.close()


# A screen of the test's own, and the number line on it.

@contextlib.contextmanager
def x_screen(width, height):
    """An X server of its own with one screen of width x height, as DISPLAY while it runs."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()  # written once the server takes clients
    before = os.environ["DISPLAY"]
    try:
        if not number:
            raise AssertionError(f"Xvfb of {width}x{height} did not start: {server.stderr.read()!r}")
        os.environ["DISPLAY"] = f":{number}"
        yield os.environ["DISPLAY"]
    finally:
        os.environ["DISPLAY"] = before
        server.kill()
        server.wait()


def _screen_mode(connection, width, height):
    """The RandR mode of width x height of the screen's output, made and offered on the output
    when the server has none: (mode, crtc, output, the screen's resources)."""
    root = connection.screen().root
    resources = root.xrandr_get_screen_resources()
    crtc, output = resources.crtcs[0], resources.outputs[0]
    mode = next((m.id for m in resources.modes if (m.width, m.height) == (width, height)), None)
    if mode is None:
        name = f"{width}x{height}"
        mode = root.xrandr_create_mode(dict(
            id=0, width=width, height=height, dot_clock=60 * width * height, h_sync_start=width,
            h_sync_end=width, h_total=width, h_skew=0, v_sync_start=height, v_sync_end=height,
            v_total=height, name_length=len(name), flags=0), name).mode
        connection.xrandr_add_output_mode(output, mode)
    return mode, crtc, output, resources


def offer_screen_size(width, height):
    """Offers the size width x height for the X server's screen (an Xvfb's, of one output), as a
    display offers its resolutions: a program may then choose it (Wine does, for Windows' display
    settings). Call it before the program starts."""
    connection = display.Display()
    try:
        _screen_mode(connection, width, height)
        connection.sync()
    finally:
        connection.close()


def resize_screen(width, height):
    """Gives the X server's screen (an Xvfb's, of one output) the size width x height through
    RandR, as a display's resolution changes or a projector's takes its place: a mode of that
    size for its output, shown on its CRTC, and the screen made that size. Xvfb's screen may
    shrink and grow again up to the size it started with."""
    connection = display.Display()
    try:
        root = connection.screen().root
        mode, crtc, output, resources = _screen_mode(connection, width, height)
        current = connection.screen()
        millimetres = (width * 254 // 1000, height * 254 // 1000)
        if width > current.width_in_pixels or height > current.height_in_pixels:
            root.xrandr_set_screen_size(width, height, *millimetres)
        connection.xrandr_set_crtc_config(crtc, resources.config_timestamp, 0, 0, mode,
                                          randr.Rotate_0, [output])
        root.xrandr_set_screen_size(width, height, *millimetres)
        connection.sync()
    finally:
        connection.close()


# In a row of pixels through the buttons, runs of anything but the line's red between the red:
# the buttons.
RED_RUN = re.compile(rb"(?:\x00\x00\xff.)+", re.DOTALL)  # pure red in 32-bit BGRX pixels


def red_runs(row):
    """(first, last) pixel of each run of pure red in a row of 32-bit pixels."""
    return [(m.start() // 4, m.end() // 4 - 1) for m in RED_RUN.finditer(row)
            if m.start() % 4 == 0]


def buttons_in(row):
    """The runs of other pixels between red ones, where there are 21 evenly spaced: the buttons,
    as (left, right) pixels; None otherwise. Narrow runs are the line's edges, such as its bevel
    where the arrowhead meets it."""
    runs = red_runs(row)
    gaps = [(a[1] + 1, b[0] - 1) for a, b in zip(runs, runs[1:]) if b[0] - a[1] > 8]
    if len(gaps) != 21:
        return None
    pitches = [b[0] - a[0] for a, b in zip(gaps, gaps[1:])]
    return gaps if max(pitches) - min(pitches) <= 2 else None


def number_buttons(width, height):
    """Where the 21 number buttons are seen on the screen: their (left, right) pixels in the
    row through their middle, and that row; None while they are not all on screen."""
    screen = display.Display()
    root = screen.screen().root
    rows = []
    band = 64
    for top in range(0, height, band):
        rows_here = min(band, height - top)
        data = root.get_image(0, top, width, rows_here, X.ZPixmap, 0xFFFFFFFF).data
        stride = len(data) // rows_here
        for y in range(0, rows_here, 4):  # the buttons are 25 rows high at the least
            found = buttons_in(data[y * stride:y * stride + width * 4])
            if found:
                rows.append((top + y, found))
    screen.close()
    if not rows:
        return None
    y, found = rows[len(rows) // 2]
    return found, y



class Input:
    """Clicks and keys sent through XTest on a connection of the test's own, at points of the
    window whose client area stands at `origin`: each call returns once the X server has them,
    whether or not the program is busy, and costs far less than starting xdotool."""

    def __init__(self, origin):
        self.origin = origin
        self.display = display.Display()

    def click_at(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=self.origin[0] + x, y=self.origin[1] + y)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def key(self, name, *modifiers):
        """Presses the key `name` (an X keysym name) while holding `modifiers` ("Alt_L" ...)."""
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
        for c in codes:
            xtest.fake_input(self.display, X.KeyPress, c)
        xtest.fake_input(self.display, X.KeyPress, code)
        xtest.fake_input(self.display, X.KeyRelease, code)
        for c in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, c)
        self.display.sync()


# The window as it reaches the screen, watched from an X client of the test's own.

class Placement:
    """Where the window's client area stands on the screen and at what scale, as the program
    draws it, whatever its size: a point (x, y) of the design, in pixels at scale 1, is drawn at
    origin + scale * (x, y) on the screen. Found from where the accessibility bus puts the mascot
    (8, 8 in the design, its picture 83 pixels wide) within the window, counted in the X server's
    pixels, which the bus may count in fewer when the program is scaled."""

    MASCOT_LEFT, MASCOT_TOP, MASCOT_WIDTH = 8, 8, 83

    def __init__(self, app, window):
        x, y, width, _ = x_geometry(window)
        frame = app[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        mascot = find(app, pyatspi.ROLE_IMAGE, "bambino sorridente").queryComponent().getExtents(
            pyatspi.DESKTOP_COORDS)
        native = width / frame.width
        self.scale = mascot.width * native / self.MASCOT_WIDTH
        self.origin = (x + (mascot.x - frame.x) * native - self.MASCOT_LEFT * self.scale,
                       y + (mascot.y - frame.y) * native - self.MASCOT_TOP * self.scale)

    def rect(self, left, top, width, height):
        """The screen's rectangle (x, y, width, height) that covers the design's rectangle."""
        x0 = int(self.origin[0] + left * self.scale)
        y0 = int(self.origin[1] + top * self.scale)
        x1 = int(self.origin[0] + (left + width) * self.scale + 0.999)
        y1 = int(self.origin[1] + (top + height) * self.scale + 0.999)
        return x0, y0, x1 - x0, y1 - y0



SLOT = lambda n: 32 * n + 16  # noqa: E731  left edge of the button that carries n


def button_centre(n):
    """The centre of the number button that carries n, in the window's client area at factor 1:
    the line (Panel1) at 8, 192, the button 8 below its top and 25 pixels square."""
    return SLOT(n) + 12, 192 + 8 + 12
TURTLE_TOP, TURTLE_HEIGHT = 168, 20
ARROW_SHAFT_TOP, ARROW_SHAFT_HEIGHT = 240 + 40, 4  # rows through the shafts of the arrows
FACE_LEFT, FACE_TOP = 624 + 40, 16 + 8
LINE_WIDTH = 740


def pixels(data):
    """(index, red, green, blue) of every pixel of a ZPixmap image of 32 bits a pixel."""
    for i in range(0, len(data), 4):
        yield i // 4, data[i + 2], data[i + 1], data[i]  # BGRX


def slot_under(xs):
    """The number whose slot the columns `xs` (of a picture 24 pixels wide at the slot) centre on."""
    return round((sum(xs) / len(xs) - SLOT(0) - 12) / 32)


class Watcher(threading.Thread):
    """Samples the window's client area, at `origin` on the screen, every few milliseconds
    through a connection of its own: where the turtle stands, which face is shown, and where the
    arrival's blue arrow stands."""

    def __init__(self, origin):
        super().__init__(daemon=True)
        self.origin = origin
        # (seconds, turtle's number or None, "happy", "sad" or None, blue arrow's number or None)
        self.samples = []
        self.running = True
        self.started = threading.Event()

    def run(self):
        screen = display.Display()
        root = screen.screen().root
        x0, y0 = self.origin
        while self.running:
            strip = root.get_image(x0, y0 + TURTLE_TOP, LINE_WIDTH, TURTLE_HEIGHT, X.ZPixmap, 0xFFFFFFFF).data
            face = root.get_image(x0 + FACE_LEFT, y0 + FACE_TOP, 32, 32, X.ZPixmap, 0xFFFFFFFF).data
            arrows = root.get_image(x0, y0 + ARROW_SHAFT_TOP, LINE_WIDTH, ARROW_SHAFT_HEIGHT, X.ZPixmap,
                                    0xFFFFFFFF).data
            self.samples.append((time.monotonic(), self.turtle(strip), self.face(face), self.arrow(arrows)))
            self.started.set()
            time.sleep(0.004)
        screen.close()

    @staticmethod
    def turtle(strip):
        xs = [i % LINE_WIDTH for i, r, g, b in pixels(strip) if abs(r - 192) < 40 and g < 40 and b < 40]
        return slot_under(xs) if len(xs) >= 20 else None

    @staticmethod
    def face(data):
        found = list(pixels(data))
        yellow = sum(1 for _, r, g, b in found if r > 200 and g > 170 and b < 110)
        red = sum(1 for _, r, g, b in found if r > 170 and g < 90 and b < 90)
        if yellow < 100:
            return None
        return "happy" if red > 8 else "sad"

    @staticmethod
    def arrow(strip):
        """The number over which the blue arrow's shaft (pure blue, 9 pixels wide) stands."""
        xs = [i % LINE_WIDTH for i, r, g, b in pixels(strip) if (r, g, b) == (0, 0, 255)]
        return slot_under(xs) if len(xs) >= 2 * ARROW_SHAFT_HEIGHT else None

    def stop(self):
        self.running = False
        self.join()

    def hops(self):
        """The turtle's positions in order, each with the time it first appeared."""
        hops = []
        for t, n, _, _ in list(self.samples):
            if n is not None and (not hops or hops[-1][1] != n):
                hops.append((t, n))
        return hops

    def first(self, face):
        return next((t for t, _, f, _ in list(self.samples) if f == face), None)

    def arrows(self):
        """The numbers under which the blue arrow was seen."""
        return {a for _, _, _, a in list(self.samples) if a is not None}


# The accessibility bus, as a screen reader meets the window.

def find(app, role, name):
    found = pyatspi.findDescendant(app, lambda a: a is not None and a.getRole() == role and a.name == name)
    if found is None:
        raise LookupError(f"nothing of role {role} named {name!r}")
    return found


class AccessibilityEvents:
    """The events of the accessibility bus, of the `kinds` a screen reader registers for
    ("object:state-changed:showing" ...), from the moment the object is made until stop(). A
    process of its own listens, so that the test may block on the bus meanwhile; the program
    learns of the listener from the bus, before the next answer it gives the test."""

    def __init__(self, *kinds):
        self.process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--listen", *kinds],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        ready = self.process.stdout.readline()
        if ready != "listening\n":
            self.process.kill()
            raise AssertionError(f"the listener of the accessibility bus said {ready!r}")

    def stop(self):
        """The events heard, in order, as dictionaries: "time" (when it arrived, on the test's
        clock), "type", "detail1", "text" (the text it carries, or None), and the "role" and "name"
        of its source, asked of the program once it answers again."""
        import json
        out, _ = self.process.communicate("stop\n", timeout=60)
        return [json.loads(line) for line in out.splitlines()]


def _listen(kinds):
    """The listener of AccessibilityEvents: notes each event as it arrives and, when told to stop,
    writes them out as lines of JSON, with their sources' roles and names."""
    import json
    from gi.repository import GLib
    heard = []

    def note(event):
        data = event.any_data if isinstance(event.any_data, str) else None
        heard.append((time.monotonic(), event.type, event.detail1, data, event.source))

    def stop(*_):
        for when, kind, detail1, data, source in heard:
            try:
                role, name = source.getRoleName(), source.name
            except Exception as error:  # noqa: BLE001  an object that went away
                role, name = None, f"{type(error).__name__}: {error}"
            print(json.dumps({"time": when, "type": kind, "detail1": detail1, "text": data, "role": role,
                              "name": name}), flush=True)
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(note, *kinds)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, stop)
    print("listening", flush=True)
    pyatspi.Registry.start()


def text(app, name):
    box = find(app, pyatspi.ROLE_TEXT, name)
    content = box.queryText()
    return content.getText(0, content.characterCount)


def showing(app, role, name):
    return find(app, role, name).getState().contains(pyatspi.STATE_SHOWING)


def press(app, name):
    """Presses the push button `name` through its accessible action."""
    button = find(app, pyatspi.ROLE_PUSH_BUTTON, name)
    actions = button.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if "Press" not in names:
        raise AssertionError(f"the button {name!r} offers no Press action, only {names}")
    actions.doAction(names.index("Press"))


def play_right_answer(app, timeout=20.0):
    """Plays one right turn as a screen-reader user would: reads the start, presses it, reads
    the steps and the direction, presses the arrival, and waits until the right answers'
    counter has gone up. Returns (start, signed steps)."""
    start = int(waited("the start in 'partenza'", lambda: text(app, "partenza")))
    right = int(waited("the right answers' counter", lambda: text(app, "risposte giuste")))
    press(app, f"numero {start}")
    waited(f"the steps box 'passi' to show after pressing the start {start}",
           lambda: showing(app, pyatspi.ROLE_TEXT, "passi"))
    steps = int(text(app, "passi"))
    backward = find(app, pyatspi.ROLE_RADIO_BUTTON, "INDIETRO").getState().contains(pyatspi.STATE_CHECKED)
    if backward:
        steps = -steps
    press(app, f"numero {start + steps}")
    waited(f"'risposte giuste' to become {right + 1} after the arrival {start + steps}",
           lambda: text(app, "risposte giuste") == str(right + 1), timeout)
    return start, steps


# The sound server: what the program plays reaches the test sink, whose monitor is recorded.

class _PulseSimple:
    """The sound server's simple recording interface (libpulse-simple), through ctypes."""

    class Spec(ctypes.Structure):
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class BufferAttributes(ctypes.Structure):
        _fields_ = [(name, ctypes.c_uint32) for name in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    S16LE, RECORD = 3, 2

    def __init__(self):
        library = ctypes.CDLL("libpulse-simple.so.0")
        error = ctypes.POINTER(ctypes.c_int)
        library.pa_simple_new.restype = ctypes.c_void_p
        library.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                                          ctypes.c_char_p, ctypes.POINTER(self.Spec), ctypes.c_void_p,
                                          ctypes.POINTER(self.BufferAttributes), error]
        library.pa_simple_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, error]
        library.pa_simple_get_latency.restype = ctypes.c_uint64
        library.pa_simple_get_latency.argtypes = [ctypes.c_void_p, error]
        library.pa_simple_free.argtypes = [ctypes.c_void_p]
        self.library = library


class SinkRecording:
    """Records the test sink's monitor as mono 16-bit samples at 44.1 kHz, from construction
    until stop(), in blocks of `latency_ms`. The sink is the test's own: no other test plays on
    it.

    Each block read also notes when the sink played its samples, on the test's clock
    (time.monotonic), from the sound server's own reckoning of the recording's latency: the time
    from a sample's play to its read (for a monitor, the server counts a sample as recorded when
    its sink plays it). So a moment of the recording can be set beside moments of the screen or
    of a page: see time_of(). (`timed` is taken for the callers of an earlier recorder, which
    noted these times only when asked.)"""

    _pulse = None

    def __init__(self, latency_ms=10, timed=True):
        if SinkRecording._pulse is None:
            SinkRecording._pulse = _PulseSimple()
        library = self._pulse.library
        self._block = RATE * latency_ms // 1000 * 2
        spec = _PulseSimple.Spec(_PulseSimple.S16LE, RATE, 1)
        unset = 0xFFFFFFFF
        attributes = _PulseSimple.BufferAttributes(unset, unset, unset, unset, self._block)
        error = ctypes.c_int()
        self._stream = library.pa_simple_new(None, b"gradola tests", _PulseSimple.RECORD, SINK_MONITOR.encode(),
                                             b"sink recording", ctypes.byref(spec), None,
                                             ctypes.byref(attributes), ctypes.byref(error))
        if not self._stream:
            raise AssertionError(f"cannot record {SINK_MONITOR}: pulse error {error.value}")
        self._data = bytearray()
        self._played = []  # (samples read by then, the test's time at which the sink played the first)
        self._failed = None
        self._running = True
        self._reader = threading.Thread(target=self._read, name="SinkRecording", daemon=True)
        self._reader.start()
        waited(f"a first block recorded from {SINK_MONITOR}", lambda: self._played or self._failed)
        if self._failed:
            raise AssertionError(f"cannot record {SINK_MONITOR}: {self._failed}")

    def _read(self):
        library = self._pulse.library
        block = ctypes.create_string_buffer(self._block)
        error = ctypes.c_int()
        total = 0
        while self._running:
            if library.pa_simple_read(self._stream, block, self._block, ctypes.byref(error)) < 0:
                self._failed = f"pulse error {error.value}"
                return
            read = time.monotonic()
            latency = library.pa_simple_get_latency(self._stream, ctypes.byref(error)) / 1e6
            self._data += block.raw
            total += self._block // 2
            # The sample read next is played `latency` before now: the recording's first sample
            # `total` samples before that.
            self._played.append((total, read - latency - total / RATE))

    def time_of(self, seconds):
        """The moment on the test's clock at which the sink played the sample `seconds` into the
        recording. The server's reckoning of each block's latency varies by a few milliseconds
        from one block to the next, and the sink's clock runs a little apart from the test's
        (some 2 ms a second has been seen): the median of the reckonings of the blocks read
        within a quarter of a second of that sample."""
        at = seconds * RATE
        near = [start for total, start in self._played if abs(total - at) <= RATE / 4]
        if not near:
            near = [min(self._played, key=lambda entry: abs(entry[0] - at))[1]]
        return statistics.median(near) + seconds

    def samples(self):
        """The samples recorded so far; the recording goes on."""
        samples = array.array("h")
        data = bytes(self._data)
        samples.frombytes(data[: len(data) // 2 * 2])
        return samples

    def stop(self):
        """The recorded samples."""
        if self._running:
            self._running = False
            self._reader.join(10)
            self._pulse.library.pa_simple_free(self._stream)
        return self.samples()


class kept_recording:
    """`message`, saying where `samples` are kept for a look at what was heard: for a test that
    fails on a recording. The samples are written only when the message is read, which a test
    framework does when the assertion it is given to fails: a test that passes leaves nothing
    behind."""

    def __init__(self, samples, message):
        self.samples, self.message, self.text = samples, message, None

    def __str__(self):
        if self.text is None:
            with tempfile.NamedTemporaryFile(prefix="gradola-heard-", suffix=".raw", delete=False) as kept:
                kept.write(self.samples.tobytes())
            self.text = (f"{self.message}; the recording (16-bit mono at 44.1 kHz) is kept in "
                         f"{kept.name}")
        return self.text

    __repr__ = __str__


def stretches(samples, loud=500, gap=0.15):
    """The stretches of sound in `samples`, as (start, end) in seconds: samples louder than
    `loud` of 32767, with silences shorter than `gap` bridged."""
    found = []
    for i, sample in enumerate(samples):
        if abs(sample) >= loud:
            t = i / RATE
            if found and t - found[-1][1] < gap:
                found[-1][1] = t
            else:
                found.append([t, t])
    return [tuple(s) for s in found]


def envelope(samples, window=RATE // 100):
    """Root-mean-square level of every 10 ms of `samples`."""
    levels = []
    for i in range(0, len(samples) - window + 1, window):
        chunk = samples[i:i + window]
        levels.append((sum(s * s for s in chunk) / window) ** 0.5)
    return levels


def cue_samples(path):
    with wave.open(path) as cue:
        assert (cue.getnchannels(), cue.getsampwidth(), cue.getframerate()) == (1, 2, RATE), path
        samples = array.array("h")
        samples.frombytes(cue.readframes(cue.getnframes()))
        return samples


def likeness(recording, cue):
    """How well the loudness envelope of `cue` matches the best-fitting stretch of `recording`:
    the largest normalised correlation over every offset, 1.0 for the same shape."""
    rec, ref = envelope(recording), envelope(cue)
    if len(rec) < len(ref):
        return 0.0
    ref_mean = sum(ref) / len(ref)
    ref_dev = [v - ref_mean for v in ref]
    ref_norm = sum(v * v for v in ref_dev) ** 0.5
    best = 0.0
    for offset in range(len(rec) - len(ref) + 1):
        part = rec[offset:offset + len(ref)]
        mean = sum(part) / len(part)
        dev = [v - mean for v in part]
        norm = sum(v * v for v in dev) ** 0.5
        if norm > 0 and ref_norm > 0:
            best = max(best, sum(a * b for a, b in zip(dev, ref_dev)) / (norm * ref_norm))
    return best


def heard_cue(recording, cue_folder, names=("bene.wav", "male.wav", "riprova.wav")):
    """The cue whose sound the recording holds, as (name, likeness, peak level), or (None, ...)
    when the recording is silent."""
    peak = max(envelope(recording), default=0.0)
    if peak < 100:  # below about -50 dBFS: nothing was played
        return None, 0.0, peak
    scores = {name: likeness(recording, cue_samples(os.path.join(cue_folder, name))) for name in names}
    best = max(scores, key=scores.get)
    return best, scores[best], peak


def _cue_parts(recording, cue, step, key, loud):
    """The parts of `cue` heard in `recording` from its beginning, in order, sample for sample,
    as [(place in the cue, place in the recording)], and None when the whole cue was heard, or
    else the second of the cue at which it stopped being heard. The sound path may break the cue
    up: a driver that runs dry on a busy machine inserts silences between its periods, and may
    skip a few samples as it catches up. So a part of `step` samples of the cue that sounds
    counts as heard when a run of `key` of its samples (of which one at least is `loud`) is found
    no more than `step` samples earlier against the cue than the part before it; several runs
    are tried in each part, since a silence breaks those it falls in."""
    places = {}
    for i in range(len(recording) - key):
        window = tuple(recording[i:i + key])
        if max(map(abs, window)) >= loud:
            places.setdefault(window, []).append(i)
    found = []  # (place in the cue, place in the recording)
    cut = None
    for part in range(0, len(cue) - step, step):
        delay = found[-1][1] - found[-1][0] if found else None
        heard = []  # (delay, place in the cue) of each run of the part found in order
        sounds = False
        for start in range(part, part + step - key, key + 1):
            window = tuple(cue[start:start + key])
            if max(map(abs, window)) < loud:
                continue
            sounds = True
            heard += [(i - start, start) for i in places.get(window, ()) if delay is None or i - start >= delay - step]
        if heard:
            # The earliest place that keeps the order: a cue that repeats a sound has the same runs
            # of samples in each repeat.
            later, start = min(heard)
            found.append((start, start + later))
        elif sounds:
            cut = part / RATE
            break
    if not found:
        raise AssertionError("the cue's beginning is not heard")
    return found, cut


def cue_heard(recording, cue, step=RATE // 200, key=8, loud=50):
    """Where in `recording` `cue` was heard from its beginning, in order, sample for sample, as
    (start, end, cut): the seconds in the recording of its first and of its last part heard,
    and None when the whole cue was heard, or else the second of the cue at which it stopped
    being heard (see _cue_parts). Raises an AssertionError when the cue's beginning is not
    heard."""
    found, cut = _cue_parts(recording, cue, step, key, loud)
    return found[0][1] / RATE, (found[-1][1] + step) / RATE, cut


def cue_file_end(recording, cue, step=RATE // 200, key=8, loud=50):
    """The second in `recording` at which the sink played the last sample of the file `cue`,
    quiet or not: its last part heard, moved on by the rest of the file. (A cue fades out: the
    last 14.5 ms of male.wav are quieter than anything cue_heard() can find.)"""
    found, _ = _cue_parts(recording, cue, step, key, loud)
    in_cue, in_recording = found[-1]
    return (in_recording - in_cue + len(cue)) / RATE


def right_answer_heard(app, cue_folder):
    """Plays a right turn (play_right_answer) while the test sink is recorded, and returns what
    was heard (heard_cue) among the cues in `cue_folder`."""
    recording = SinkRecording()
    try:
        play_right_answer(app)
    finally:
        samples = recording.stop()
    return heard_cue(samples, cue_folder)


class Call:
    """One line of timedplaywave: the cue's name, how long the call held the window in ms, and
    the device error it raised, or None."""

    def __init__(self, line):
        name, ms, outcome = line.split(" ", 2)
        self.name, self.ms = name, float(ms)
        self.error = outcome[len("error: "):] if outcome.startswith("error: ") else None
        assert self.error is not None or outcome == "played", line

    def __str__(self):
        return f"{self.name} {self.ms:.0f} ms, " + (f"error: {self.error}" if self.error
                                                    else "no error")


class TimedPlayWave:
    """tests/timedplaywave.cpp under Wine: PlayWave called as a click calls it, for each cue
    name sent, each call answered with a line (a Call). Started through `wine_run` with
    `arguments` and with the test's environment and `env` on top, its window on the offscreen
    platform; what Wine and the program say on stderr goes to a log in the folder `scratch`."""

    def __init__(self, wine_run, program, scratch, arguments=(), **env):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", **env)
        self.log = open(os.path.join(scratch, "timedplaywave.log"), "w+")
        self.process = subprocess.Popen([wine_run, program, *arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log, env=env,
                                        text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect_line(120, "ready")

    def _read(self):
        try:
            for line in self.process.stdout:
                self.lines.put(line.rstrip("\n"))
        except ValueError:  # closed by close()
            pass
        self.lines.put(None)

    def expect_line(self, timeout, text=None):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"no answer from the helper in {timeout} s")
        if line is None or (text is not None and line != text):
            raise AssertionError(f"the helper said {line!r}; its log: {self.said()}")
        return line

    def said(self):
        self.log.seek(0)
        return self.log.read()[-2000:]

    def send(self, name):
        self.process.stdin.write(name + "\n")
        self.process.stdin.flush()

    def answer(self):
        # Long enough for a call that hangs to show how long it hung.
        return Call(self.expect_line(150))

    def play(self, name):
        self.send(name)
        return self.answer()

    def quit(self, timeout):
        """Whether the program ends within `timeout` seconds once told to."""
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.log):
            try:
                stream.close()
            except OSError:
                pass


if __name__ == "__main__" and sys.argv[1:2] == ["--listen"]:
    _listen(sys.argv[2:])
