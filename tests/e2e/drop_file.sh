#!/usr/bin/env bash
# A picture dropped on the window with a real drag (XDND, from a small drag source of the tests' own, moved
# by the pointer as a hand moves it): it opens as the Open command opens it (the window fits it, centred,
# named in the caption), also in the middle of a game. While a box is up the window takes no drop; a web
# address is refused with the box a missing file gets; so are an address of 4 MiB and a picture inlined as
# a data: address of 2 MB, their boxes up within a second and gone at once; several files and text are
# not taken at all, and nothing changes. The source learns each outcome: a copy, never a move, or nothing.
# Usage: drop_file.sh PICTILE README SOURCE_DIR DRAG_SOURCE
drag_source_program=$(realpath "${4:?path of the built drag-source}")
source "$(dirname "$0")/lib.sh" "$@"

pictures=$WORK/pictures
mkdir -p "$pictures"
make_photo "$pictures/photo.jpg"
/usr/bin/convert -size 200x150 gradient:yellow-green -type TrueColor "BMP3:$pictures/second picture.bmp"
photo_uri="file://$pictures/photo.jpg"
second_uri="file://${pictures// /%20}/second%20picture.bmp"

SOURCES=0
# start_source ARGUMENT...: a drag source offering what the arguments name, at the screen's top left, away
# from the main window; sets SOURCE (its window) and SOURCE_OUT (the file its outcomes go to).
start_source() {
    SOURCES=$((SOURCES + 1))
    SOURCE_OUT=$WORK/source-$SOURCES.out
    : >"$SOURCE_OUT"
    (e2e_exec "$drag_source_program" "$@") >"$SOURCE_OUT" 2>"$WORK/source-$SOURCES.log" &
    local pid=$!
    E2E_PIDS+=("$pid")
    SOURCE=""
    wait_until 10 source_shown "$pid" || fail "the drag source did not show its window"
    xdotool windowmove --sync "$SOURCE" 20 20 >/dev/null 2>&1 || true
    wait_until 5 geometry_steady "$SOURCE" || true
}
source_shown() { SOURCE=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1) && [ -n "$SOURCE" ]; }

# drag_to X Y: presses on the source, moves in steps to X Y and lets go there; prints how the drag ended.
drag_to() {
    local sx sy sw sh i steps=12 x y before
    read -r sx sy sw sh <<<"$(window_geometry "$SOURCE")"
    before=$(wc -l <"$SOURCE_OUT")
    x=$((sx + sw / 2)) y=$((sy + sh / 2))
    xdotool mousemove --sync "$x" "$y" mousedown 1
    sleep 0.3
    for ((i = 1; i <= steps; i++)); do
        xdotool mousemove --sync $((x + ($1 - x) * i / steps)) $((y + ($2 - y) * i / steps))
        sleep 0.05
    done
    sleep 0.3
    xdotool mouseup 1
    E2E_LAST_CLICK=""
    wait_until 10 source_answered "$before" || fail "the drag source never learnt how its drag ended"
    tail -n1 "$SOURCE_OUT"
}
source_answered() { [ "$(wc -l <"$SOURCE_OUT")" -gt "$1" ]; }

# main_point [DX DY]: a point of the main window's view on the screen (its middle unless given).
main_point() {
    local x y w h
    read -r x y w h <<<"$(window_geometry "$MAIN")"
    echo $((x + ${1:-w / 2})) $((y + MENU_H + ${2:-(h - MENU_H) / 2}))
}

e2e_start_display
e2e_start_pictile
locate_view

# --- A picture: taken as a copy, opened, the window fitted to it and centred.
start_source "$photo_uri"
outcome=$(drag_to $(main_point))
[ "$outcome" = copy ] || fail "the drop of photo.jpg ended as \"$outcome\", not a copy"
shows_photo "$pictures/photo.jpg" "the drop"
no_window_titled Pictile || fail "a box came with the dropped picture"
say "photo.jpg dropped and opened"

# --- While the start box is up, a drop on the main window (beside the box) is not taken.
click $((VIEW_X + 60)) $((VIEW_Y + 40))
box=$(wait_box Pictile 10) || fail "no start box after a press on the picture"
start_source "$second_uri"
outcome=$(drag_to $((VIEW_X + 8)) $((VIEW_Y + 8)))
[ "$outcome" = ignore ] || fail "a drop while the start box was up ended as \"$outcome\""
window_visible "$box" || fail "the start box went away at the drop"
main_title_is "photo.jpg - Pictile" || fail "the drop while a box was up opened: \"$(window_name "$MAIN")\""
answer_box "$box" Return
cut_pieces 3 "$WORK/photo.ppm" 300 200
wait_until 10 main_size_is 300 $((MENU_H + 3 * 66 + E2E_STATUS_H)) || fail "the game did not start on the photo"
dealt=($(read_board photo-dealt 1)) || fail "the board is not made of the photo's pieces"
say "refused while a box was up; dealt ${dealt[*]}"

