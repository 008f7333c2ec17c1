#!/usr/bin/env bash
# A key held down through the press that opens a box never answers that box, with the server repeating it:
# Return, Enter and Space held on the idle board bring up the start box, held through the last swap the
# completion box, and Return held on Game > Start during a game the restart question; each box stays up
# until the key, let go, is pressed anew. The completion box stays to be read, and a key pressed anew
# answers it as a click on its button would.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view
cut_pieces 3
xdotool mousemove --sync 1 1
xset r on
xset q | grep -q 'auto repeat:  on' || fail "keyboard auto-repeat did not come on"

# hold WINDOW KEY: the key down on the window for 1.2 s, long past the server's repeat delay (660 ms on
# Xvfb), then up.
hold() {
    activate "$1"
    xdotool keydown "$2"
    sleep 1.2
    xdotool keyup "$2"
    sleep 0.3
}

# held_box_stays TITLE WHAT: the box that the held key opened is up, and still up a moment after the key
# was let go. Prints its id.
held_box_stays() {
    local box
    box=$(wait_box "$1" 5) || fail "no box \"$1\" after $2 (answered by the key's own repeats?)"
    sleep 0.5
    window_visible "$box" || fail "the box \"$1\" after $2 went by itself"
    echo "$box"
}

finished=$(/usr/bin/convert "$(builtin_picture)" -crop 399x300+0+0 +repage "$WORK/finished.ppm" && echo "$WORK/finished.ppm")
for key in Return KP_Enter space; do
    hold "$MAIN" "$key"
    box=$(held_box_stays Pictile "$key held on the idle board")
    no_window_titled Complete! || fail "a completion box came with the start box"
    answer_box "$box" "$key"
    wait_until 10 main_size_is $((PIECE_W * 3)) $((MENU_H + PIECE_H * 3 + E2E_STATUS_H)) ||
        fail "no 3 x 3 game after the start box was answered with $key"
    sleep 0.3
    board=($(read_board "deal-$key")) || fail "could not read the deal ($key)"
    solving_swaps "${board[@]}"
    # Every swap but the last with the mouse; the last one's first cell picked with the mouse too, its
    # second pressed with the key held.
    last=$((${#SWAPS[@]} - 1))
    for ((s = 0; s < last; s++)); do
        read -r a b <<<"${SWAPS[$s]}"
        click_cell $((a / 3)) $((a % 3))
        click_cell $((b / 3)) $((b % 3))
    done
    read -r a b <<<"${SWAPS[$last]}"
    click_cell $((a / 3)) $((a % 3))
    xdotool mousemove --sync 1 1
    # The first arrow shows the cursor on the picked cell.
    press_keys "$MAIN" Left
    row=$((a / 3)) col=$((a % 3))
    go_to "$b"
    no_window_titled Complete! || fail "a completion box came before the last swap ($key)"
    hold "$MAIN" "$key"
    box=$(held_box_stays Complete! "$key held through the last swap")
    no_window_titled Pictile || fail "a start box came with the completion box ($key)"
    answer_box "$box" "$key"
    no_window_titled Pictile || fail "answering the completion box with $key started a game"
    view_shows "$finished" || fail "after the completion box ($key) the view is not the finished picture"
done

# The restart question, Return held on Game > Start during a game: answered by Return pressed anew (Yes),
# then the start box of the new deal.
start_game_by_keys
press_keys "$MAIN" alt+g
sleep 0.3
hold "$MAIN" Return
box=$(held_box_stays Pictile "Return held on Game > Start during a game")
answer_box "$box" Return
start=$(wait_box Pictile 10) || fail "no start box after Return pressed anew on the restart question"
answer_box "$start" Return
no_window_titled Pictile || fail "a box is still up after the new deal"

xset r off
escape_ends_program
e2e_pass
