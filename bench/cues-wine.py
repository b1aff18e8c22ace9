#!/usr/bin/python3
"""The cues of the Windows program under Wine, as heard: how long after the end of the heard cue
PlayWave returns (bench/playwave.cpp, PlayWave exactly as a turn calls it), against the floor of
the system's own PlaySound(name, NULL, SND_FILENAME | SND_SYNC) of the same file
(bench/playsound.cpp, winmm alone), in the same Wine prefix on the same sound server.

Both programs are started once and warmed with one cue each (untimed); then every cue is played
by one and then the other, in turn, each round the other first, while the sink's monitor is
recorded in blocks of about a millisecond, each block stamped when it arrives. A sample was
heard at most a block or two before its block arrived. A program says when a call returned by a
line on its standard output, stamped when it arrives (well under a millisecond through a pipe).

  late: the return after the cue's last sample was heard (the file's own trailing silence
        counted as heard); negative is before;
  start: the first sample heard after the request, the file's own leading silence left out.

Runs on the sound server in PULSE_SERVER, or on private servers when there is none.
Usage: bench/cues-wine.py [PLAYS]   (from the project root, after the windows build)
"""
import array
import os
import statistics
import subprocess
import sys
import threading
import time
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if not os.environ.get("PULSE_SERVER"):
    os.execv(os.path.join(ROOT, "scripts/with-test-servers"), ["with-test-servers", *sys.argv])

WINE_RUN = os.path.join(ROOT, "scripts/wine-run")
BENCH = os.path.join(ROOT, "build-windows/bench")
WAYS = {"PlayWave": os.path.join(BENCH, "playwave.exe"), "PlaySound": os.path.join(BENCH, "playsound.exe")}
CUES = ("bene.wav", "male.wav", "riprova.wav")
RATE = 44100
SILENCE = 16  # of 32767: the cues fade in from and out to zero
SETTLE = 0.3  # after a return: the recording catches up, and plays are kept apart


class Monitor(threading.Thread):
    """Records the test sink's monitor, noting when each block arrived."""

    def __init__(self):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["parec", "-d", "gradola.monitor", "--latency-msec=1", "--raw", "--format=s16le",
             "--channels=1", f"--rate={RATE}"], stdout=subprocess.PIPE)
        self.samples = array.array("h")
        self.arrivals = []  # (end index, seconds)
        self.lock = threading.Lock()
        self.start()

    def run(self):
        fd = self.process.stdout.fileno()
        odd = b""
        while True:
            data = os.read(fd, 4096)
            now = time.monotonic()
            if not data:
                break
            data = odd + data
            whole = len(data) // 2 * 2
            odd = data[whole:]
            with self.lock:
                self.samples.frombytes(data[:whole])
                self.arrivals.append((len(self.samples), now))

    def sounding(self, since, until):
        """(seconds, index) of every sounding sample heard between `since` and `until`."""
        heard = []
        with self.lock:
            begin = 0
            for end, at in self.arrivals:
                if at - (end - begin) / RATE <= until and at >= since:
                    for i in range(begin, end):
                        t = at - (end - i) / RATE
                        if since <= t <= until and abs(self.samples[i]) >= SILENCE:
                            heard.append((t, i))
                begin = end
        return heard

    def stop(self):
        self.process.terminate()
        self.process.wait(5)
        self.join()


def cue_silences(path):
    """The file's own silence before its first and after its last sounding sample, in seconds."""
    with wave.open(path) as w:
        samples = array.array("h", w.readframes(w.getnframes()))
    first = next(i for i, s in enumerate(samples) if abs(s) >= SILENCE)
    last = max(i for i, s in enumerate(samples) if abs(s) >= SILENCE)
    return first / RATE, (len(samples) - 1 - last) / RATE


class Player:
    def __init__(self, program):
        self.process = subprocess.Popen([WINE_RUN, program], cwd=os.path.dirname(program),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, bufsize=0)

    def play(self, cue):
        """Asks for `cue`; returns (asked, returned) in seconds."""
        asked = time.monotonic()
        self.process.stdin.write(cue.encode() + b"\n")
        line = self.process.stdout.readline()
        returned = time.monotonic()
        if not line.startswith(b"played "):
            sys.exit(f"cues-wine: {cue}: {line.decode(errors='replace').strip() or 'the player ended'}")
        return asked, returned

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()


def summary(values):
    values = [v * 1000 for v in values]
    return f"median {statistics.median(values):7.1f}  min {min(values):7.1f}  max {max(values):7.1f}  ({len(values)})"


def main():
    plays = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    for program in WAYS.values():
        if not os.path.exists(program):
            sys.exit(f"cues-wine: no {program}: cmake --build --preset windows")
    silences = {cue: cue_silences(os.path.join(BENCH, cue)) for cue in CUES}
    monitor = Monitor()
    players = {}
    try:
        deadline = time.monotonic() + 5
        while not monitor.arrivals and time.monotonic() < deadline:
            time.sleep(0.01)
        if not monitor.arrivals:
            sys.exit("cues-wine: the monitor gradola.monitor cannot be recorded")
        for way, program in WAYS.items():
            players[way] = Player(program)
            players[way].play(CUES[0])  # started, and its sound device met once
            time.sleep(SETTLE)

        late = {way: {cue: [] for cue in CUES} for way in WAYS}
        start = {way: [] for way in WAYS}
        differences = []  # PlayWave's late minus PlaySound's, the same cue in the same round
        for round_ in range(plays):
            for cue in CUES:
                lead, tail = silences[cue]
                order = list(WAYS) if round_ % 2 == 0 else list(reversed(WAYS))
                this_round = {}
                for way in order:
                    asked, returned = players[way].play(cue)
                    time.sleep(SETTLE)
                    heard = monitor.sounding(asked, time.monotonic())
                    if not heard:
                        sys.exit(f"cues-wine: {way} {cue}: nothing was heard")
                    this_round[way] = returned - (heard[-1][0] + tail)
                    late[way][cue].append(this_round[way])
                    start[way].append(heard[0][0] - lead - asked)
                differences.append(this_round["PlayWave"] - this_round["PlaySound"])
    finally:
        for player in players.values():
            player.close()
        monitor.stop()

    print(f"cues under Wine, {plays} plays of each cue by each way, interleaved; times in ms")
    print("late: the return after the cue's last sample was heard (negative: before)")
    print("start: the cue's first sample heard after the request\n")
    for way in WAYS:
        for cue in CUES:
            print(f"{way:9} late, {cue:12} {summary(late[way][cue])}")
        print(f"{way:9} late, all cues     {summary([v for c in CUES for v in late[way][c]])}")
        print(f"{way:9} start, all cues    {summary(start[way])}")
    print(f"PlayWave's late beyond PlaySound's, pair by pair: {summary(differences)}  (target: at most 10)")


if __name__ == "__main__":
    main()
