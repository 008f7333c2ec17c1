#!/usr/bin/env bash
# A settings file that cannot be written. The tests run as root, whom permissions do not stop, so a
# directory takes the settings file's name: reading it gives the defaults, replacing it fails. The program
# starts as usual, shows one error box when it saves at exit, and then ends cleanly.
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$APP/Pictile.ini"

e2e_start_display
e2e_start_pictile
locate_view
read -r _ _ w h <<<"$(window_geometry "$MAIN")"
[ "$w x $((h - MENU_H))" = "400 x 319" ] || fail "client area $w x $((h - MENU_H)) with an unreadable settings file"
no_window_titled Pictile || fail "a box at start-up"

press_keys "$MAIN" Escape
box=$(wait_box Pictile 10) || fail "no error box at exit although the settings file cannot be written"
say "error box $box at exit"
# One box only: look again a moment later for any other window of the program.
sleep 0.5
others=$(other_windows "$box")
[ -z "$others" ] || fail "other windows besides the error box at exit: $others"
kill -0 "$PICTILE_PID" 2>/dev/null || fail "the program ended before the error box was answered"
grab error-box $(window_geometry "$box" | awk '{print $3, $4, $1, $2}') >/dev/null
answer_exit_box "$box"

[ -d "$APP/Pictile.ini" ] || fail "the directory named Pictile.ini was replaced"
[ -z "$(find "$APP/Pictile.ini" -mindepth 1)" ] || fail "files appeared in the directory named Pictile.ini"
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"

e2e_pass
