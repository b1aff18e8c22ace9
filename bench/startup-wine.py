#!/usr/bin/python3
"""Start-up of the Windows program under Wine, seen from outside: the time from starting
gradola.exe through scripts/wine-run to the first pixels of its red number line on the X
screen, beside the floor, the least Qt window of the same size that draws text
(bench/leastwindow.cpp, whose label is red where the line stands), built with the same Qt
for Windows and started from the same folder.

Both start on the same ground: a Wine prefix of the benchmark's own, already made, a
wineserver already running in it with Wine's own services and its desktop process started
(kept up by a console program that waits throughout), and the files in the system's cache (one
start of each, untimed). Then the two are started in turn, each run the
other first, and their medians compared.

Runs on the X server in DISPLAY, or on a private one when there is none.
Usage: bench/startup-wine.py [RUNS]   (from the project root, after the windows build)
"""
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if not os.environ.get("DISPLAY"):
    os.execv(os.path.join(ROOT, "scripts/with-test-servers"), ["with-test-servers", *sys.argv])

from Xlib import X, Xatom, display  # noqa: E402

WINE_RUN = os.path.join(ROOT, "scripts/wine-run")
BIN = os.path.join(ROOT, "build-windows/bin")
PROGRAMS = {"floor": os.path.join(BIN, "leastwindow.exe"), "gradola": os.path.join(BIN, "gradola.exe")}
PREFIX = os.path.join(ROOT, "build-windows/bench-wine")
WIDTH, HEIGHT = 740, 347
LINE_TOP, LINE_BOTTOM = 192, 233  # the red line's rows, in both windows
RED_PIXELS = 10000  # of the 682 x 41 of the line


class Screen:
    def __init__(self):
        self.display = display.Display()
        self.root = self.display.screen().root
        self.pid_atom = self.display.intern_atom("_NET_WM_PID")

    def window_of(self, pid):
        """The mapped top-level window of the process `pid` of the window's size, or None."""
        for window in self.root.query_tree().children:
            try:
                attributes = window.get_attributes()
                if attributes.map_state != X.IsViewable:
                    continue
                geometry = window.get_geometry()
                if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
                    continue
                owner = window.get_full_property(self.pid_atom, Xatom.CARDINAL)
                if owner and owner.value[0] == pid:
                    return window
            except Exception:  # noqa: BLE001  a window that went away meanwhile
                continue
        return None

    def line_drawn(self, window):
        data = window.get_image(0, LINE_TOP, WIDTH, LINE_BOTTOM - LINE_TOP, X.ZPixmap, 0xFFFFFFFF).data
        red = sum(1 for i in range(0, len(data), 4) if data[i + 2] == 255 and data[i + 1] == 0 and data[i] == 0)
        return red >= RED_PIXELS


def start(screen, program, timeout=60.0):
    """Starts `program` and returns (seconds to its window mapped, seconds to its line drawn),
    then ends it."""
    began = time.monotonic()
    process = subprocess.Popen([WINE_RUN, program], cwd=os.path.dirname(program),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = drawn = None
    try:
        window = None
        while time.monotonic() - began < timeout and process.poll() is None:
            if window is None:
                window = screen.window_of(process.pid)
                if window is not None:
                    mapped = time.monotonic() - began
            if window is not None:
                try:
                    if screen.line_drawn(window):
                        drawn = time.monotonic() - began
                        break
                except Exception:  # noqa: BLE001  not yet readable
                    pass
            time.sleep(0.002)
    finally:
        process.kill()
        process.wait()
    if drawn is None:
        sys.exit(f"startup-wine: {program} drew no line within {timeout:g} s")
    # Let Wine take the process down and the machine settle before the next start.
    deadline = time.monotonic() + 10
    while screen.window_of(process.pid) is not None and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.5)
    return mapped, drawn


def summary(values):
    return f"median {statistics.median(values) * 1000:7.1f} ms (min {min(values) * 1000:7.1f}, max {max(values) * 1000:7.1f})"


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    for program in PROGRAMS.values():
        if not os.path.exists(program):
            sys.exit(f"startup-wine: no {program}: cmake --build --preset windows")
    os.environ["GRADOLA_WINE_PREFIX"] = PREFIX
    os.environ.pop("QT_QPA_PLATFORM", None)
    wine_env = dict(os.environ, WINEPREFIX=PREFIX)
    # The prefix made (by wine-run), then a wineserver that stays up between the runs.
    subprocess.run([WINE_RUN, "cmd", "/c", "exit"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], check=True, env=wine_env)
    subprocess.run(["/usr/lib/wine/wineserver", "-p"], check=True, env=wine_env)
    # A console program waiting on its input keeps Wine's desktop process (explorer.exe) up
    # between the runs; without one, each start would start it again.
    keeper = subprocess.Popen([WINE_RUN, "cmd"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    screen = Screen()
    try:
        for program in PROGRAMS.values():  # Wine's services, and the file cache
            start(screen, program)
        times = {kind: {"mapped": [], "drawn": []} for kind in PROGRAMS}
        for run in range(runs):
            order = list(PROGRAMS) if run % 2 == 0 else list(reversed(PROGRAMS))
            for kind in order:
                mapped, drawn = start(screen, PROGRAMS[kind])
                times[kind]["mapped"].append(mapped)
                times[kind]["drawn"].append(drawn)
    finally:
        keeper.stdin.close()
        try:
            keeper.wait(10)
        except subprocess.TimeoutExpired:
            keeper.kill()
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=wine_env)

    print(f"start-up under Wine over {runs} runs each, interleaved, {os.cpu_count()} cores, "
          f"{subprocess.run(['/usr/lib/wine/wine64', '--version'], capture_output=True, text=True).stdout.strip()},"
          f" on {os.environ['DISPLAY']}; from starting scripts/wine-run")
    for kind in PROGRAMS:
        print(f"{kind:8} window mapped: {summary(times[kind]['mapped'])}")
        print(f"{kind:8} line drawn:    {summary(times[kind]['drawn'])}")
    ratio = statistics.median(times["gradola"]["drawn"]) / statistics.median(times["floor"]["drawn"])
    pairs = [g / f for g, f in zip(times["gradola"]["drawn"], times["floor"]["drawn"])]
    print(f"ratio to the floor, line drawn: {ratio:.2f}x of the medians, {statistics.median(pairs):.2f}x the "
          f"median of the {runs} runs' own (min {min(pairs):.2f}x, max {max(pairs):.2f}x); target: at most 1.25x")


if __name__ == "__main__":
    main()
