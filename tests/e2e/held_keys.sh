#!/usr/bin/env bash
# Keys held down with the X server's auto-repeat on, as players have it: an arrow held runs the keyboard
# cursor to the board's edge, but a held Space or Return is one press, however many repeats the server
# sends, and whether or not the toolkit marks them as repeats. Held on a picked cell, Space puts the piece
# down once: one step, read from the completion box at the end against a game played with the mouse to the
# same count. Held on the completion box, Return answers it and its repeats start no game.
source "$(dirname "$0")/lib.sh" "$@"

# Every game here ends after this many steps: more than a 3 x 3 deal ever needs (8).
readonly STEPS=9

e2e_start_display
e2e_start_pictile
locate_view

# completion_box NAME: waits for the completion box and keeps its client area's pixels as NAME.ppm.
completion_box() {
    local box
    box=$(wait_box Complete! 10) || fail "no completion box ($1)"
    wait_until 5 window_settled "$box" || fail "the completion box ($1) keeps changing"
    read -r x y w h <<<"$(window_geometry "$box")"
    grab "$1" "$w" "$h" "$x" "$y" >/dev/null
    echo "$box"
}

# The count to compare with: a game played with the mouse to exactly STEPS steps, the steps beyond the
# solving swaps spent as a cell swapped with itself.
start_game 3
board=($(read_board reference-deal)) || fail "could not read the first deal"
solving_swaps "${board[@]}"
for ((n = ${#SWAPS[@]}; n < STEPS; n++)); do
    click_cell 2 0
    click_cell 2 0
done
for s in "${SWAPS[@]}"; do
    read -r a b <<<"$s"
    click_cell $((a / 3)) $((a % 3))
    click_cell $((b / 3)) $((b % 3))
done
box=$(completion_box reference)
answer_box "$box" Return

# From here on the keyboard alone, with the server repeating held keys.
xdotool mousemove --sync 1 1
xset r on
xset q | grep -q 'auto repeat:  on' || fail "keyboard auto-repeat did not come on"
press_keys "$MAIN" space
box=$(wait_box Pictile 10) || fail "no start box after Space"
answer_box "$box" Return
sleep 0.3
board=($(read_board deal)) || fail "could not read the second deal"
dealt=$(compose_board dealt "${board[@]}")
say "dealt board: ${board[*]}"

# hold KEY: the key down for 1.5 s, long past the server's repeat delay (660 ms on Xvfb), then up.
hold() {
    activate "$MAIN"
    xdotool keydown "$1"
    sleep 1.5
    xdotool keyup "$1"
    sleep 0.5
}

# view_but_cell ROW COL: the view shows the dealt board everywhere but in that cell (the cursor's ring).
view_but_cell() {
    local x=$(($2 * PIECE_W)) y=$(($1 * PIECE_H)) now
    now=$(grab view-now $((PIECE_W * 3)) $((PIECE_H * 3)) "$VIEW_X" "$VIEW_Y")
    /usr/bin/convert "$now" -fill black -draw "rectangle $x,$y $((x + PIECE_W - 1)),$((y + PIECE_H - 1))" "$WORK/masked-now.ppm"
    /usr/bin/convert "$dealt" -fill black -draw "rectangle $x,$y $((x + PIECE_W - 1)),$((y + PIECE_H - 1))" "$WORK/masked-dealt.ppm"
    same_pixels "$WORK/masked-now.ppm" "$WORK/masked-dealt.ppm"
}

# An arrow held moves on every repeat: from the first column to the last.
press_keys "$MAIN" Home
wait_until 5 view_differs "$dealt" || fail "no cursor on the screen after Home"
hold Right
view_but_cell 0 2 || fail "a held Right did not run the cursor to the last column"

# Space on the top-right cell picks it; held there, Space puts it down once: one step, the board as dealt
# and no piece left picked. The cursor then steps down, so that a selection frame would show.
press_keys "$MAIN" space
hold space
press_keys "$MAIN" Down
sleep 0.3
view_but_cell 1 2 || fail "after Space held on the picked cell the view is not the dealt board, nothing picked"
row=1 col=2

# The rest of the steps with single presses: cells swapped with themselves, then the solving swaps.
solving_swaps "${board[@]}"
[ "${SWAPS[0]}" != "0 0" ] || fail "the deal was already solved: a held Space would have ended it"
go_to 6
for ((n = ${#SWAPS[@]} + 1; n < STEPS; n++)); do
    press_keys "$MAIN" space
    sleep 0.1
    press_keys "$MAIN" space
    sleep 0.1
done
for s in "${SWAPS[@]}"; do
    read -r a b <<<"$s"
    no_window_titled Complete! || fail "a completion box came before the last swap"
    go_to "$a"
    press_keys "$MAIN" space
    go_to "$b"
    press_keys "$MAIN" Return
done
box=$(completion_box held)
same_pixels "$WORK/reference.ppm" "$WORK/held.ppm" ||
    fail "the completion box does not count $STEPS steps as the mouse's game did ($WORK/held.ppm, $WORK/reference.ppm)"

# Return held on the completion box answers it; its repeats then reach the window and must start nothing.
finished=$(/usr/bin/convert "$(builtin_picture)" -crop 399x300+0+0 +repage "$WORK/finished.ppm" && echo "$WORK/finished.ppm")
activate "$box"
xdotool keydown Return
started=""
for _ in $(seq 15); do
    sleep 0.1
    find_box Pictile >/dev/null && started=yes
done
xdotool keyup Return
sleep 0.5
[ -z "$started" ] && no_window_titled Pictile || fail "Return held on the completion box started a game"
! window_visible "$box" || fail "Return held on the completion box did not answer it"
view_shows "$finished" || fail "after Return held on the completion box the view is not the finished picture"

xset r off
escape_ends_program
e2e_pass
