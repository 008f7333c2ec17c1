#!/usr/bin/env bash
# A real double click on a cell during a game is two presses: a pick and a swap of the cell with itself.
# It leaves the board as it was, leaves no pick pending, and counts one step. The step count is read by
# comparing completion boxes: a game with the double click and one without it, both brought to the same
# number of swaps, must end with boxes of the same pixels ("Complete!", "Steps : 10").
source "$(dirname "$0")/lib.sh" "$@"

readonly TOTAL=10 # swaps in each game: more than a 3 x 3 deal ever needs

e2e_start_display
e2e_start_pictile
locate_view

# self_swaps N: N swaps of cell (0, 0) with itself, each two single clicks far apart inside the cell.
self_swaps() {
    local i
    for ((i = 0; i < $1; i++)); do
        click_cell 0 0 20 20
        click_cell 0 0 100 75
    done
}

# play_swaps BOARD...: the swaps that solve the board, by single clicks; checks the view after the first.
play_swaps() {
    local board=("$@") a b t first=1
    while read -r a b; do
        click_cell $((a / 3)) $((a % 3))
        click_cell $((b / 3)) $((b % 3))
        t=${board[a]} board[a]=${board[b]} board[b]=$t
        if [ "$first" = 1 ] && [ "${board[*]}" != "0 1 2 3 4 5 6 7 8" ]; then
            first=0
            wait_until 5 view_shows "$(compose_board after-first-swap "${board[@]}")" ||
                fail "the first swap after the double click did not swap cells $a and $b"
        fi
    done < <(solve_swaps "${board[@]}")
}

completion_box_shot() { # completion_box_shot NAME
    local box
    box=$(wait_box Complete! 10) || fail "no completion box after $TOTAL swaps"
    # The last click leaves the pointer wherever the box may come up; its button must not look hovered.
    xdotool mousemove --sync 1 1
    wait_until 5 window_settled "$box" || fail "the completion box keeps changing"
    grab "$1" $(window_geometry "$box" | awk '{print $3, $4, $1, $2}') >/dev/null
    answer_box "$box" Return
    echo "$WORK/$1.ppm"
}

# --- Game 1: the double click, then single clicks to $TOTAL swaps in all.
start_game 3
board=($(read_board game1)) || fail "could not read the first deal"
moves=$(solve_swaps "${board[@]}" | wc -l)
say "first deal: ${board[*]} ($moves swaps)"
[ "$moves" -gt 0 ] || fail "the deal came out solved (one in 362880); run the test again"
dealt=$(compose_board game1-dealt "${board[@]}")

read -r px py <<<"$(cell_point 1 1)"
xdotool mousemove --sync "$px" "$py" click --repeat 2 --delay 80 1
E2E_LAST_CLICK="$px $py $(now_ms)"
# Let a pick's frame, which shows at the next paint cycle, reach the screen if there is one.
sleep 1
view_shows "$dealt" || fail "a double click on cell (1, 1) changed the view (a pick still pending?)"
no_window_titled Complete! || fail "a completion box after the double click"
self_swaps $((TOTAL - 1 - moves))
play_swaps "${board[@]}"
box1=$(completion_box_shot box-with-double-click)

# --- Game 2: single clicks only, $TOTAL swaps.
start_game 3
board=($(read_board game2)) || fail "could not read the second deal"
moves=$(solve_swaps "${board[@]}" | wc -l)
say "second deal: ${board[*]} ($moves swaps)"
[ "$moves" -gt 0 ] || fail "the deal came out solved (one in 362880); run the test again"
self_swaps $((TOTAL - moves))
play_swaps "${board[@]}"
box2=$(completion_box_shot box-single-clicks)

[ "$(/usr/bin/identify -format '%wx%h' "$box1")" = "$(/usr/bin/identify -format '%wx%h' "$box2")" ] && same_pixels "$box1" "$box2" ||
    fail "the completion boxes differ: the double click did not count as exactly one swap ($box1, $box2)"
say "a double click counted as one swap of the cell with itself"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
