#!/usr/bin/python3
"""The web page's figures in each browser engine (tests/web/browsers.py), each beside its floor:
the least Qt window (bench/leastwindow.cpp) built with the same Qt for WebAssembly and loaded by
the same browser. Prints figures; asserts nothing.

  - load: from navigation to the red line on screen, from a cold cache (a new browser profile)
    and from the page's own cache (its service worker; the floor has none, so its second load
    comes from the browser's HTTP cache, which the server allows for it);
  - download: the program's files compressed with gzip -9 and brotli -q 11;
  - click: a phase-1 click (a wrong start) to the end of the first frame that shows it, the
    page's first click also on its own;
  - cue: the moment the sound server played a cue's last sample (on its own clock) to the turn
    going on (the moment the program took the caption of a wrong answer away, on the page's).

Build the floor (not built by default), then run it on private servers (the sound server that
the browsers play to, and the X server WebKit's is shown on), for the engines named (all three
by default):
    cmake --build --preset web --target all leastwindow
    GRADOLA_TEST_SCREEN=1920x1200 scripts/with-test-servers bench/web/page.py build-web [RUNS] [ENGINE...]
"""
import gzip
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from browsers import ENGINES, open_browser  # noqa: E402
from outsidetesting import SinkRecording, cue_file_end, cue_heard, cue_samples, kept_recording, waited  # noqa: E402
from pageserver import PageServer  # noqa: E402

WIDTH, HEIGHT = 1280, 800


def red(rgb):
    return rgb[0] > 235 and rgb[1] < 30 and rgb[2] < 30


def red_spot(browser):
    """A pixel of the page that shows the line's red, looked for in a whole screenshot."""
    width, height, rgb = browser.screenshot()
    for y in range(0, height, 4):
        for x in range(0, width, 4):
            i = 3 * (y * width + x)
            if red(rgb[i:i + 3]):
                return x + 2, y + 2  # inside the red, away from its edge
    return None


def load_time(browser, url, spot):
    """Seconds from the navigation's start to the red at `spot` on screen; the screen is looked
    at as often as screenshots come (every few ms)."""
    browser.navigate("about:blank")
    time.sleep(0.3)
    start = time.monotonic()
    browser.go(url)
    while time.monotonic() - start < 60:
        try:
            if red(browser.pixel(*spot)):
                return time.monotonic() - start
        except Exception:  # noqa: BLE001  no frame yet, or the page between two documents
            pass
    raise AssertionError(f"no red at {spot} within 60 s of opening {url}")


def floor_folder(build):
    """The floor's folder in the web build `build`; ends the benchmark when it is not built."""
    floor = os.path.join(build, "bench")
    if not os.path.isfile(os.path.join(floor, "leastwindow.wasm")):
        sys.exit(f"{os.path.basename(sys.argv[0])}: the floor is not built: "
                 f"cmake --build {build} --target leastwindow")
    return floor


def page_server(folder, worker):
    """A server of `folder`; a page without a service `worker` may be kept in the browser's
    cache, so that its second load comes from there."""
    server = PageServer(folder)
    if not worker:
        server.cache_control = "max-age=3600"
    return server


def first_load(browser, url):
    """Loads `url` and returns a place on the screen where its red line shows."""
    browser.navigate(url)
    return waited("the red line", lambda: red_spot(browser), timeout=120)


def loads(engine, folder, page, runs, worker):
    """Cold and warm load times of `page` in `folder`: each cold one in a new profile, each warm
    one the second load in that profile."""
    cold, warm = [], []
    with page_server(folder, worker) as server:
        url = server.url + page
        with open_browser(engine, WIDTH, HEIGHT) as browser:
            spot = first_load(browser, url)
        for _ in range(runs):
            with open_browser(engine, WIDTH, HEIGHT) as browser:
                cold.append(load_time(browser, url, spot))
                if worker:
                    browser.wait_for("navigator.serviceWorker.controller !== null", timeout=60)
                    browser.evaluate("navigator.serviceWorker.ready.then(() => caches.keys())")
                warm.append(load_time(browser, url, spot))
    return cold, warm


def compressed(folder, names):
    raw = gz = br = 0
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        raw += len(data)
        gz += len(gzip.compress(data, 9))
        br += len(subprocess.run(["brotli", "-c", "-q", "11"], input=data, capture_output=True, check=True).stdout)
    return raw, gz, br


FRAME_PROBE = """
(() => {
  window.gradolaFrames = [];
  const wrap = (proto) => {
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = proto[name];
      proto[name] = function (...args) { window.gradolaFrames.push(performance.now()); return draw.apply(this, args); };
    }
  };
  if (window.WebGLRenderingContext) wrap(WebGLRenderingContext.prototype);
  if (window.WebGL2RenderingContext) wrap(WebGL2RenderingContext.prototype);
  window.gradolaUps = [];
  addEventListener('pointerup', (event) => window.gradolaUps.push(event.timeStamp), true);
})();
"""


def text_of(browser, name):
    return browser.evaluate(
        "(e => e ? (e.hidden ? '' : e.dataset.value) : null)"
        f"(Array.from(document.querySelectorAll('#texts > *')).find(e => e.dataset.name === {name!r}))")


def wrong_start(game, browser, start):
    """Presses a number beside the exercise's `start` and waits until the page shows the words
    of a wrong start."""
    game.press(1 if start == 0 else start - 1)
    waited("the caption of a wrong start", lambda: text_of(browser, "Messaggio") == "Riprova!",
           timeout=10)


