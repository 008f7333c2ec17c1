#!/usr/bin/env bash
# Makes docs/screenshot.png for the README: a 4 x 4 game on the built-in picture, a few pieces already
# home and framed by the assistance overlay (Correct). Run by hand after a build:
#     tests/e2e/make-screenshot.sh [BUILD_DIR]      (BUILD_DIR defaults to build/)
# It starts the program the way the end-to-end tests do, on a private X server, and leaves the player's
# own settings alone.
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:-$source_dir/build}
source "$(dirname "$0")/lib.sh" "$build_dir/Pictile" "$build_dir/Readmej.txt" "$source_dir"

readonly KAZU_SHOWN=4 SWAPS_SHOWN=5

e2e_start_display
e2e_start_pictile
locate_view

# menu KEY...: opens the Game menu from the keyboard and follows the items' underlined letters.
menu() {
    press_keys "$MAIN" alt+g
    local key
    for key in "$@"; do
        sleep 0.3
        xdotool key "$key"
    done
}

menu d "$KAZU_SHOWN" # Difficulty, " &4 x 4"
start_game "$KAZU_SHOWN"
board=($(read_board dealt)) || fail "could not read the dealt board"
say "dealt: ${board[*]}"

# The first few swaps of a solution, each of which sends one piece home.
made=0
while read -r a b && [ "$made" -lt "$SWAPS_SHOWN" ]; do
    click_cell $((a / KAZU)) $((a % KAZU))
    click_cell $((b / KAZU)) $((b % KAZU))
    t=${board[a]} board[a]=${board[b]} board[b]=$t
    made=$((made + 1))
done < <(solve_swaps "${board[@]}")
wait_until 5 view_shows "$(compose_board played "${board[@]}")" || fail "the swaps did not show"
no_window_titled Complete! || fail "the game ended early"

menu a c # Assistance, "&Correct"
wait_until 5 view_differs "$WORK/played.ppm" || fail "no assistance frames"
xdotool mousemove --sync 1 1
wait_until 5 window_settled "$MAIN" || fail "the window keeps changing"

read -r x y w h <<<"$(window_geometry "$MAIN")"
read -r left right top bottom <<<"$(frame_extents "$MAIN")"
mkdir -p "$source_dir/docs"
/usr/bin/import -silent -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
    +repage -strip "$source_dir/docs/screenshot.png"
say "wrote $source_dir/docs/screenshot.png ($((w + left + right)) x $((h + top + bottom)))"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program did not end after Escape"
e2e_pass
