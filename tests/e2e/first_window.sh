#!/usr/bin/env bash
# The first window of a first run: its size, its place on the screen, the built-in picture in it; then
# Escape ends the run and leaves the default settings beside the program.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
e2e_start_pictile

read -r x y w h <<<"$(window_geometry "$MAIN")"
read -r left right top bottom <<<"$(frame_extents "$MAIN")"
say "window ${w}x${h} at $x,$y; frame left $left right $right top $top bottom $bottom"

# The client area is what lies below the menu bar. The menu bar is no X window of its own, so its height
# is found from the picture: the view sits at the client area's top-left corner, so the picture's first row
# is the first row below the menu bar.
locate_view
say "menu bar ${MENU_H} px; view at $VIEW_X,$VIEW_Y"
[ "$MENU_H" -gt 0 ] || fail "no menu bar above the picture"
[ "$w" = 400 ] || fail "client width $w, expected 400"
[ $((h - MENU_H)) = 319 ] || fail "client height $((h - MENU_H)) (window $h less menu bar $MENU_H), expected 319"

# Centred by its outer size, frame included.
main_centred || fail "not centred: $CENTRING"

# The whole picture, exactly: the 24-bit screen shows the 16-bit picture widened without loss. The
# reference is ImageMagick's decoding; make sure it widens 5-bit channels by bit replication (v << 3 | v >> 2,
# so 31 becomes 255), as the program must.
/usr/bin/convert "$(builtin_picture)" -depth 8 rgb:- | od -An -v -tu1 | tr -s ' ' '\n' | sed '/^$/d' | sort -u >"$WORK/levels"
for v in $(seq 0 31); do echo $(((v << 3) | (v >> 2))); done | sort -u >"$WORK/replicated"
strange=$(comm -23 "$WORK/levels" "$WORK/replicated" | xargs)
[ -z "$strange" ] || fail "the reference decoding of builtin.bmp has levels no 5-bit channel widens to: $strange"
grep -qx 255 "$WORK/levels" || fail "the reference decoding of builtin.bmp never reaches 255"
view=$(grab view-start 400 300 "$VIEW_X" "$VIEW_Y")
differing=$(pixels_differing "$view" "$(builtin_picture)")
[ "$differing" = 0 ] || fail "$differing pixels of the view differ from resources/builtin.bmp ($view)"

# Nothing is written before the run ends.
[ ! -e "$APP/Pictile.ini" ] || fail "Pictile.ini exists while the program runs"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"

printf '[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\n' >"$WORK/expected.ini"
[ -f "$APP/Pictile.ini" ] || fail "no Pictile.ini beside the program after Escape"
cmp "$APP/Pictile.ini" "$WORK/expected.ini" || {
    od -c "$APP/Pictile.ini"
    fail "Pictile.ini does not hold the default settings"
}
# The settings file is written through a temporary file; none may be left behind.
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"

e2e_pass
