#!/usr/bin/env bash
# Ending the program right after a burst of click sounds, many times over, against a real PulseAudio server
# (a null sink: nothing is heard). Each run deals a game, sends a burst of clicks on one cell through XTEST
# (every click a pick with its click sound), presses Escape at once and expects a clean exit: a teardown of
# the audio thread that races PulseAudio's own shows up as an abort at exit, once in dozens of runs.
#
# Slow (2 to 3 s a run, some 9 minutes for the 200 runs it makes by default), so not part of the suite.
# Run it by hand from a build tree (as root or not; core dumps of crashes are kept when enabled):
#   bash tests/e2e/sound_teardown_soak.sh build/Pictile build/Readmej.txt .
# SOAK_RUNS (default 200) runs, SOAK_CLICKS (default 600) clicks in each.
source "$(dirname "$0")/lib.sh" "$@"

runs=${SOAK_RUNS:-200}
clicks=${SOAK_CLICKS:-600}
for tool in pulseaudio python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: needs the Debian package $tool"; exit 77; }
done

e2e_start_display

# The server lives in the test's runtime directory, where the program looks for it (lib.sh gives the
# program the same XDG_RUNTIME_DIR). -n: no default configuration, only a null sink and the socket.
(e2e_exec pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=no \
    --load=module-null-sink --load=module-native-protocol-unix) >"$WORK/pulseaudio.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 15 test -S "$WORK/runtime/pulse/native" || { cat "$WORK/pulseaudio.log"; fail "pulseaudio did not start"; }
say "pulseaudio at $WORK/runtime/pulse/native"

aborts=0 others=0
started=$(now_ms)
for ((run = 1; run <= runs; run++)); do
    e2e_start_pictile
    [ "$run" = 1 ] && locate_view
    x=$((VIEW_X + 60)) y=$((VIEW_Y + 40))
    # No --sync: the pointer is often where the last run left it, and xdotool would wait for it to move.
    xdotool mousemove "$x" "$y" click 1
    box=$(wait_box Pictile 10) || fail "run $run: no start box"
    answer_box "$box" Return
    burst_start=$(now_ms)
    # The pointer stays where the start click left it.
    python3 "$(dirname "$0")/click_burst.py" "$clicks" 1
    burst_ms=$(($(now_ms) - burst_start))
    if [ "$run" = 1 ]; then
        # The clicks must reach the server, or the runs prove nothing: the program plays into it now.
        inputs=$(e2e_exec pactl list short sink-inputs 2>/dev/null | wc -l || true)
        [ "$inputs" -gt 0 ] || fail "the program plays nothing into the PulseAudio server"
        say "the program plays into the server ($inputs stream)"
    fi
    xdotool key Escape
    if ! wait_exit 20; then
        fail "run $run: the program still runs 20 s after Escape"
    fi
    case $EXIT_STATUS in
    0) ;;
    134) aborts=$((aborts + 1)); say "run $run: SIGABRT at exit"; tail -n 5 "$WORK/pictile.log" >&2 ;;
    *) others=$((others + 1)); say "run $run: exit status $EXIT_STATUS"; tail -n 5 "$WORK/pictile.log" >&2 ;;
    esac
    # With core dumps on (ulimit -c unlimited, a core_pattern of "core"), each crash's dump is kept.
    [ -f "$APP/core" ] && mv "$APP/core" "$WORK/core-run$run" && say "core dump: $WORK/core-run$run"
    [ $((run % 10)) = 0 ] || [ "$run" -le 3 ] && say "$run runs, $aborts aborts, $others other failures (last burst: $clicks clicks in $burst_ms ms)"
    E2E_LAST_CLICK=""
done
say "$runs runs in $((($(now_ms) - started) / 1000)) s: $aborts aborts, $others other failures"
[ "$aborts" = 0 ] && [ "$others" = 0 ] || fail "$aborts aborts and $others other failures in $runs runs"
e2e_pass
