#!/usr/bin/env bash
# The first sound of a fresh start, and a start without the sound module. The player is a module loaded in
# the background once the window is up: the first pick's click must still sound, whole, into a real
# PulseAudio server (a null sink, recorded from its monitor); with the module gone the game is silent and
# goes on as ever. The second and third clicks must sound whole too. The recorder reports how long after each
# press its click began (bench/first_cue.sh collects those figures over many starts); here they only have
# to sound.
# FIRST_CUE_GAPS="G2 G3" sets the milliseconds from the first press to the second and from it to the third
# (600 and 1500 unless set).
# FIRST_CUE_RECORDED_ONLY=1 leaves out the start without the module (for a build that has none).
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display

# --- No module: silent, and the game is played as ever.
if [ "${FIRST_CUE_RECORDED_ONLY:-0}" != 1 ]; then
mv "$APP/pictile-sound.so" "$WORK/pictile-sound.so"
e2e_start_pictile
locate_view
start_game 3
before=$(grab no-module-dealt $((PIECE_W * 3)) $((PIECE_H * 3)) "$VIEW_X" "$VIEW_Y")
click_cell 0 0
click_cell 2 2
wait_until 5 view_differs "$before" || fail "without the sound module a swap changed nothing on the screen"
escape_ends_program
say "without the sound module: a game dealt, a swap made, a clean exit"
mv "$WORK/pictile-sound.so" "$APP/pictile-sound.so"
fi

# --- With the module and a sound server: the first click sounds, to its end.
for tool in pulseaudio parec pactl python3; do
    command -v "$tool" >/dev/null || { say "SKIP the recorded part: needs $tool (pulseaudio, pulseaudio-utils)"; e2e_pass; exit 0; }
done
(e2e_exec pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=no \
    --load=module-null-sink --load=module-native-protocol-unix) >"$WORK/pulseaudio.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 15 test -S "$WORK/runtime/pulse/native" || { cat "$WORK/pulseaudio.log"; fail "pulseaudio did not start"; }
monitor=$(e2e_exec pactl list short sources | awk '$2 ~ /\.monitor$/ {print $2; exit}')
[ -n "$monitor" ] || fail "the null sink has no monitor source"

e2e_start_pictile
locate_view
start_game 3
p=$(cell_point 1 1)
xdotool mousemove --sync ${p% *} ${p#* }
# Then the second pick (a swap) and a third click, one soon after the cue before has ended and one long
# after: each starts a stream of its own, and each must sound whole as the first does.
read -r gap2 gap3 <<<"${FIRST_CUE_GAPS:-600 1500}"
report=$(e2e_exec python3 "$(dirname "$0")/record_cue.py" "$monitor" "$E2E_SOURCE/resources/click.wav" \
    "$gap2" $(cell_point 2 2) "$gap3" $(cell_point 0 0))
n=0
for what in "the first click" "the second click" "the third click"; do
    n=$((n + 1))
    line=$(sed -n "${n}p" <<<"$report")
    say "$what: $line"
    read -r delay sounded clip <<<"$(sed 's/[a-z_]*=//g' <<<"$line")"
    [ -n "$delay" ] && [ "$delay" != -1 ] || fail "$what of the game sounded nothing"
    # Whole: the recording holds the clip from its first loud sample to its last.
    awk -v s="$sounded" -v c="$clip" 'BEGIN { exit !(s >= c - 5) }' ||
        fail "$what sounded for $sounded ms of its $clip ms"
done
escape_ends_program
e2e_pass
