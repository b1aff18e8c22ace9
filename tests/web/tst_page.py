#!/usr/bin/python3
"""The web build's page, played in one browser engine as a child plays it on a classroom panel
or a tablet: served over HTTP from a server of the test's own, seen through the page's pixels,
clicked and tapped at the places where the buttons are seen, and heard on the test's sound server
(the private PulseAudio of scripts/with-test-servers, whose sink monitor is recorded).

The exercise is read as a screen reader reads it in a browser: from the page's copy of the
window's texts (the hidden region #texts, src/platform/window_web.cpp).

The tests of the game in every engine are in Page; those of what the page and the program do
whatever the engine (a muted page, a cue that cannot play, a program sent as plain bytes) run in
Chromium alone (ProgramPage).

Usage: tst_page.py ENGINE PAGE_FOLDER      (chromium, firefox or webkit; build-web/page)
"""
import gzip
import os
import shutil
import statistics
import struct
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from browsers import WATCH_ERRORS, open_browser  # noqa: E402
from outsidetesting import (SinkRecording, cue_file_end, cue_heard, cue_samples, kept_recording,  # noqa: E402
                            script_arguments, stretches, waited)
from pageserver import PageServer  # noqa: E402

ENGINE = PAGE = None

# The game's own part of the window at factor 1, and where things are in it.
GAME = (737, 345)
BUTTON_LEFT, BUTTON_PITCH, BUTTON_WIDTH, BUTTONS_TOP = 16, 32, 25, 200
TURTLE_TOP, TURTLE_HEIGHT = 168, 20
LINE_WIDTH = 740
FACE = (624 + 40, 16 + 8, 33, 33)
CAPTION_FILL = (255, 250, 205)  # the speech bubble's pale yellow
HOP = 0.25  # seconds the turtle stands on each number as it walks

# The screens the page is played on: a laptop's, a tablet's held upright, a classroom panel's.
SCREENS = [(1280, 800), (768, 1024), (1920, 1080)]

# A tablet as strict as a browser may be: its taps bring no mouse events, and the page's sound,
# suspended until a gesture, starts only when resume() is called in the handler of an event that
# activates the page (the HTML standard's list: a key, a mouse button pressed, a finger lifted,
# and the click that follows), whatever the engine allows headless here. Each call to resume()
# notes the event it was made in.
STRICT_TABLET = """(() => {
  for (const type of ['mousedown', 'mouseup', 'mousemove', 'mouseover', 'mouseout', 'mouseenter', 'mouseleave'])
    addEventListener(type, (event) => event.stopImmediatePropagation(), true);
  const activates = (event) => event && event.isTrusted && (
    ['keydown', 'mousedown', 'touchend', 'click'].includes(event.type)
    || (event.type === 'pointerdown' && event.pointerType === 'mouse')
    || (event.type === 'pointerup' && event.pointerType !== 'mouse'));
  window.gradolaTestResumes = [];
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Real = window[name];
    if (!Real) continue;
    window[name] = class extends Real {
      constructor(...args) { super(...args); super.suspend(); }
      resume() {
        const event = window.event;
        gradolaTestResumes.push(event ? [event.type, event.pointerType || '', activates(event)] : ['', '', false]);
        return activates(event) ? super.resume() : new Promise(() => {});
      }
    };
  }
})();"""


# Notes each reading of the audio figures whose first reading, in Gecko, can hold the page's thread
# for good (src/platform/soundoutput_web.cpp).
WATCH_HANGING_READS = """(() => {
  window.gradolaTestHangingReads = [];
  const Context = window.AudioContext;
  if (!Context) return;
  const latency = Object.getOwnPropertyDescriptor(Context.prototype, 'outputLatency');
  if (latency && latency.get)
    Object.defineProperty(Context.prototype, 'outputLatency', { configurable: true,
      get() { gradolaTestHangingReads.push('outputLatency'); return latency.get.call(this); } });
  const stamp = Context.prototype.getOutputTimestamp;
  if (stamp)
    Context.prototype.getOutputTimestamp = function () {
      gradolaTestHangingReads.push('getOutputTimestamp'); return stamp.call(this); };
})();"""

