#!/usr/bin/env bash
# The window on a desktop that scales its programs (Xft.dpi, in E2E_DPI; 192 unless given): it keeps its
# size on the screen by a whole factor (192 dpi doubles it, 144 dpi is rounded down and leaves it as at
# 96), every picture pixel is an even square of device pixels, and presses on the edge pixels of a piece
# pick that piece.
source "$(dirname "$0")/lib.sh" "$@"

dpi=${E2E_DPI:-192}
# Whole factors only: 1.5 rounds down, anything from 1.75 up.
case $dpi in
96 | 144) f=1 ;;
168 | 192) f=2 ;;
*) fail "no expected factor for $dpi dpi" ;;
esac

e2e_start_display
echo "Xft.dpi: $dpi" | xrdb -merge
xrdb -query | grep -q "Xft.dpi:[[:space:]]*$dpi\$" || fail "the X server does not hold Xft.dpi $dpi"
e2e_start_pictile

# The built-in picture as the screen must show it at this factor: each pixel a sharp f x f square.
scaled=$WORK/builtin-x$f.ppm
/usr/bin/convert "$(builtin_picture)" -sample "$((100 * f))%" "$scaled"

read -r x y w h <<<"$(window_geometry "$MAIN")"
shot=$(grab window "$w" "$h" "$x" "$y")
found=$(/usr/bin/compare -metric AE -subimage-search "$shot" "$scaled" null: 2>&1 || true)
read -r distance _ at <<<"${found/@/ @ }"
[ "${distance%%.*}" = 0 ] || fail "the built-in picture, scaled by $f, is not in the window (best match: $found; $shot)"
[ "${at%%,*}" = 0 ] || fail "the picture starts ${at%%,*} px right of the window's left edge"
MENU_H=${at##*,} VIEW_X=$x VIEW_Y=$((y + ${at##*,}))
say "${dpi} dpi: window ${w}x${h}, menu bar $MENU_H px, factor $f"
[ "$w" = $((400 * f)) ] || fail "window width $w at $dpi dpi, expected $((400 * f))"
[ $((h - MENU_H)) = $((319 * f)) ] || fail "client height $((h - MENU_H)) at $dpi dpi, expected $((319 * f))"
if [ "$dpi" = 192 ]; then
    # Menu bar, view and status bar: twice the 400 x 338 of 96 dpi.
    [ "${w}x${h}" = 800x676 ] || fail "the window is ${w}x${h} device pixels at 192 dpi, expected 800x676"
fi
# Below the picture, the status bar's height.
status=$(grab status "$((400 * f))" "$((19 * f))" "$VIEW_X" "$((VIEW_Y + 300 * f))")
[ -s "$status" ] || fail "no status bar below the picture"

# A game: the window follows the board at the same factor.
click $((VIEW_X + 60)) $((VIEW_Y + 40))
box=$(wait_box Pictile 10) || fail "no start box after a press on the picture"
answer_box "$box" Return
cut_pieces 3 "$scaled" $((400 * f)) $((300 * f))
wait_until 10 main_size_is $((399 * f)) $((MENU_H + 319 * f)) ||
    fail "the window did not fit the 3 x 3 board at factor $f: $(window_geometry "$MAIN")"
board=($(read_board dealt)) || fail "could not read the dealt board at factor $f (distances in $WORK/dealt-distances.txt)"
say "dealt board: ${board[*]}"

# The first pick on the last device pixel of cell (0, 0), the second on the first device pixel of cell
# (1, 1): diagonal neighbours on the screen, a press apart on either side of the boundary.
click_cell 0 0 $((PIECE_W - 1)) $((PIECE_H - 1))
sleep 0.3
click_cell 1 1 0 0
t=${board[0]}
board[0]=${board[4]}
board[4]=$t
expected=$(compose_board swapped "${board[@]}")
wait_until 5 view_shows "$expected" ||
    fail "the swap of cells (0, 0) and (1, 1) did not give the board ${board[*]} ($expected)"
if [ "${board[*]}" = "0 1 2 3 4 5 6 7 8" ]; then
    box=$(wait_box Complete! 10) || fail "no completion box after the swap that solved the board"
    answer_box "$box" Return
else
    no_window_titled Complete! || fail "a completion box after a swap that left the board unsolved"
fi

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
e2e_pass
