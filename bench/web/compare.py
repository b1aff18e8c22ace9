#!/usr/bin/python3
"""Two builds of the page side by side: loads of one and of the other in turn, each in a new
browser profile (service worker on), from the navigation to the red line on screen: the first
load, then two more in the same profile (from the service worker's cache: the second fills the
browser's cache of compiled code, where it keeps one, and the third can use it). Loads taken
in turn see the same machine; the page's figures move between runs at different hours far more
than the difference between two loaders. Prints figures; asserts nothing.

    scripts/with-test-servers bench/web/compare.py PAGE_FOLDER_A PAGE_FOLDER_B [RUNS [ENGINE]]

in Chromium unless another engine is named (tests/web/browsers.py).
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browsers import open_browser  # noqa: E402
from outsidetesting import waited  # noqa: E402
from pageserver import PageServer  # noqa: E402
from page import HEIGHT, WIDTH, load_time, red_spot  # noqa: E402


def main():
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(__doc__)
    folders = [os.path.abspath(folder) for folder in sys.argv[1:3]]
    runs = int(sys.argv[3]) if len(sys.argv) >= 4 else 6
    engine = sys.argv[4] if len(sys.argv) == 5 else "chromium"
    with PageServer(folders[0]) as server, open_browser(engine, WIDTH, HEIGHT) as browser:
        browser.navigate(server.url + "index.html")
        spot = waited("the red line", lambda: red_spot(browser), timeout=120)
    kinds = ("first", "second", "third")
    loads = {folder: {kind: [] for kind in kinds} for folder in folders}
    for _ in range(runs):
        for folder in folders:
            with PageServer(folder) as server, open_browser(engine, WIDTH, HEIGHT) as browser:
                url = server.url + "index.html"
                loads[folder]["first"].append(load_time(browser, url, spot))
                browser.wait_for("navigator.serviceWorker.controller !== null", timeout=60)
                browser.evaluate("navigator.serviceWorker.ready.then(() => caches.keys())")
                for kind in kinds[1:]:
                    time.sleep(1)  # the browser's cache of compiled code written
                    loads[folder][kind].append(load_time(browser, url, spot))
    for folder, times in loads.items():
        for kind in kinds:
            print(f"{folder}, {kind} load: median {statistics.median(times[kind]):.2f} s, "
                  f"min {min(times[kind]):.2f}, max {max(times[kind]):.2f} ({runs} loads)")


if __name__ == "__main__":
    main()
