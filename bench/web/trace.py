#!/usr/bin/python3
"""Where a load of the page spends its time, beside the floor's (bench/leastwindow.cpp), from a
trace of Chromium (its tracing, through Puppeteer: tests/web/browsers.py): the second load of each in one
browser, Gradola's from its service worker, the floor's from the browser's HTTP cache, as in
bench/web/page.py. Prints figures; asserts nothing.

For each: the load (navigation to the red line on screen, with the tracing's own cost), the
renderer's main-thread tasks of over 30 ms, and WebAssembly's compilation: functions compiled
on their first call on the main thread (lazily, by the baseline compiler), and the optimising
compiler's work beside it on other threads.

With `click`: where a phase-1 click (a wrong start) spends its time until its first frame,
in a trace of each of RUNS clicks: the click's handler (the program's own event, until it waits
on the cue), the wait for the browser's animation frame, the frame that draws the window, and
the functions compiled on their first call in each. The floor is not needed for it.

Build the floor (not built by default), then run it on private servers:
    cmake --build --preset web --target all leastwindow
    scripts/with-test-servers bench/web/trace.py build-web
    scripts/with-test-servers bench/web/trace.py build-web click [RUNS]
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
sys.path.insert(0, HERE)
from browsers import open_browser  # noqa: E402
from pageserver import PageServer  # noqa: E402
from page import (HEIGHT, WIDTH, first_load, floor_folder, load_time, page_server,  # noqa: E402
                  wrong_start)

CATEGORIES = ",".join([
    "devtools.timeline", "disabled-by-default-devtools.timeline",
    "disabled-by-default-devtools.timeline.frame", "viz", "v8", "v8.wasm", "loading"])
# The compositor's draw of a frame to the screen, by the names Chromium's trace gives it.
DRAWS = ("DrawFrame", "Display::DrawAndSwap", "DisplayScheduler::DrawAndSwap")
LONG_TASK_MS = 30


def traced(browser, action):
    """The events of a trace of `action()`, and what it returned."""
    return browser.trace(CATEGORIES, action)


def traced_load(folder, page, worker):
    """The events of a trace of the second load of `page`, and the load's seconds."""
    with page_server(folder, worker) as server:
        url = server.url + page
        with open_browser("chromium", WIDTH, HEIGHT) as browser:
            spot = first_load(browser, url)
            if worker:
                browser.wait_for("navigator.serviceWorker.controller !== null", timeout=60)

            def load():
                try:
                    return load_time(browser, url, spot)
                except AssertionError:
                    return None
            return traced(browser, load)


def main_thread(events):
    threads = {(e["pid"], e["tid"]): e["args"]["name"] for e in events
               if e.get("ph") == "M" and e.get("name") == "thread_name"}
    return {key for key, name in threads.items() if name == "CrRendererMain"}


def lazily_compiled(events, begin, end):
    """Functions compiled on their first call between `begin` and `end` (µs): count, ms."""
    inside = [e for e in events if e.get("name") == "wasm.CompileLazy" and e.get("ph") == "X"
              and begin <= e["ts"] < end]
    return len(inside), sum(e["dur"] for e in inside) / 1000


def report_click(events):
    main = main_thread(events)
    on_main = sorted((e for e in events if e.get("ph") == "X" and (e["pid"], e["tid"]) in main),
                     key=lambda e: e["ts"])
    ups = [e for e in on_main if e["name"] == "EventDispatch"
           and e.get("args", {}).get("data", {}).get("type") in ("pointerup", "mouseup")]
    if not ups:
        print("  no pointerup in the trace")
        return
    up = ups[0]
    handled = max(e["ts"] + e["dur"] for e in ups if e["ts"] < up["ts"] + 1_000_000)
    frames = [e for e in on_main if e["name"] == "FireAnimationFrame" and e["ts"] >= up["ts"]]
    line = (f"  handler {(handled - up['ts']) / 1000:6.1f} ms "
            f"(compiled on first call: %d, %.1f ms)" % lazily_compiled(events, up["ts"], handled))
    if frames:
        frame = frames[0]
        line += (f"; frame begins at {(frame['ts'] - up['ts']) / 1000:6.1f} ms, takes "
                 f"{frame['dur'] / 1000:5.1f} ms (compiled on first call: %d, %.1f ms)"
                 % lazily_compiled(events, frame["ts"], frame["ts"] + frame["dur"]))
        shown = [e["ts"] for e in events
                 if e.get("name") in DRAWS and e.get("ts", 0) >= frame["ts"] + frame["dur"]]
        if shown:
            line += f"; drawn to the screen at {(min(shown) - up['ts']) / 1000:6.1f} ms"
        between = [e for e in on_main if e["name"] == "RunTask"
                   and handled <= e["ts"] < frame["ts"] and e["dur"] > 1000]
        line += f"; tasks between over 1 ms: {[round(e['dur'] / 1000, 1) for e in between]}"
    print(line)


