#!/usr/bin/env bash
# A portrait photo as a phone stores it: the pixels on their side (landscape) and an EXIF Orientation tag
# of 6 saying "turn a quarter clockwise". Opened, it is upright everywhere: the window fits the portrait,
# the view and the example window show it upright, and the game deals its pieces.
source "$(dirname "$0")/lib.sh" "$@"

pictures=$WORK/pictures
mkdir -p "$pictures"
# The upright picture, 200 x 300, different in every corner; the camera's pixels are it turned a quarter
# anticlockwise (ImageMagick's -rotate turns clockwise).
/usr/bin/convert -size 200x300 gradient:yellow-navy '(' -size 300x200 gradient:white-gray30 -rotate 90 ')' \
    -compose multiply -composite -fill red -draw 'rectangle 0,0 39,39' "$WORK/upright.ppm"
/usr/bin/convert "$WORK/upright.ppm" -rotate -90 -quality 95 "$WORK/stored.jpg"
# The EXIF segment, big-endian, with one entry: Orientation (0x0112), SHORT, 1 value, 6. It goes right
# after the start-of-image marker, where cameras put it.
{
    head -c 2 "$WORK/stored.jpg"
    printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
    printf '\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
    tail -c +3 "$WORK/stored.jpg"
} >"$pictures/portrait.jpg"
# What the view must show: the camera's pixels as libjpeg decodes them, turned upright without loss.
/usr/bin/convert "$WORK/stored.jpg" -rotate 90 "$WORK/expected.ppm"

e2e_start_display
e2e_start_pictile
locate_view

open_file "$pictures/portrait.jpg"
wait_until 10 main_title_is "portrait.jpg - Pictile" ||
    fail "the title reads \"$(window_name "$MAIN")\" after opening portrait.jpg"
wait_until 5 main_size_is 200 $((MENU_H + 300 + E2E_STATUS_H)) ||
    fail "the window is $(window_geometry "$MAIN" | awk '{print $3 "x" $4}') after opening a portrait photo, expected 200x$((MENU_H + 319))"
wait_until 5 main_centred || fail "not centred after Open: $CENTRING"
read -r x y w h <<<"$(window_geometry "$MAIN")"
VIEW_X=$x VIEW_Y=$((y + MENU_H))
view=$(grab view-portrait 200 300 "$VIEW_X" "$VIEW_Y")
off=$(/usr/bin/compare -metric AE -fuzz 1% "$view" "$WORK/expected.ppm" null: 2>&1 || true)
[ "$off" = 0 ] || fail "$off pixels of the view differ from the upright photo ($view)"

# The example window: the whole picture, upright, at its size.
choose_example
example=$(wait_box Example 10) || fail "Game > Example showed no example window"
wait_until 5 window_settled "$example" || fail "the example window keeps changing"
read -r ex ey ew eh <<<"$(window_geometry "$example")"
[ "${ew}x${eh}" = 200x300 ] || fail "the example window is ${ew}x${eh}, expected the upright 200x300"
shown=$(grab example 200 300 "$ex" "$ey")
off=$(/usr/bin/compare -metric AE -fuzz 1% "$shown" "$WORK/expected.ppm" null: 2>&1 || true)
[ "$off" = 0 ] || fail "$off pixels of the example window differ from the upright photo ($shown)"

# A game on the upright picture: 3 x 3 pieces of 66 x 100.
start_game 3 "$WORK/expected.ppm" 200 300
dealt=($(read_board portrait-dealt 1)) || fail "the board is not made of the upright photo's pieces (distances in $WORK/portrait-dealt-distances.txt)"
say "dealt the portrait: ${dealt[*]}"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
e2e_pass
