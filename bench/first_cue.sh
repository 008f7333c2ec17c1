#!/usr/bin/env bash
# bench/first_cue.sh PICTILE [OTHER_PICTILE] [RUNS]: how soon the first clicks of a fresh start sound.
# Each run starts the program on Xvfb with a PulseAudio null sink, deals a 3 x 3 game and makes its first
# pick, the second (a swap) and a third click through XTEST while recording the sink's monitor
# (tests/e2e/first_cue.sh, which also checks that each click sounded whole); the figures are the times from
# each press to its click's first sample, the recording's own latency included. FIRST_CUE_GAPS="G2 G3"
# sets the milliseconds between the presses (600 and 1500 unless set). With OTHER_PICTILE (another build's
# program, e.g. one from before a change) the two are started in turns, RUNS each (default 9). Needs
# pulseaudio and pulseaudio-utils besides the end-to-end tests' packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1")
other=${2:+$(realpath "$2")}
runs=${3:-9}

once() { # once PICTILE: "first second third", each click's delay in ms
    FIRST_CUE_RECORDED_ONLY=1 bash "$here/tests/e2e/first_cue.sh" "$1" "$here/resources/Readmej.txt" "$here" 2>&1 |
        sed -n 's/.*the \(first\|second\|third\) click: delay_ms=\([-0-9.]*\).*/\2/p' | paste -sd ' '
}
median() { # median COLUMN < runs
    awk -v c="$1" 'NF >= c {print $c}' | sort -n | awk '{v[NR] = $1} END {print (NR ? v[int((NR + 1) / 2)] : "none")}'
}

: >/tmp/first_cue.$$.a
: >/tmp/first_cue.$$.b
trap 'rm -f /tmp/first_cue.$$.a /tmp/first_cue.$$.b' EXIT
for ((i = 0; i < runs; i++)); do
    once "$program" >>/tmp/first_cue.$$.a
    [ -z "$other" ] || once "$other" >>/tmp/first_cue.$$.b
done
printf '%-52s %8s %8s %8s\n' "press to its click's first sample (median of $runs runs)" first second third
row() { printf '%-52s %8s %8s %8s\n' "$1" "$(median 1 <"$2")" "$(median 2 <"$2")" "$(median 3 <"$2")"; }
row "$program" /tmp/first_cue.$$.a
[ -z "$other" ] || row "$other" /tmp/first_cue.$$.b
echo "(ms; target for the first <= 30)"