def turn_figures(engine, folder, runs):
    """Phase-1 click to frame, and a cue's end to the turn going on, over `runs` turns."""
    import importlib
    page = importlib.import_module("tst_page")
    clicks, lates = [], []
    male = cue_samples(os.path.join(folder, "male.wav"))
    with PageServer(folder) as server, open_browser(engine, WIDTH, HEIGHT) as browser:
        server.prelude = FRAME_PROBE
        game = page.Game(browser, server)
        page.watch_messages(browser)
        for _ in range(runs):
            start = game.exercise()
            # A wrong start: phase 1. The frames drawn after the button's release, from the
            # first that the click's handler had asked for: the handler sets the caption's words
            # before it repaints, and a frame begun before that (the button drawn pressed) does
            # not show the click.
            browser.evaluate("window.gradolaFrames.length = 0, window.gradolaUps.length = 0, "
                             "window.messages.length = 0")
            wrong_start(game, browser, start)
            time.sleep(2.5)
            up = browser.evaluate("window.gradolaUps[0]")
            frames = browser.evaluate("window.gradolaFrames")
            worded = 1000 * min(t for t, text in browser.evaluate("messages") if text == "Riprova!")
            after = [t for t in frames if t >= max(up, worded)]
            if after:
                first = after[0]
                frame_end = max(t for t in after if t - first < 8)  # the draws of that one frame
                clicks.append(frame_end - up)
            # A wrong arrival: the cue "No", and the turn going on after it.
            game.press(start)
            steps = int(waited("the steps", lambda: text_of(browser, "passi"), until=lambda t: t))
            arrival = start + steps
            offset = browser.clock_offset()
            browser.evaluate("window.messages.length = 0")
            recording = SinkRecording()
            try:
                game.press(arrival - 1 if arrival > 0 else arrival + 1)
                waited("the wrong answer's turn over", lambda: browser.evaluate(
                    "messages.some(([t, text], i) => text === 'No' && "
                    "messages.slice(i).some(([t, text]) => text === ''))"), timeout=10)
                time.sleep(0.3)
            finally:
                samples = recording.stop()
            try:
                _, _, cut = cue_heard(samples, male)
                last = cue_file_end(samples, male)
            except AssertionError as error:
                print(f"  {kept_recording(samples, f'male.wav not heard: {error}')}; left out")
                continue
            if cut is not None:
                print(f"  male.wav heard only to {cut:.3f} s; left out")
                continue
            gone = page.message_times(browser, "No")[1] + offset
            lates.append((gone - recording.time_of(last)) * 1000)
    return clicks, lates


def summary(values, unit="ms", scale=1):
    values = [v * scale for v in values]
    places = 2 if unit == "s" else 1
    return (f"median {statistics.median(values):.{places}f} {unit}, min {min(values):.{places}f}, "
            f"max {max(values):.{places}f} ({len(values)} runs)")


def main():
    arguments = sys.argv[1:]
    if not arguments:
        sys.exit(__doc__)
    build = os.path.abspath(arguments.pop(0))
    runs = int(arguments.pop(0)) if arguments and arguments[0].isdigit() else 5
    engines = arguments or list(ENGINES)
    page, floor = os.path.join(build, "page"), floor_folder(build)

    print("download, bytes (raw, gzip -9, brotli -q 11):")
    program = compressed(page, ["gradola.js", "gradola.wasm"])
    least = compressed(floor, ["leastwindow.js", "leastwindow.wasm"])
    whole = compressed(page, sorted(n for n in os.listdir(page) if os.path.isfile(os.path.join(page, n))))
    print(f"  floor, .js and .wasm:   {least[0]:>10,} {least[1]:>10,} {least[2]:>10,}")
    print(f"  Gradola, .js and .wasm: {program[0]:>10,} {program[1]:>10,} {program[2]:>10,}"
          f"   ratio gzip {program[1] / least[1]:.3f}, brotli {program[2] / least[2]:.3f}")
    print(f"  Gradola, the whole page: {whole[0]:>9,} {whole[1]:>10,} {whole[2]:>10,}")

    for engine in engines:
        print(f"{engine}:")
        print("  navigation to the red line on screen, seconds:")
        floor_cold, floor_warm = loads(engine, floor, "leastwindow.html", runs, worker=False)
        cold, warm = loads(engine, page, "index.html", runs, worker=True)
        print(f"    floor, cold:                 {summary(floor_cold, 's')}")
        print(f"    Gradola, cold:               {summary(cold, 's')}   ratio of medians "
              f"{statistics.median(cold) / statistics.median(floor_cold):.3f}")
        print(f"    floor, browser's cache:      {summary(floor_warm, 's')}")
        print(f"    Gradola, its worker's cache: {summary(warm, 's')}   ratio of medians "
              f"{statistics.median(warm) / statistics.median(floor_warm):.3f}")

        clicks, lates = turn_figures(engine, page, runs)
        print(f"  phase-1 click (pointerup) to the end of the first frame that shows it: {summary(clicks)}")
        print(f"    of which the page's first click, which compiles the turn's code: {clicks[0]:.1f} ms;"
              f" the others: {summary(clicks[1:])}")
        print(f"  a cue's last sample played to the turn going on: {summary(lates)}", flush=True)


if __name__ == "__main__":
    main()
