#!/usr/bin/env bash
# Escape while a menu is open belongs to the menu. A menu opened with the mouse or with Alt closes at the
# first Escape (the menu bar keeps the keyboard); the second leaves the menu bar; neither ends the program
# nor touches the game in progress. Only then does Escape end the run. Whether the menu bar has the
# keyboard when the second Escape comes is a race, so each way is tried many times.
source "$(dirname "$0")/lib.sh" "$@"

readonly ROUNDS=10

e2e_start_display
e2e_start_pictile
locate_view
start_game 3
board=($(read_board dealt)) || fail "could not read the dealt board"
dealt=$(compose_board dealt "${board[@]}")
read -r x y w h <<<"$(window_geometry "$MAIN")"
# The menu bar at rest, with the pointer away from it: no item highlighted.
xdotool mousemove --sync 1 1
menu_bar_at_rest=$(grab menu-bar "$w" "$MENU_H" "$x" "$y")

popups() { program_windows | grep -vx "$MAIN" | wc -l; }
popup_open() { [ "$(popups)" -gt 0 ]; }
no_popup() { [ "$(popups)" = 0 ]; }
menu_bar_at_rest() { same_pixels "$(grab menu-bar-now "$w" "$MENU_H" "$x" "$y")" "$menu_bar_at_rest"; }
still_running() { kill -0 "$PICTILE_PID" 2>/dev/null; }

# open_menu_by mouse|alt
open_menu_by() {
    if [ "$1" = mouse ]; then
        # "&Game" is the menu bar's first item.
        xdotool mousemove --sync $((x + 15)) $((y + MENU_H / 2)) click 1
        E2E_LAST_CLICK=""
        xdotool mousemove --sync 1 1
    else
        press_keys "$MAIN" alt+g
    fi
    wait_until 5 popup_open || fail "round $round ($1): the Game menu did not open"
}

for way in mouse alt; do
    for ((round = 1; round <= ROUNDS; round++)); do
        open_menu_by "$way"
        xdotool key Escape
        wait_until 5 no_popup || fail "round $round ($way): the first Escape did not close the menu"
        still_running || fail "round $round ($way): the Escape that closed the menu ended the program"
        xdotool key Escape
        # Give a wrongly taken Escape time to end the program before looking.
        sleep 0.4
        still_running || fail "round $round ($way): the Escape that left the menu bar ended the program"
        wait_until 5 menu_bar_at_rest || fail "round $round ($way): the menu bar is still active after two Escapes"
        no_popup || fail "round $round ($way): a menu opened again"
    done
    say "$ROUNDS rounds of a $way-opened menu closed by Escape without ending the run"
done

view_shows "$dealt" || fail "the game's board changed while the menus were used"
no_window_titled Pictile || fail "a box came up while the menus were used"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after an Escape on the window itself"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