def traced_clicks(folder, runs):
    """A trace of each of `runs` wrong starts, reported as it comes."""
    import importlib
    page = importlib.import_module("tst_page")
    with PageServer(folder) as server, open_browser("chromium", WIDTH, HEIGHT) as browser:
        game = page.Game(browser, server)
        for _ in range(runs):
            start = game.exercise()

            def click():
                wrong_start(game, browser, start)
                time.sleep(0.2)
            report_click(traced(browser, click)[0])
            time.sleep(2.5)  # the cue's end; the next exercise is the same one


def report(title, events, seconds):
    main = main_thread(events)
    starts = [e["ts"] for e in events if e.get("name") == "navigationStart"]
    origin = max(starts) if starts else min(e["ts"] for e in events if e.get("ts"))
    print(f"{title}: the red line on screen after {seconds:.2f} s" if seconds else
          f"{title}: no red line within 60 s")
    print(f"  main-thread tasks over {LONG_TASK_MS} ms (ms from the navigation, ms long, what):")
    for e in sorted((e for e in events if e.get("ph") == "X" and e.get("name") == "RunTask"
                     and (e["pid"], e["tid"]) in main and e.get("dur", 0) > LONG_TASK_MS * 1000),
                    key=lambda e: e["ts"]):
        inside = [x["name"] for x in events
                  if x.get("ph") == "X" and (x["pid"], x["tid"]) == (e["pid"], e["tid"])
                  and e["ts"] <= x["ts"] < e["ts"] + e["dur"] and x is not e
                  and x["name"] in ("FunctionCall", "FireAnimationFrame", "TimerFire",
                                    "EvaluateScript", "EventDispatch", "ParseHTML")]
        print(f"    {(e['ts'] - origin) / 1000:8.0f} {e['dur'] / 1000:7.0f}  "
              f"{', '.join(dict.fromkeys(inside)) or 'other'}")
    top = [e for e in events if e.get("name") == "wasm.ExecuteCompilationUnits" and e.get("ph") == "X"
           and (e["pid"], e["tid"]) not in main]
    print("  compiled on first call: %d functions, %.0f ms of the main thread"
          % lazily_compiled(events, 0, float("inf")))
    print(f"  compilation units run on other threads: {sum(e['dur'] for e in top) / 1000:.0f} ms")
    # Whether the module was compiled again or taken from the browser's cache of compiled code
    # (its deserialisation), among V8's other WebAssembly events.
    names = {}
    for e in events:
        if "wasm" in e.get("name", "").lower() and e.get("ph") in ("X", "B", "I", "n"):
            names[e["name"]] = names.get(e["name"], 0) + 1
    print("  WebAssembly's events: " + ", ".join(f"{name} ×{n}" for name, n in sorted(names.items())))


def main():
    if len(sys.argv) < 2 or len(sys.argv) > 4 or (len(sys.argv) > 2 and sys.argv[2] != "click"):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        traced_clicks(os.path.join(build, "page"), int(sys.argv[3]) if len(sys.argv) > 3 else 5)
        return
    report("floor", *traced_load(floor_folder(build), "leastwindow.html", worker=False))
    report("Gradola", *traced_load(os.path.join(build, "page"), "index.html", worker=True))


if __name__ == "__main__":
    main()