def wave_file(rate, bits, frames):
    """A mono PCM WAV file of `frames` silent samples."""
    size = frames * bits // 8
    return (b"RIFF" + struct.pack("<I", 36 + size) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * bits // 8, bits // 8, bits)
            + b"data" + struct.pack("<I", size) + bytes(size))


def is_red(r, g, b):
    return r > 235 and g < 30 and b < 30


def buttons_in(rgb, width, y):
    """The 21 number buttons in the row y of an RGB picture `width` wide, as (left, right)
    pixels: the runs of other pixels between runs of the line's red, evenly spaced; None
    otherwise."""
    row = rgb[y * width * 3:(y + 1) * width * 3]
    runs = []
    start = None
    for x in range(width):
        red = is_red(row[3 * x], row[3 * x + 1], row[3 * x + 2])
        if red and start is None:
            start = x
        elif not red and start is not None:
            runs.append((start, x - 1))
            start = None
    if start is not None:
        runs.append((start, width - 1))
    gaps = [(a[1] + 1, b[0] - 1) for a, b in zip(runs, runs[1:]) if b[0] - a[1] > 8]
    if len(gaps) != 21:
        return None
    pitches = [b[0] - a[0] for a, b in zip(gaps, gaps[1:])]
    return gaps if max(pitches) - min(pitches) <= 2 else None


