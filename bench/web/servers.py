#!/usr/bin/python3
"""What the page costs on a school's own web server, in Chromium: Debian's nginx and Apache with
their stock settings, and Python's own server (tests/web/servers.py), the page in a sub-folder.
For each, over RUNS new browser profiles: the bytes the server sent on a first visit (until the
service worker has kept every file) and on a second, against the gzip size of the page's files
(each gzip -9 on its own), and the navigation to the red line on screen. Prints figures; asserts
nothing.

    scripts/with-test-servers bench/web/servers.py build-web/page [RUNS]
"""
import os
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
sys.path.insert(0, HERE)
import tst_servers  # noqa: E402
from browsers import open_browser  # noqa: E402
from outsidetesting import waited  # noqa: E402
from page import load_time, red_spot  # noqa: E402
from servers import KINDS, school_folder, started  # noqa: E402


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    page = tst_servers.PAGE = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    print(f"the gzip size of the page's files: {tst_servers.gzip_size(page):,} bytes")
    for kind in KINDS:
        root = school_folder()
        shutil.copytree(page, os.path.join(root, tst_servers.SITE))
        first, second, loads = [], [], []
        try:
            with started(kind, root) as server:
                url = server.url + tst_servers.SITE + "/"
                with open_browser("chromium") as browser:
                    browser.navigate(url)
                    spot = waited("the red line", lambda: red_spot(browser), timeout=120)
                for _ in range(runs):
                    before = len(server.bytes())
                    with open_browser("chromium") as browser:
                        loads.append(load_time(browser, url, spot))
                        waited("the worker keeping every file", lambda: tst_servers.kept_whole(browser), timeout=60)
                        visit = server.bytes()[before:]
                        first.append(sum(size for _, _, size in visit))
                        time.sleep(0.5)
                        browser.reload()
                        waited("the page again", lambda: tst_servers.running_version(browser), timeout=60)
                        second.append(sum(size for _, _, size in server.bytes()[before + len(visit):]))
        finally:
            shutil.rmtree(root, True)
        print(f"{kind}: first visit {statistics.median(first):,.0f} bytes (min {min(first):,}, max {max(first):,}); "
              f"second visit {statistics.median(second):,.0f}; navigation to the red line "
              f"median {statistics.median(loads):.2f} s (min {min(loads):.2f}, max {max(loads):.2f}; {runs} runs)",
              flush=True)


if __name__ == "__main__":
    main()
