#!/usr/bin/env bash
# bench/first_cue.sh PICTILE [OTHER_PICTILE] [RUNS]: how soon the first click of a fresh start sounds.
# Each run starts the program on Xvfb with a PulseAudio null sink, deals a 3 x 3 game and makes its first
# pick through XTEST while recording the sink's monitor (tests/e2e/first_cue.sh, which also checks that the
# click sounded whole); the figure is the time from the press to the click's first sample, the recording's
# own latency included. With OTHER_PICTILE (another build's program, e.g. one from before a change) the
# two are started in turns, RUNS each (default 9). Needs pulseaudio and pulseaudio-utils besides the
# end-to-end tests' packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "$1")
other=${2:+$(realpath "$2")}
runs=${3:-9}

once() { # once PICTILE: the first click's delay in ms
    FIRST_CUE_RECORDED_ONLY=1 bash "$here/tests/e2e/first_cue.sh" "$1" "$here/resources/Readmej.txt" "$here" 2>&1 |
        sed -n 's/.*the first click: delay_ms=\([-0-9.]*\).*/\1/p'
}
median() { sort -n | awk '{v[NR] = $1} END {print (NR ? v[int((NR + 1) / 2)] : "none")}'; }

: >/tmp/first_cue.$$.a
: >/tmp/first_cue.$$.b
trap 'rm -f /tmp/first_cue.$$.a /tmp/first_cue.$$.b' EXIT
for ((i = 0; i < runs; i++)); do
    once "$program" >>/tmp/first_cue.$$.a
    [ -z "$other" ] || once "$other" >>/tmp/first_cue.$$.b
done
printf '%-52s %8s\n' "figure (median of $runs runs)" ms
printf '%-52s %8s   (target <= 30)\n' "press to the first click's first sample: $program" "$(median </tmp/first_cue.$$.a)"
[ -z "$other" ] || printf '%-52s %8s\n' "the same: $other" "$(median </tmp/first_cue.$$.b)"
