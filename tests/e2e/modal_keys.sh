#!/usr/bin/env bash
# Keys typed faster than boxes come up: during a game, Alt+G S asks whether to restart, and an Alt+G O sent
# right behind it, before the question is even on the screen, belongs to a window that takes no input while
# the question is up. It must neither open the file dialog over the question nor wait behind it: after
# every burst exactly one box is up, the question, and answering it No leaves nothing else to come.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view
start_game 3
# The server's own auto-repeat, as players have it.
xset r on

tries=${MODAL_TRIES:-15}
for ((i = 1; i <= tries; i++)); do
    activate "$MAIN"
    xdotool key --delay 0 alt+g s alt+g o
    box=$(wait_box Pictile 10) || fail "try $i: no restart question after Alt+G S (windows: $(other_windows "$MAIN"))"
    # Long enough for every key of the burst to have been handled.
    sleep 1
    others=$(other_windows "$MAIN" "$box")
    [ -z "$others" ] || fail "try $i: a second window over the restart question: $others"
    window_visible "$box" || fail "try $i: the restart question went by itself"
    # No: the game goes on, and nothing that came while the question was up follows it.
    press_keys "$box" alt+n
    wait_until 10 e2e_window_gone "$box" || fail "try $i: Alt+N did not answer the restart question"
    sleep 0.5
    others=$(other_windows "$MAIN")
    [ -z "$others" ] || fail "try $i: after the restart question was answered No: $others"
done
say "$tries bursts, never a second window"

# The window takes its keys again: the same question comes at the next Alt+G S.
press_keys "$MAIN" alt+g
sleep 0.3
xdotool key s
box=$(wait_box Pictile 10) || fail "Game > Start asked nothing after the bursts"
press_keys "$box" alt+n
wait_until 10 e2e_window_gone "$box" || fail "Alt+N did not answer the restart question"

escape_ends_program
e2e_pass
