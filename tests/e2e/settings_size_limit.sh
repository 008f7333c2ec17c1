#!/usr/bin/env bash
# A limit on the size of files (ulimit -f) that the save at exit would pass. Writing past it raises a signal
# whose default is to end the process on the spot, without a word; the program must instead see the write
# fail, as any failed save: one error box at exit, then a clean end, the settings file exactly as it was and
# no temporary file left beside it.
source "$(dirname "$0")/lib.sh" "$@"

# 4 KiB may be written to any one file. The settings file holds 4090 bytes and none of the keys, so the
# first key the save puts in takes the new text past the limit.
limit_kib=4
{ printf '[General]\r\n; '; head -c 4075 /dev/zero | tr '\0' '-'; printf '\r\n'; } >"$APP/Pictile.ini"
[ "$(stat -c %s "$APP/Pictile.ini")" = 4090 ] || fail "the settings file is not 4090 bytes"
cp "$APP/Pictile.ini" "$WORK/before.ini"
# The shell's own limit, in its own units of 1024 bytes, is what the player's shell would set.
(ulimit -f "$limit_kib" && head -c 4097 /dev/zero >"$WORK/probe" 2>/dev/null) &&
    fail "a file of 4097 bytes could be written under ulimit -f $limit_kib"
rm -f "$WORK/probe"

e2e_start_display
# Only the program runs under the limit, not the X server or the window manager.
E2E_RUN_AS=(bash -c 'ulimit -f "$0" && exec "$@"' "$limit_kib")
e2e_start_pictile
no_window_titled Pictile || fail "a box at start-up"

press_keys "$MAIN" Escape
if ! box=$(wait_box Pictile 10); then
    wait_exit 1 && fail "the program ended (status $EXIT_STATUS) with no error box when the save passed the limit"
    fail "no error box at exit although the save passes the file size limit"
fi
say "error box $box at exit"
sleep 0.5
others=$(other_windows "$box")
[ -z "$others" ] || fail "other windows besides the error box at exit: $others"
kill -0 "$PICTILE_PID" 2>/dev/null || fail "the program ended before the error box was answered"
answer_exit_box "$box"

cmp -s "$APP/Pictile.ini" "$WORK/before.ini" || fail "the settings file changed: $(od -c "$APP/Pictile.ini" | tail -n 3)"
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"

e2e_pass
