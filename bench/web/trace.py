#!/usr/bin/python3
"""Where a load of the page spends its time, beside the floor's (bench/leastwindow.cpp), from a
trace of Chromium (its tracing over the DevTools protocol): the second load of each in one
browser, Gradola's from its service worker, the floor's from the browser's HTTP cache, as in
bench/web/page.py. Prints figures; asserts nothing.

For each: the load (navigation to the red line on screen, with the tracing's own cost), the
renderer's main-thread tasks of over 30 ms, and WebAssembly's compilation: functions compiled
on their first call on the main thread (lazily, by the baseline compiler), and the optimising
compiler's work beside it on other threads.

Build the floor (not built by default), then run it on private servers:
    cmake --build --preset web --target all leastwindow
    scripts/with-test-servers bench/web/trace.py build-web
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
sys.path.insert(0, HERE)
from browser import Browser  # noqa: E402
from page import HEIGHT, WIDTH, first_load, floor_folder, load_time, page_server  # noqa: E402

CATEGORIES = ",".join([
    "devtools.timeline", "disabled-by-default-devtools.timeline", "v8", "v8.wasm", "loading"])
LONG_TASK_MS = 30


def traced_load(folder, page, worker):
    """The events of a trace of the second load of `page`, and the load's seconds."""
    with page_server(folder, worker) as server:
        url = server.url + page
        with Browser(WIDTH, HEIGHT) as browser:
            spot = first_load(browser, url)
            if worker:
                browser.wait_for("navigator.serviceWorker.controller !== null", timeout=60)
            since = browser.mark()
            browser.send("Tracing.start", categories=CATEGORIES, transferMode="ReportEvents")
            try:
                seconds = load_time(browser, url, spot)
            except AssertionError:
                seconds = None
            browser.send("Tracing.end")
            browser.wait_event("Tracing.tracingComplete", timeout=60, since=since)
            events = []
            while True:
                try:
                    events += browser.wait_event("Tracing.dataCollected", timeout=0,
                                                 since=since)["value"]
                except AssertionError:  # none left
                    break
    return events, seconds


def report(title, events, seconds):
    threads = {(e["pid"], e["tid"]): e["args"]["name"] for e in events
               if e.get("ph") == "M" and e.get("name") == "thread_name"}
    main = {key for key, name in threads.items() if name == "CrRendererMain"}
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
    lazy = [e for e in events if e.get("name") == "wasm.CompileLazy" and e.get("ph") == "X"]
    top = [e for e in events if e.get("name") == "wasm.ExecuteCompilationUnits" and e.get("ph") == "X"
           and (e["pid"], e["tid"]) not in main]
    print(f"  compiled on first call: {len(lazy)} functions, {sum(e['dur'] for e in lazy) / 1000:.0f} ms"
          f" of the main thread")
    print(f"  compilation units run on other threads: {sum(e['dur'] for e in top) / 1000:.0f} ms")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    report("floor", *traced_load(floor_folder(build), "leastwindow.html", worker=False))
    report("Gradola", *traced_load(os.path.join(build, "page"), "index.html", worker=True))


if __name__ == "__main__":
    main()
