#!/usr/bin/env bash
# The example window on a real desktop: Game > Example shows it beside the main window, in front of it; once
# the window manager has minimised it, Example brings it back (restored and in front), and the next
# Example hides it. Each time the picture it shows is the whole built-in picture.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view

# topmost ID: the window lies above the main window in the window manager's stacking order.
topmost() {
    local list
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,//g')
    local at_main="" at_id="" i=0 w
    for w in $list; do
        [ "$((w))" = "$((MAIN))" ] && at_main=$i
        [ "$((w))" = "$(($1))" ] && at_id=$i
        i=$((i + 1))
    done
    [ -n "$at_main" ] && [ -n "$at_id" ] && [ "$at_id" -gt "$at_main" ]
}

shows_the_picture() {
    local x y w h
    read -r x y w h <<<"$(window_geometry "$1")"
    [ "$w $h" = "400 300" ] && same_pixels "$(grab example 400 300 "$x" "$y")" "$(builtin_picture)"
}

example_minimised() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }

choose_example
example=$(wait_box Example 10) || fail "Game > Example showed no example window"
wait_until 5 window_settled "$example" || fail "the example window keeps changing"
wait_until 5 shows_the_picture "$example" || fail "the example window does not show the built-in picture"
topmost "$example" || fail "the example window is not in front of the main window"

for round in 1 2 3; do
    xdotool windowminimize --sync "$example"
    wait_until 5 e2e_window_gone "$example" || fail "round $round: the window manager did not minimise the example window"
    choose_example
    wait_until 5 window_visible "$example" || fail "round $round: Example left the minimised example window minimised"
    wait_until 5 topmost "$example" || fail "round $round: the restored example window is not in front"
    ! example_minimised "$example" || fail "round $round: the example window is still marked hidden"
    wait_until 5 shows_the_picture "$example" || fail "round $round: the restored example window does not show the picture"
    # It is checked again: the next Example hides it.
    choose_example
    wait_until 5 e2e_window_gone "$example" || fail "round $round: Example did not hide the restored example window"
    choose_example
    wait_until 5 window_visible "$example" || fail "round $round: Example did not show the hidden example window"
done
say "the example window came back from the minimised state three times"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
