#!/usr/bin/env bash
# The restart question during a game has two answers and no way around them: Escape and Alt+F4 leave it
# up; Return answers Yes, its default, and the start box of a new deal follows.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view
start_game 3

press_keys "$MAIN" alt+g
sleep 0.3
xdotool key s
box=$(wait_box Pictile 10) || fail "Game > Start during a game asked nothing"

for key in Escape alt+F4; do
    press_keys "$box" "$key"
    sleep 0.5
    window_visible "$box" || fail "$key closed the restart question"
    [ "$(window_name "$MAIN")" = Pictile ] && [ "$(program_windows | wc -l)" = 2 ] ||
        fail "after $key: windows $(other_windows "$MAIN")"
done

answer_box "$box" Return
start=$(wait_box Pictile 10) || fail "no start box after Return on the restart question (answered No?)"
answer_box "$start" Return
no_window_titled Pictile || fail "a box is still up after the new deal"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
e2e_pass
