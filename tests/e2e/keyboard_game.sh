#!/usr/bin/env bash
# A whole 3 x 3 game on the built-in picture from the keyboard alone: Space deals, the dealt board is read
# from the screen, the arrow keys walk the cursor and Space or Return swap until every piece is home. The
# cursor's ring shows on the screen over the cell it is on and nowhere else; the completion box comes after
# the last swap and not one swap earlier, and the finished picture shows without the ring. Escape ends the
# run.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view

# No mouse from here on.
start_game_by_keys
board=($(read_board dealt)) || fail "could not read the dealt board (distances in $WORK/dealt-distances.txt)"
say "dealt board: ${board[*]}"
dealt=$(compose_board dealt "${board[@]}")
# The Return that answered the box belongs to the box: nothing is picked.
sleep 0.3
view_shows "$dealt" || fail "the view changed with the Return that answered the start box"

# The first arrow shows the cursor on the top-left cell without moving it: the screen differs from the
# board there alone, inside the cell's outer frame pixels.
press_keys "$MAIN" Right
wait_until 5 view_differs "$dealt" || fail "no cursor on the screen after the first arrow"
shot=$(grab ring $((PIECE_W * 3)) $((PIECE_H * 3)) "$VIEW_X" "$VIEW_Y")
changed=$(/usr/bin/convert "$shot" "$dealt" -compose difference -composite -threshold 0 -format '%@' info:)
read -r cw ch cx cy <<<"$(tr 'x+' '  ' <<<"$changed")"
[ "$cx" -ge 2 ] && [ "$cy" -ge 2 ] && [ $((cx + cw)) -le $((PIECE_W - 2)) ] && [ $((cy + ch)) -le $((PIECE_H - 2)) ] ||
    fail "the first arrow changed the screen at $changed, not inside cell (0, 0) ($shot)"
row=0 col=0

# go_to CELL: arrow keys from where the cursor is to the cell.
go_to() {
    local r=$(($1 / 3)) c=$(($1 % 3)) keys=()
    while [ "$row" -lt "$r" ]; do keys+=(Down); row=$((row + 1)); done
    while [ "$row" -gt "$r" ]; do keys+=(Up); row=$((row - 1)); done
    if [ "$c" = 0 ] && [ "$col" != 0 ]; then keys+=(Home); col=0; fi
    if [ "$c" = 2 ] && [ "$col" != 2 ]; then keys+=(End); col=2; fi
    while [ "$col" -lt "$c" ]; do keys+=(Right); col=$((col + 1)); done
    while [ "$col" -gt "$c" ]; do keys+=(Left); col=$((col - 1)); done
    [ ${#keys[@]} = 0 ] || press_keys "$MAIN" "${keys[@]}"
}

solving_swaps "${board[@]}"
swaps=("${SWAPS[@]}")
say "${#swaps[@]} swaps to solve: ${swaps[*]/%/,}"
for ((i = 0; i < ${#swaps[@]}; i++)); do
    read -r a b <<<"${swaps[i]}"
    no_window_titled Complete! || fail "a completion box is up before swap $((i + 1)) was finished"
    go_to "$a"
    press_keys "$MAIN" space
    go_to "$b"
    press_keys "$MAIN" Return
    t=${board[a]}
    board[a]=${board[b]}
    board[b]=$t
    if [ "$i" -lt $((${#swaps[@]} - 1)) ]; then
        expected=$(compose_board "expected-$i" "${board[@]}")
        # The board under the ring: everything but the cursor's cell shows the swapped board.
        cell_x=$((col * PIECE_W)) cell_y=$((row * PIECE_H))
        masked_view() {
            local now
            now=$(grab view-now $((PIECE_W * 3)) $((PIECE_H * 3)) "$VIEW_X" "$VIEW_Y")
            /usr/bin/convert "$now" -fill black -draw "rectangle $cell_x,$cell_y $((cell_x + PIECE_W - 1)),$((cell_y + PIECE_H - 1))" "$WORK/masked-now.ppm"
            /usr/bin/convert "$expected" -fill black -draw "rectangle $cell_x,$cell_y $((cell_x + PIECE_W - 1)),$((cell_y + PIECE_H - 1))" "$WORK/masked-expected.ppm"
            same_pixels "$WORK/masked-now.ppm" "$WORK/masked-expected.ppm"
        }
        wait_until 5 masked_view || fail "after swap $((i + 1)) ($a with $b) the view is not the board ${board[*]}"
        sleep 0.2
        no_window_titled Complete! || fail "the completion box came after swap $((i + 1)) of ${#swaps[@]}"
    fi
done

box=$(wait_box Complete! 10) || fail "no completion box after the last of ${#swaps[@]} swaps"
say "completion box $box after ${#swaps[@]} swaps"
answer_box "$box" Return
finished=$(/usr/bin/convert "$(builtin_picture)" -crop 399x300+0+0 +repage "$WORK/finished.ppm" && echo "$WORK/finished.ppm")
sleep 0.3
view_shows "$finished" || fail "the view does not show the finished picture, without the ring, after the game"
no_window_titled Pictile || fail "the Return that answered the completion box started a game"

escape_ends_program
e2e_pass