# --- In the middle of a game, the same drop opens: the game ends, the window fits the new picture.
outcome=$(drag_to $(main_point))
[ "$outcome" = copy ] || fail "the drop of the bitmap ended as \"$outcome\""
wait_until 10 main_title_is "second picture.bmp - Pictile" || fail "the title reads \"$(window_name "$MAIN")\""
wait_until 5 main_size_is 200 $((MENU_H + 169)) || fail "the window did not fit the 200 x 150 bitmap"
wait_until 5 main_centred || fail "not centred after the second drop: $CENTRING"
geometry=$(window_geometry "$MAIN")
read -r x y w h <<<"$geometry"
VIEW_X=$x VIEW_Y=$((y + MENU_H))
/usr/bin/convert "$pictures/second picture.bmp" "$WORK/second.ppm"
same_pixels "$(grab view-second 200 150 "$VIEW_X" "$VIEW_Y")" "$WORK/second.ppm" || fail "the view is not the dropped bitmap"
view=$(grab view-before-refusals 200 150 "$VIEW_X" "$VIEW_Y")

# --- A web address: taken, then refused with the box a missing file gets.
start_source "https://example.com/photo.jpg"
outcome=$(drag_to $(main_point))
[ "$outcome" = copy ] || fail "the drop of a web address ended as \"$outcome\""
box=$(wait_box Pictile 10) || fail "no error box for a web address"
answer_box "$box" Return
[ "$(window_geometry "$MAIN")" = "$geometry" ] || fail "the window moved after the web address"
main_title_is "second picture.bmp - Pictile" || fail "the title changed after the web address"

# --- Addresses of megabytes: a box within a second, no wider than the screen, gone at once when answered.
{ printf 'http://example.com/'; head -c $((4 << 20)) /dev/zero | tr '\0' w; printf '.jpg\r\n'; } >"$WORK/long-web.list"
{ printf 'data:image/jpeg;base64,'; head -c 1500000 /dev/urandom | base64 -w0; printf '\r\n'; } >"$WORK/long-data.list"
for list in long-web long-data; do
    start_source --list-file "$WORK/$list.list"
    outcome=$(drag_to $(main_point))
    [ "$outcome" = copy ] || fail "the drop of $list ended as \"$outcome\""
    dropped=$(now_ms)
    box=$(wait_box Pictile 1) || fail "no error box within a second of the drop of $list"
    up=$(($(now_ms) - dropped))
    read -r _ _ bw _ <<<"$(window_geometry "$box")"
    [ "$bw" -le "$E2E_SCREEN_W" ] || fail "the box for $list is $bw pixels wide, past the screen's edge"
    press_keys "$box" Return
    wait_until 1 e2e_window_gone "$box" || fail "the box for $list stayed a second after Return"
    say "$list refused: its box up within $up ms of the drop, and gone at once"
    [ "$(window_geometry "$MAIN")" = "$geometry" ] || fail "the window moved after $list"
    main_title_is "second picture.bmp - Pictile" || fail "the title changed after $list"
done

# --- Two files, and text: not taken; nothing shows up, nothing changes.
start_source "$photo_uri" "$second_uri"
outcome=$(drag_to $(main_point))
[ "$outcome" = ignore ] || fail "the drop of two files ended as \"$outcome\""
start_source --text "$photo_uri"
outcome=$(drag_to $(main_point))
[ "$outcome" = ignore ] || fail "the drop of text ended as \"$outcome\""
sleep 1
no_window_titled Pictile || fail "a box after a drop that was not taken"
no_window_titled Error || fail "a box after a drop that was not taken"
[ "$(window_geometry "$MAIN")" = "$geometry" ] || fail "the window moved after the drops not taken"
main_title_is "second picture.bmp - Pictile" || fail "the title changed after the drops not taken"
same_pixels "$(grab view-after-refusals 200 150 "$VIEW_X" "$VIEW_Y")" "$view" || fail "the view changed"
say "a web address refused; two files and text not taken"

escape_ends_program
e2e_pass
