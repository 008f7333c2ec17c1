#!/usr/bin/env bash
# Game > Fit to Screen on a real desktop: turned on through the menu, it makes a 24-megapixel photo open
# shrunk so that the whole window, the window manager's frame included, lies on the screen, at the largest
# size that does, its proportions kept. The example window shows the same shrunk picture, and a 3 x 3 game
# on it plays to its end. The option is kept, and the next run fits a photo named on its command line as
# well. The fourth argument is picture-probe, which gives the reference pixels.
source "$(dirname "$0")/lib.sh" "$@"
PROBE=$(realpath "${4:?path of the built picture-probe}")

pictures=$WORK/pictures
mkdir -p "$pictures"
# 6000 x 4000, colour changing down and across so that no two pieces look alike.
/usr/bin/convert -size 600x400 gradient:red-blue '(' -size 400x600 gradient:white-gray20 -rotate 90 ')' \
    -compose multiply -composite -resize 6000x4000! -quality 90 "$pictures/photo.jpg"

e2e_start_display
e2e_start_pictile
locate_view

press_keys "$MAIN" alt+g
sleep 0.3
xdotool key f
sleep 0.3
# Turning it on changes nothing on the screen.
same_pixels "$(grab view-builtin 400 300 "$VIEW_X" "$VIEW_Y")" "$(builtin_picture)" ||
    fail "turning Fit to Screen on changed the view"

# fitted_window_placed HOW: once photo.jpg has opened (HOW says how), the main window is settled, centred
# and, frame included, wholly on the screen; its place and frame are left in x y w h and left right top
# bottom.
fitted_window_placed() {
    wait_until 20 main_title_is "photo.jpg - Pictile" || fail "the title reads \"$(window_name "$MAIN")\" $1"
    wait_until 5 window_settled "$MAIN" || fail "the main window keeps changing"
    wait_until 5 main_centred || fail "not centred $1: $CENTRING"
    read -r x y w h <<<"$(window_geometry "$MAIN")"
    read -r left right top bottom <<<"$(frame_extents "$MAIN")"
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] && [ $((x + w + right)) -le "$E2E_SCREEN_W" ] &&
        [ $((y + h + bottom)) -le "$E2E_SCREEN_H" ] || fail "$1, the window is not wholly on the screen: $CENTRING"
}

open_file "$pictures/photo.jpg"
fitted_window_placed "after opening photo.jpg"
view_w=$w view_h=$((h - MENU_H - E2E_STATUS_H))
say "window ${w}x${h} at $x,$y, frame $left $right $top $bottom; picture ${view_w}x${view_h}"
# The largest that fits: the bound is what the screen leaves of the window, and one side meets it.
bound_w=$((E2E_SCREEN_W - left - right)) bound_h=$((E2E_SCREEN_H - top - bottom - MENU_H - E2E_STATUS_H))
[ "$view_w" = "$bound_w" ] || [ "$view_h" = "$bound_h" ] ||
    fail "the picture ${view_w}x${view_h} meets neither side of the room for it, ${bound_w}x${bound_h}"
# The proportions of the photo, 3 : 2, to within a pixel.
[ $(((view_w * 2 - view_h * 3) ** 2)) -le 9 ] || fail "the picture ${view_w}x${view_h} is not 3 : 2"
# Exactly what the loader makes of the photo for that room.
fitted=$("$PROBE" --fit "${bound_w}x${bound_h}" "$pictures/photo.jpg" "$WORK/fitted.ppm")
[ "$fitted" = "ok ${view_w}x${view_h}" ] || fail "picture-probe --fit ${bound_w}x${bound_h} says \"$fitted\""
VIEW_X=$x VIEW_Y=$((y + MENU_H))
same_pixels "$(grab view-fitted "$view_w" "$view_h" "$VIEW_X" "$VIEW_Y")" "$WORK/fitted.ppm" ||
    fail "the view does not show the fitted picture"

# The example window shows the fitted picture too.
choose_example
example=$(wait_box Example 10) || fail "Game > Example showed no example window"
wait_until 5 window_settled "$example" || fail "the example window keeps changing"
read -r ex ey ew eh <<<"$(window_geometry "$example")"
[ "$ew $eh" = "$view_w $view_h" ] || fail "the example window is ${ew}x${eh}, the picture ${view_w}x${view_h}"
# It may lie partly off the screen (it goes beside the main window): compare what is on it.
on_w=$((E2E_SCREEN_W - ex < ew ? E2E_SCREEN_W - ex : ew))
[ "$on_w" -gt 0 ] || {
    # Wholly off the screen: bring it where it can be seen.
    xdotool windowmove --sync "$example" 0 0
    sleep 0.3
    read -r ex ey ew eh <<<"$(window_geometry "$example")"
    on_w=$ew
}
on_h=$((E2E_SCREEN_H - ey < eh ? E2E_SCREEN_H - ey : eh))
/usr/bin/convert "$WORK/fitted.ppm" -crop "${on_w}x${on_h}+0+0" +repage "$WORK/fitted-on-screen.ppm"
activate "$example"
wait_until 5 same_pixels "$(grab example "$on_w" "$on_h" "$ex" "$ey")" "$WORK/fitted-on-screen.ppm" ||
    fail "the example window does not show the fitted picture"
choose_example
wait_until 5 e2e_window_gone "$example" || fail "Example did not hide the example window"

# A 3 x 3 game on the fitted picture, to its end.
start_game 3 "$WORK/fitted.ppm" "$view_w" "$view_h"
board=($(read_board dealt)) || fail "the board is not made of the fitted picture's pieces"
say "dealt: ${board[*]}"
solve_by_clicks "${board[@]}"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
settings_are "[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\nFitToScreen=1\r\n"

# The next run starts with the option on, and a photo named when it starts is fitted too: the window it
# opens in fits the screen, frame and all.
e2e_start_pictile "$pictures/photo.jpg"
fitted_window_placed "with photo.jpg named at start"
[ "$w" = "$view_w" ] && [ "$h" = "$((view_h + MENU_H + E2E_STATUS_H))" ] ||
    fail "named at start, the window is ${w}x${h}; opened from the menu it was ${view_w}x$((view_h + MENU_H + E2E_STATUS_H))"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
e2e_pass
