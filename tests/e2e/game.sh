#!/usr/bin/env bash
# A whole 3 x 3 game on the built-in picture, played by looking at the screen: a press on the picture
# deals, the dealt board is read from the view, and swaps by mouse put every piece home. The completion
# box comes after the last swap and not one swap earlier; the next press deals again.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view

status_idle=$(grab status-idle 300 "$E2E_STATUS_H" "$VIEW_X" $((VIEW_Y + 300)))
no_window_titled Pictile || fail "a box is up before any press"

start_game 3
say "start box answered; window $(window_geometry "$MAIN")"
status_ready=$(grab status-ready 300 "$E2E_STATUS_H" "$VIEW_X" $((VIEW_Y + 300)))
! same_pixels "$status_ready" "$status_idle" || fail "the status bar did not change when the game started"

board=($(read_board dealt)) || fail "could not read the dealt board (distances in $WORK/dealt-distances.txt)"
say "dealt board: ${board[*]}"
solving_swaps "${board[@]}"
swaps=("${SWAPS[@]}")
say "${#swaps[@]} swaps to solve: ${swaps[*]/%/,}"

for ((i = 0; i < ${#swaps[@]}; i++)); do
    read -r a b <<<"${swaps[i]}"
    ra=$((a / 3)) ca=$((a % 3)) rb=$((b / 3)) cb=$((b % 3))
    before=$(compose_board "board-$i" "${board[@]}")
    click_cell "$ra" "$ca"
    if [ "$i" = 0 ]; then
        # The first pick frames its cell with inverted pixels and changes nothing else.
        wait_until 5 view_differs "$before" || fail "no selection frame after the first pick"
        picked=$(grab pick $((PIECE_W * 3)) $((PIECE_H * 3)) "$VIEW_X" "$VIEW_Y")
        changed=$(/usr/bin/convert "$picked" "$before" -compose difference -composite -threshold 0 \
            -format '%@' info:)
        cell_x=$((ca * PIECE_W)) cell_y=$((ra * PIECE_H))
        read -r cw ch cx cy <<<"$(tr 'x+' '  ' <<<"$changed")"
        # The 2-pixel frame runs along the cell's border, on it or just inside it.
        [ "$cx" -ge $((cell_x - 1)) ] && [ "$cy" -ge $((cell_y - 1)) ] &&
            [ $((cx + cw)) -le $((cell_x + PIECE_W + 1)) ] && [ $((cy + ch)) -le $((cell_y + PIECE_H + 1)) ] ||
            fail "the first pick changed pixels at $changed, outside cell ($ra, $ca) ($picked)"
        [ "$cw" -ge $((PIECE_W - 2)) ] && [ "$ch" -ge $((PIECE_H - 2)) ] ||
            fail "the selection frame covers only $changed of cell ($ra, $ca)"
        inner=$(/usr/bin/convert "$picked" "$before" -crop "$((PIECE_W - 6))x$((PIECE_H - 6))+$((cell_x + 3))+$((cell_y + 3))" \
            +repage -compose difference -composite -format '%[fx:maxima]' info:)
        [ "$inner" = 0 ] || fail "the first pick changed the inside of cell ($ra, $ca)"
    fi
    no_window_titled Complete! || fail "a completion box is up before swap $((i + 1)) was finished"
    click_cell "$rb" "$cb"
    t=${board[a]}
    board[a]=${board[b]}
    board[b]=$t
    if [ "$i" -lt $((${#swaps[@]} - 1)) ]; then
        expected=$(compose_board "expected-$i" "${board[@]}")
        wait_until 5 view_shows "$expected" ||
            fail "after swap $((i + 1)) ($a with $b) the view is not the board ${board[*]} ($expected)"
        sleep 0.2
        no_window_titled Complete! || fail "the completion box came after swap $((i + 1)) of ${#swaps[@]}"
    fi
done

box=$(wait_box Complete! 10) || fail "no completion box after the last of ${#swaps[@]} swaps"
say "completion box $box after ${#swaps[@]} swaps"
others=$(other_windows "$MAIN" "$box")
[ -z "$others" ] || fail "other windows besides the completion box: $others"
answer_box "$box" space

# The finished picture stays, without frames; the status bar is back to its idle text.
finished=$(/usr/bin/convert "$(builtin_picture)" -crop 399x300+0+0 +repage "$WORK/finished.ppm" && echo "$WORK/finished.ppm")
view_shows "$finished" || fail "the view does not show the finished picture after the game"
wait_until 5 same_pixels "$(grab status-end 300 "$E2E_STATUS_H" "$VIEW_X" $((VIEW_Y + 300)))" "$status_idle" ||
    fail "the status bar does not show its idle text again"
no_window_titled Pictile || fail "a box is up after the completion box was answered"

# The next press deals a new game, with the start box again.
click $((VIEW_X + 60)) $((VIEW_Y + 60))
box=$(wait_box Pictile 10) || fail "no start box for the second game"
answer_box "$box" Return
wait_until 5 view_differs "$finished" || fail "the second game did not deal"

# Escape ends the run at once, also during a game.
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape during a game"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"

e2e_pass