class Seen:
    """Where the game is seen in the page: its 21 number buttons, the row through their middle,
    and the factor it is drawn at, from their pixels."""

    def __init__(self, browser):
        def find():
            width, height, rgb = browser.screenshot()
            rows = [(y, found) for y in range(0, height, 3) if (found := buttons_in(rgb, width, y))]
            return rows[len(rows) // 2] if rows else None
        self.row, self.buttons = waited("the 21 number buttons of the red line in the page", find, timeout=60)
        left, right = self.buttons[0][0], self.buttons[20][1]
        self.factor = (right - left + 1) / (20 * BUTTON_PITCH + BUTTON_WIDTH)
        self.left = left - BUTTON_LEFT * self.factor
        self.top = self.row - (BUTTONS_TOP + BUTTON_WIDTH / 2) * self.factor

    def point(self, x, y):
        """The page's pixel at (x, y) of the game."""
        return round(self.left + x * self.factor), round(self.top + y * self.factor)

    def rect(self, x, y, width, height):
        left, top = self.point(x, y)
        return left, top, max(1, round(width * self.factor)), max(1, round(height * self.factor))

    def centre(self, n):
        return (self.buttons[n][0] + self.buttons[n][1]) // 2, self.row


def count(browser, rect, colour):
    """How many pixels of the page's rectangle `rect` match colour(r, g, b)."""
    _, _, rgb = browser.screenshot(clip=rect)
    return sum(1 for i in range(0, len(rgb), 3) if colour(rgb[i], rgb[i + 1], rgb[i + 2]))


def turtle_at(browser, seen):
    """The number the turtle stands over, or None."""
    x, y, width, height = seen.rect(0, TURTLE_TOP, LINE_WIDTH, TURTLE_HEIGHT)
    _, _, rgb = browser.screenshot(clip=(x, y, width, height))
    xs = [(i // 3) % width for i in range(0, len(rgb), 3)
          if abs(rgb[i] - 192) < 40 and rgb[i + 1] < 40 and rgb[i + 2] < 40]
    if len(xs) < 20 * seen.factor ** 2:
        return None
    middle = sum(xs) / len(xs) / seen.factor
    return round((middle - BUTTON_LEFT - 12) / BUTTON_PITCH)


def watch_messages(browser):
    """Notes from now on each change of the message of a cue, as (seconds on the page's clock
    at which the program changed it, its words or "" once gone)."""
    browser.evaluate("""window.messages = [];
        new MutationObserver(() => {
          const e = Array.from(document.querySelectorAll('#texts > *')).find(e => e.dataset.name === 'Messaggio');
          if (e) messages.push([Number(e.dataset.changed) / 1000, e.hidden ? '' : e.dataset.value]);
        }).observe(document.getElementById('texts'), {subtree: true, attributes: true, childList: true})""")


def message_times(browser, words):
    """When, in seconds on the page's clock, the message `words` last came, and went again."""
    messages = browser.evaluate("messages")
    shown = [t for t, text in messages if text == words][-1]
    gone = next(t for t, text in messages if t > shown and text == "")
    return shown, gone


class Game:
    """The page, opened from `server` in `browser`."""

    def __init__(self, browser, server, query=""):
        self.browser = browser
        self.server = server
        browser.navigate(server.url + "index.html" + query)
        self.wait_running()
        self.seen = Seen(browser)

    def wait_running(self):
        self.browser.wait_for("document.body.dataset.state === 'running'", timeout=120)

    def text(self, name):
        """The text of the window's box or message `name`, as the page holds it for screen
        readers, or None while the page has none; "" while it is hidden."""
        return self.browser.evaluate(
            "(e => e ? (e.hidden ? '' : e.dataset.value) : null)"
            f"(Array.from(document.querySelectorAll('#texts > *')).find(e => e.dataset.name === {name!r}))")

    def exercise(self):
        return int(waited("the exercise's start in the page", lambda: self.text("partenza"), until=lambda t: t))

    def steps(self):
        return int(waited("the steps, shown after the right start", lambda: self.text("passi"), until=lambda t: t,
                          timeout=10))

    def press(self, n, tap=False):
        (self.browser.tap if tap else self.browser.click)(*self.seen.centre(n))


class TurtleWatcher(threading.Thread):
    """Notes where the turtle stands, and when, as fast as screenshots come, until it is seen on
    `last` or stopped. It looks no longer once the turtle is there, so that the cue after the walk
    plays without the load of the screenshots on the browser: on a busy machine that load alone
    made the browser's sound run short, with gaps in the cue."""

    def __init__(self, browser, seen, last):
        super().__init__(daemon=True)
        self.browser, self.seen, self.last = browser, seen, last
        self.places = []  # (seconds, the number under the turtle or None)
        self.running = True

    def run(self):
        while self.running:
            asked = time.monotonic()
            try:
                place = turtle_at(self.browser, self.seen)
            except Exception:  # noqa: BLE001  a screenshot that did not come: look again
                continue
            self.places.append(((asked + time.monotonic()) / 2, place))
            if place == self.last:
                return

    def stop(self):
        self.running = False
        self.join(10)
        return self.places


def walked(places):
    """The numbers the turtle was seen on, in order, each once, with the first and the last time
    it was seen there."""
    path = []
    for when, place in places:
        if place is None:
            continue
        if path and path[-1][0] == place:
            path[-1][2] = when
        else:
            path.append([place, when, when])
    return path


class PageTest(unittest.TestCase):
    """A page server of the test's own, and the engine's browser, for each test."""

    width, height = SCREENS[0]

    @classmethod
    def setUpClass(cls):
        cls.cues = {name: cue_samples(os.path.join(PAGE, name)) for name in ("bene.wav", "male.wav", "riprova.wav")}

    def setUp(self):
        self.server = PageServer(PAGE)
        self.server.prelude = WATCH_ERRORS
        self.addCleanup(self.server.close)
        self.browser = open_browser(ENGINE, self.width, self.height)
        self.addCleanup(self.browser.close)

    def told(self, message):
        """`message`, with the end of what the page wrote to its console."""
        return f"{message}\nthe page's console ({ENGINE}):\n" + "\n".join(self.browser.console[-40:])

    def assert_no_errors(self):
        self.assertEqual(self.browser.errors(), [], self.told(f"errors in the page ({ENGINE})"))

    def heard(self, samples, cue, find):
        """find(samples, the cue's samples) for the cue heard in `samples` from its first sample,
        in every engine. (WebKit's sound path restarts at each sound and dropped the first 5 to
        12 ms of one cue in two until the page began each cue with a short silence:
        src/platform/soundoutput_web.cpp.)"""
        try:
            return find(samples, self.cues[cue])
        except AssertionError as error:
            raise AssertionError(kept_recording(samples, f"{cue} not heard: {error}; heard {stretches(samples)}"))

    def assert_heard_whole(self, samples, cue):
        """The cue heard from its beginning to its end, as (start, end) seconds in `samples`."""
        start, end, cut = self.heard(samples, cue, cue_heard)
        self.assertIsNone(cut, kept_recording(samples, f"{cue} heard only to its second {cut}"))
        return start, end

    def assert_walked(self, path, start, arrival):
        """The turtle went from `start` to `arrival` a number at a time. A number it was not seen
        on is excused only where the screen was not looked at for as long as the hops to it took:
        screenshots come slower on a busy machine."""
        places = [place for place, _, _ in path]
        said = f"the turtle was seen on {places}, for {start} to {arrival}"
        self.assertTrue(places and places[0] == start and places[-1] == arrival, said)
        self.assertEqual(places, sorted(set(places)), said)
        for (place, _, left), (after, came, _) in zip(path, path[1:]):
            unseen = after - place - 1
            self.assertGreaterEqual(came - left, 0.8 * HOP * unseen,
                                    f"{said}: from {place} to {after} in {came - left:.3f} s")


class Page(PageTest):
    """The game in the engine: seen, fitted, clicked, tapped, played from the keys, heard, and
    played again offline."""

    def game(self, query=""):
        try:
            return Game(self.browser, self.server, query)
        except AssertionError as error:
            raise AssertionError(self.told(str(error))) from None

    def test_the_line_fills_the_page_and_a_wrong_start_is_seen_and_heard(self):
        game = self.game()
        seen = game.seen
        largest = min(self.width / GAME[0], self.height / GAME[1])
        self.assertGreaterEqual(seen.factor, 0.9 * largest, f"drawn at {seen.factor:.3f} of {largest:.3f}")
        left, top, right, bottom = seen.left, seen.top, seen.left + GAME[0] * seen.factor, seen.top + GAME[1] * seen.factor
        self.assertTrue(left >= -1 and top >= -1 and right <= self.width + 1 and bottom <= self.height + 1,
                        f"the game at {left:.0f},{top:.0f} to {right:.0f},{bottom:.0f} is not all in the page")
        self.assertEqual(self.browser.evaluate("[scrollX, scrollY, document.scrollingElement.scrollHeight <= innerHeight]"),
                         [0, 0, True])

        # The page's sound is made before the first tap, which would otherwise wait for it; a
        # browser keeps it suspended until that tap, and the tap's cue is still heard whole.
        state = waited("the page's sound, made before the first tap", lambda: self.browser.evaluate(
            "window.gradolaAudio && window.gradolaAudio.context ? window.gradolaAudio.context.state : null"),
            timeout=10)
        self.assertIn(state, ("suspended", "running"))

        start = game.exercise()
        wrong = 1 if start == 0 else start - 1
        recording = SinkRecording()
        try:
            game.press(wrong)
            waited("the caption of a wrong start", lambda: game.text("Messaggio") == "Riprova!", timeout=10)
            bubble = count(self.browser, seen.rect(0, 0, *GAME), lambda r, g, b: (r, g, b) == CAPTION_FILL)
            self.assertGreater(bubble, 400 * seen.factor ** 2, "the speech bubble is not on the screen")
            time.sleep(2.5)
        finally:
            samples = recording.stop()
        self.assert_heard_whole(samples, "riprova.wav")
        self.assertEqual(game.text("risposte sbagliate"), "0", "a wrong start is no wrong answer")
        self.assert_no_errors()

    def test_the_game_fits_each_screen_and_is_played_where_it_is_seen(self):
        """A laptop, a tablet held upright (tapped, where the engine can tap) and a panel, one
        after the other in the same page, as a window is resized or a tablet turned: each time
        the line fills the page, and a start and a wrong arrival pressed where they are seen are
        taken as pressed."""
        game = self.game()
        for answered, (width, height) in enumerate(SCREENS[1:] + SCREENS[:1], start=1):
            with self.subTest(f"{width}x{height}"):
                self.browser.resize(width, height)
                largest = min(width / GAME[0], height / GAME[1])
                seen = waited(f"the line redrawn for {width}x{height}", lambda: Seen(self.browser),
                              until=lambda seen: abs(seen.factor - largest) < 0.1 * largest, timeout=30)
                right, bottom = seen.left + GAME[0] * seen.factor, seen.top + GAME[1] * seen.factor
                self.assertTrue(seen.left >= -1 and seen.top >= -1 and right <= width + 1 and bottom <= height + 1,
                                f"the game at {seen.left:.0f},{seen.top:.0f} to {right:.0f},{bottom:.0f}")
                game.seen = seen
                tap = width < height and self.browser.can_touch
                start = game.exercise()
                game.press(start, tap)
                arrival = start + game.steps()  # AVANTI, the mode the game starts in
                game.press(arrival - 1 if arrival > 0 else arrival + 1, tap)
                waited("the wrong answer counted", lambda: game.text("risposte sbagliate") == str(answered), timeout=30)
                waited("the turn over", lambda: game.text("passi") == "", timeout=10)
        self.assert_no_errors()

    def test_right_answers_tapped_and_clicked_walk_hop_by_hop_and_are_heard_whole(self):
        game = self.game()
        ways = (True, False) if self.browser.can_touch else (False,)
        for answer, tap in enumerate(ways, start=1):
            with self.subTest("tapped" if tap else "clicked"):
                start = game.exercise()
                game.press(start, tap)
                arrival = start + game.steps()  # AVANTI, the mode the game starts in
                watcher = TurtleWatcher(self.browser, game.seen, arrival)
                recording = SinkRecording()
                watcher.start()
                try:
                    game.press(arrival, tap)
                    waited("the right answer counted", lambda: game.text("risposte giuste") == str(answer), timeout=30)
                    # The turn ends after the cue and the pause, with the next exercise.
                    waited("the turn over", lambda: game.text("Messaggio") == "", timeout=10)
                finally:
                    places = watcher.stop()
                    samples = recording.stop()
                self.assert_walked(walked(places), start, arrival)
                self.assert_heard_whole(samples, "bene.wav")
                self.assertEqual(self.browser.evaluate("[visualViewport.scale, scrollX, scrollY]"), [1, 0, 0],
                                 "the page zoomed or scrolled under the taps")
        self.assertEqual(game.text("risposte sbagliate"), "0")
        self.assert_no_errors()

    def test_turns_played_from_the_keyboard(self):
        """The arrow keys move along the numbers, and Enter or Space presses the one in focus, as
        on the desktop: a click gives a number the focus, here the start."""
        game = self.game()
        start = game.exercise()
        game.press(start)
        steps = game.steps()
        for _ in range(steps):  # AVANTI, the mode the game starts in
            self.browser.key("ArrowRight")
        recording = SinkRecording()
        try:
            self.browser.key("Enter")
            waited("the right answer counted", lambda: game.text("risposte giuste") == "1", timeout=30)
            waited("the turn over", lambda: game.text("Messaggio") == "", timeout=10)
        finally:
            samples = recording.stop()
        self.assert_heard_whole(samples, "bene.wav")

        # The next exercise's start, from the arrival that has the focus.
        arrival, start = start + steps, game.exercise()
        for _ in range(abs(start - arrival)):
            self.browser.key("ArrowRight" if start > arrival else "ArrowLeft")
        self.browser.key("Space")
        game.steps()
        self.assert_no_errors()

    def test_wrong_arrivals_are_counted_and_the_turn_goes_on_as_each_cue_ends(self):
        """Each turn goes on, its message taken away, once the sound server has played its cue's
        last sample, and not long after: the moment the program changed the message, on the
        page's clock (known to within half of the quickest of ten round trips to the page), against
        the moment the sink played the file's last sample, on the sound server's own clock."""
        self.server.prelude += WATCH_HANGING_READS
        game = self.game()
        watch_messages(self.browser)
        leads = []
        for answered in range(1, 8):
            start = game.exercise()
            game.press(start)
            arrival = start + game.steps()
            offset = self.browser.clock_offset()
            recording = SinkRecording()
            try:
                game.press(arrival - 1 if arrival > 0 else arrival + 1)
                waited("the wrong answer counted", lambda: game.text("risposte sbagliate") == str(answered), timeout=30)
                waited("the turn over", lambda: game.text("Messaggio") == "", timeout=10)
                time.sleep(0.1)
            finally:
                samples = recording.stop()
            self.assert_heard_whole(samples, "male.wav")
            _, gone = message_times(self.browser, "No")
            leads.append((gone + offset) - recording.time_of(self.heard(samples, "male.wav", cue_file_end)))
        self.assertEqual(game.text("risposte giuste"), "0")
        said = f"the turns went on {', '.join(f'{lead * 1000:.1f}' for lead in leads)} ms after male.wav's last sample"
        # Neither a turn that goes on while its cue plays, nor a second's wait for a cue heard
        # long ago. The engines' sound paths keep to times the page cannot see: WebKit's, which
        # says nothing of its latency, plays the last sample 3 or 18 to 21 ms after the cue's
        # length from one start of the browser to the next, and the page waits for the later
        # (src/platform/soundoutput_web.cpp); a busy machine's timers add to that (a median of
        # 23.5 ms over twelve turns, one turn 36.5). On a busy machine the figure also wanders
        # from turn to turn, by 15 ms either way in Chromium (the sound path's and the measure's
        # own), hence 5 ms of room before the end: the faults this holds off went on 10 to 36 ms
        # before it, or a second after it.
        median = statistics.median(leads)
        self.assertGreaterEqual(median, -0.005, said)
        self.assertLess(median, 0.040 if ENGINE == "webkit" else 0.020, said)
        if ENGINE == "firefox":
            self.assertEqual(self.browser.evaluate("[...new Set(gradolaTestHangingReads)]"), [],
                             "Gecko's audio figures read: the first reading can hold the page's thread for good")
        self.assert_no_errors()

    def test_a_finger_s_first_tap_starts_the_sound(self):
        """On a tablet whose taps bring no mouse events, and whose browser lets the page's sound
        start only from an event that activates the page, the first tap's cue is heard."""
        if not self.browser.can_touch:
            self.skipTest(f"{ENGINE}'s driver cannot tap")
        self.server.prelude = WATCH_ERRORS + STRICT_TABLET
        game = self.game()
        start = game.exercise()
        recording = SinkRecording()
        try:
            game.press(1 if start == 0 else start - 1, tap=True)
            waited("the caption of a wrong start", lambda: game.text("Messaggio") == "Riprova!", timeout=10)
            time.sleep(2.5)
        finally:
            samples = recording.stop()
        resumes = self.browser.evaluate("gradolaTestResumes")
        self.assertTrue(any(activates for _, _, activates in resumes),
                        f"resume() was called only in {resumes}: none lets the sound start")
        self.assert_heard_whole(samples, "riprova.wav")
        self.assert_no_errors()

    def test_a_reload_with_the_server_down_still_plays(self):
        game = self.game()
        if not self.browser.evaluate("'serviceWorker' in navigator"):
            self.skipTest(f"{ENGINE} has no service workers")
        # The worker itself is the browser's to keep; the program is kept whole, unpacked.
        files = sorted(set(os.listdir(PAGE)) - {"sw.js", "gradola.js.gz", "gradola.wasm.gz"})
        kept = self.browser.evaluate(
            "navigator.serviceWorker.ready.then(() => caches.keys()).then(names => Promise.all(names.map("
            "name => caches.open(name).then(cache => cache.keys())))).then(lists => lists.flat().map("
            "request => new URL(request.url).pathname.slice(1)).sort())")
        self.assertTrue(set(files) <= set(kept), f"the service worker keeps {kept}, not all of {files}")
        self.assert_no_errors()
        self.server.stop()
        self.browser.reload()
        game.wait_running()
        game.seen = Seen(self.browser)
        start = game.exercise()
        recording = SinkRecording()
        try:
            game.press(1 if start == 0 else start - 1)
            waited("the caption of a wrong start", lambda: game.text("Messaggio") == "Riprova!", timeout=10)
            time.sleep(2.5)
        finally:
            samples = recording.stop()
        self.assert_heard_whole(samples, "riprova.wav")
        self.assert_no_errors()


def gzip_of(data):
    return gzip.compress(data, 9)


def another_build(program):
    """A program of another build: the same module with a custom section of its own after it,
    which a browser compiles and runs alike."""
    section = b"\x0bgradola.test" + b"another build"
    return program + b"\x00" + bytes([len(section)]) + section


class BadPages(unittest.TestCase):
    """Pages that cannot play, and say why in Italian, in the engine."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="gradola-page-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copytree(PAGE, self.folder, dirs_exist_ok=True)
        self.browser = open_browser(ENGINE, 1024, 768)
        self.addCleanup(self.browser.close)

    def test_what_the_page_says(self):
        def whole(name):
            with open(os.path.join(PAGE, name), "rb") as f:
                return f.read()
        no_gzip = "delete window.DecompressionStream"
        # Each: what the server sends instead (a file missing, another file's bytes, a type),
        # the script the page starts with, the words it must say, and whether it offers to try
        # again.
        cases = {
            "without the program": (
                {"missing": "gradola.wasm.gz"}, "", ["gradola.wasm.gz", "404"], True),
            "the program answered by a web page": (
                {"html": "gradola.wasm.gz"}, "", ["gradola.wasm.gz", "text/html"], True),
            "the program cut short": (
                {"bytes": ("gradola.wasm.gz", whole("gradola.wasm.gz")[:1_000_000])}, "", ["incompleto"], True),
            "a program of another build": (
                {"bytes": ("gradola.wasm.gz", gzip_of(another_build(whole("gradola.wasm"))))}, "",
                ["incompleto", "due versioni"], True),
            "a script of another build": (
                {"bytes": ("gradola.js.gz", gzip_of(whole("gradola.js") + b"\n// another build\n"))}, "",
                ["incompleto", "due versioni"], True),
            "a browser that cannot unpack the program, which is cut short": (
                {"bytes": ("gradola.wasm", whole("gradola.wasm")[:1_000_000])}, no_gzip, ["incompleto"], True),
            "a browser that cannot unpack the program, of another build": (
                {"bytes": ("gradola.wasm", another_build(whole("gradola.wasm")))}, no_gzip, ["incompleto"], True),
            "a browser without WebAssembly": ({}, "delete window.WebAssembly", ["WebAssembly"], False),
            "a browser with WebGL turned off": (
                {}, "HTMLCanvasElement.prototype.getContext = () => null", ["WebGL"], False),
        }
        for name, (change, script, words, offers) in cases.items():
            # A server of its own for each, so that nothing the browser keeps of one site is
            # another's.
            with self.subTest(name), PageServer(self.folder) as server:
                if "missing" in change:
                    server.missing.add(change["missing"])
                if "html" in change:
                    server.bodies[change["html"]] = b"<!doctype html><title>Non trovato</title><p>Pagina non trovata</p>"
                    server.mime_overrides[change["html"]] = "text/html"
                if "bytes" in change:
                    server.bodies[change["bytes"][0]] = change["bytes"][1]
                server.prelude = script
                self.browser.navigate(server.url + "index.html")
                self.browser.wait_for("document.body.dataset.state === 'failed'", timeout=60)
                said = self.browser.evaluate("document.getElementById('message').textContent")
                for word in words:
                    self.assertIn(word, said)
                # A page that may load if tried again offers to; a browser that cannot run it, not.
                offered = self.browser.evaluate(
                    "(b => b.style.display === 'none' ? '' : b.textContent)(document.getElementById('again'))")
                self.assertEqual(offered, "Riprova" if offers else "")
                self.assertEqual(self.browser.evaluate("document.documentElement.lang"), "it")


class ProgramPage(PageTest):
    """What the page and the program do whatever the engine: played in Chromium alone."""

    def setUp(self):
        if ENGINE != "chromium":
            self.skipTest("the same in every engine: played in Chromium")
        super().setUp()

    def test_a_page_opened_with_mute_plays_silently_with_its_captions(self):
        game = Game(self.browser, self.server, "?mute")
        start = game.exercise()
        recording = SinkRecording()
        try:
            began = time.monotonic()
            game.press(1 if start == 0 else start - 1)
            waited("the caption of a wrong start", lambda: game.text("Messaggio") == "Riprova!", timeout=10)
            time.sleep(2.5)
        finally:
            samples = recording.stop()
        self.assertEqual(stretches(samples), [], kept_recording(samples, "sound heard from a muted page"))
        self.assertEqual(game.text("Avviso"), None, "an error box in a muted page")
        self.assertLess(time.monotonic() - began, 30)

    def test_a_sound_system_that_does_not_answer_holds_the_game_no_longer_than_the_cue_and_a_second(self):
        # The page's sound never starts: its context stays suspended, and asking it to resume
        # gets no answer.
        self.server.prelude = """
            for (const name of ['AudioContext', 'webkitAudioContext']) {
              const Real = window[name];
              if (!Real) continue;
              window[name] = class extends Real {
                constructor(...args) { super(...args); super.suspend(); }
                resume() { return new Promise(() => {}); }
              };
            }"""
        game = Game(self.browser, self.server)
        watch_messages(self.browser)
        start = game.exercise()
        game.press(start)
        arrival = start + game.steps()
        game.press(arrival - 1 if arrival > 0 else arrival + 1)
        waited("the wrong answer's turn over", lambda: game.text("risposte sbagliate") == "1"
               and game.text("Messaggio") == "", timeout=15)
        shown, gone = message_times(self.browser, "No")
        fetched = sum(self.browser.evaluate(
            "performance.getEntriesByType('resource').filter(e => e.name.endsWith('/male.wav'))"
            ".map(e => e.duration / 1000)"))
        length = len(self.cues["male.wav"]) / 44100
        held = gone - shown
        # The message comes before the cue is fetched; the cue's wait begins once it is.
        self.assertGreater(held, length, "the turn did not keep the cue's time")
        self.assertLess(held, length + 1 + fetched + 0.25,
                        f"held {held:.3f} s, past the cue's length and a second (fetched in {fetched:.3f} s)")
        self.assertEqual(game.text("Avviso"), None)

    def test_a_cue_that_cannot_be_played_gives_the_desktops_error_box_and_the_game_lives_on(self):
        with open(os.path.join(PAGE, "riprova.wav"), "rb") as cue:
            wave = cue.read()
        cases = {  # what the server sends for riprova.wav (None: a 404), and how the box ends
            "missing": (None, "the file does not exist."),
            "empty": (b"", "the file is empty."),
            "not a WAV": (b"Bene! Bravo!\n", "no RIFF or WAVE identifier (not a Waveform file)"),
            "cut in the middle": (wave[:len(wave) // 2], "the data chunk is cut short."),
            "31 s at 8 kHz": (wave_file(8000, 8, 31 * 8000), "the sound lasts longer than 30 seconds."),
            "17 MiB": (wave_file(44100, 16, 17 * 1024 * 1024 // 2), "the file is larger than 16 MiB."),
        }
        for name, (body, reason) in cases.items():
            # A server of its own for each: a new site, whose worker keeps no cue of another.
            with self.subTest(name), PageServer(PAGE) as server:
                if body is None:
                    server.missing.add("riprova.wav")
                else:
                    server.bodies["riprova.wav"] = body
                game = Game(self.browser, server)
                start = game.exercise()
                game.press(1 if start == 0 else start - 1)
                message = waited("the error box", lambda: game.text("Avviso"), until=lambda t: t, timeout=15)
                self.assertEqual(message, f"Cannot play the sound file 'riprova.wav': {reason}")
                self.browser.key("Enter")
                waited("the error box closed", lambda: game.text("Avviso") == "", timeout=10)

                # The turn ends once its box is closed: a click before that is dropped, as any
                # made during a turn.
                def steps_after_a_click():
                    if not game.text("passi"):
                        game.press(start)
                        time.sleep(0.2)
                    return game.text("passi")
                waited("the steps, shown after the right start", steps_after_a_click, timeout=10)

    def test_a_program_sent_as_plain_bytes_still_plays(self):
        self.server.mime_overrides["gradola.wasm"] = "application/octet-stream"
        self.browser.navigate(self.server.url + "index.html")
        self.browser.wait_for("document.body.dataset.state === 'running'", timeout=120)
        Seen(self.browser)


if __name__ == "__main__":
    ENGINE, PAGE = script_arguments(__doc__, 2)
    PAGE = os.path.abspath(PAGE)
    unittest.main(verbosity=2)
