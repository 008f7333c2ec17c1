#!/usr/bin/env bash
# While a menu is open the arrow keys move through the menus, not the board's cursor: the screen over the
# board stays as it was until the menus have let go of the keyboard, and then the next arrow moves the
# cursor. Escape still ends the run.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile
locate_view
start_game 3
xdotool mousemove --sync 1 1
board=($(read_board dealt)) || fail "could not read the dealt board"
dealt=$(compose_board dealt "${board[@]}")

popups() { program_windows | grep -vx "$MAIN" | wc -l; }
popup_open() { [ "$(popups)" -gt 0 ]; }
no_popup() { [ "$(popups)" = 0 ]; }
board_now() { grab "$1" $((PIECE_W * 3)) $((PIECE_H * 3)) "$VIEW_X" "$VIEW_Y"; }

# The cursor on the top-left cell.
press_keys "$MAIN" Down
wait_until 5 view_differs "$dealt" || fail "no cursor after the first arrow"
sleep 0.3
with_cursor=$(board_now with-cursor)

# Game menu open: Down three times reaches Sound (past Open... and Fit to Screen), Right opens its submenu.
press_keys "$MAIN" alt+g
wait_until 5 popup_open || fail "the Game menu did not open"
xdotool key Down Down Down Right
two_menus() { [ "$(popups)" = 2 ]; }
wait_until 5 two_menus || fail "the arrow keys did not move through the menu to the Sound submenu"
xdotool key Escape Escape
wait_until 5 no_popup || fail "two Escapes did not close the menus"
sleep 0.3
same_pixels "$(board_now after-menu)" "$with_cursor" || fail "arrow keys in an open menu moved the cursor"
# The menu bar still holds the keyboard: Left moves along it.
xdotool key Left
sleep 0.3
same_pixels "$(board_now menu-bar)" "$with_cursor" || fail "an arrow key on the active menu bar moved the cursor"
xdotool key Escape
sleep 0.4
kill -0 "$PICTILE_PID" 2>/dev/null || fail "the Escape that left the menu bar ended the program"

# The menus have let go: the next arrow moves the cursor.
press_keys "$MAIN" Right
moved() { ! same_pixels "$(board_now moved)" "$with_cursor"; }
wait_until 5 moved || fail "the arrow after the menus closed did not move the cursor"
no_window_titled Pictile || fail "a box came up while the menus were used"

escape_ends_program
e2e_pass
