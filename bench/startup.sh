#!/usr/bin/env bash
# Prints start-up time (launch to first painted window) and peak memory of Gradola's window
# beside the floor: the least Qt window of the same size that draws text; and beside them
# Gradola's layout file alone, the controls and pictures of its window without what the form
# adds to them (bench/startup.cpp). Runs on the X server in DISPLAY, or on a private one when
# there is none.
# Usage: bench/startup.sh [RUNS]   (from the project root, after a build into build/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
if [ -z "${DISPLAY:-}" ]; then
    exec scripts/with-test-servers "$0" "$runs"
fi
harness=build/bench/startup
export QT_QPA_PLATFORM=xcb

# The kinds take turns, each round in another order, so that what else the machine does
# weighs on all alike; each kind's runs go to $results/KIND.runs.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
kinds=(bare gradola layout)
for kind in "${kinds[@]}"; do
    "$harness" "$kind" "$(date +%s%N)" >/dev/null # warm the file cache
done
for run in $(seq "$runs"); do
    first=$((run % 3))
    for kind in "${kinds[@]:first}" "${kinds[@]:0:first}"; do
        "$harness" "$kind" "$(date +%s%N)" >>"$results/$kind.runs"
    done
done

# summary KIND: prints a summary line, and leaves "median_ms median_kib" in $results/KIND.
summary() {
    local kind=$1 ms kb
    ms=$(cut -d' ' -f1 "$results/$kind.runs" | median)
    kb=$(cut -d' ' -f2 "$results/$kind.runs" | median)
    echo "$ms $kb" >"$results/$kind"
    awk -v kind="$kind" -v ms="$ms" -v kb="$kb" '
        { if (NR == 1 || $1 < lo) lo = $1; if ($1 > hi) hi = $1; if ($2 > top) top = $2 }
        END { printf "%-8s first paint: median %6.1f ms (min %6.1f, max %6.1f) | peak memory: median %6.1f MiB (max %6.1f)\n", kind, ms, lo, hi, kb / 1024, top / 1024 }' \
        "$results/$kind.runs"
}

echo "start-up over $runs runs, $(nproc) cores, Qt $(pkg-config --modversion Qt6Core), xcb on $DISPLAY"
summary bare
summary gradola
summary layout
read -r bareMs bareKb <"$results/bare"
ratio() {
    local ms kb
    read -r ms kb <"$results/$1"
    awk -v what="$2" -v a="$ms" -v b="$bareMs" -v c="$kb" -v d="$bareKb" \
        'BEGIN { printf "%s to the floor: time %.2fx, memory %.2fx\n", what, a / b, c / d }'
}
ratio gradola "Gradola's window"
ratio layout "its layout file alone"
echo "target: Gradola's window at most 1.1x the floor on both"
