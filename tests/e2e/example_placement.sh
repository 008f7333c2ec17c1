#!/usr/bin/env bash
# Where the example window lands, frame included, each time Game > Example shows it: its left edge on the
# first column right of the main window's frame, vertically centred on the screen. Shown the first time,
# again after Example hid it and the main window moved, after the main window changed its width with a
# newly opened picture, after its close box hid it, and after the window manager minimised it. Run under
# each window manager (E2E_WM).
source "$(dirname "$0")/lib.sh" "$@"

pictures=$WORK/pictures
mkdir -p "$pictures"
/usr/bin/convert "$E2E_BUILTIN" -crop 260x180+20+30 +repage -type TrueColor BMP3:"$pictures/narrow.bmp"

e2e_start_display
e2e_start_pictile

# example_placed ID: the example window's frame lies where the Example command puts it. Sets PLACING to
# what was seen, for the failure message.
example_placed() {
    local x y w h left right top bottom mx my mw mh ml mr mt mb want
    read -r x y w h <<<"$(window_geometry "$1")"
    read -r left right top bottom <<<"$(frame_extents "$1")"
    read -r mx my mw mh <<<"$(window_geometry "$MAIN")"
    read -r ml mr mt mb <<<"$(frame_extents "$MAIN")"
    want="$((mx - ml + mw + ml + mr)),$(((E2E_SCREEN_H - (h + top + bottom)) / 2))"
    PLACING="frame at $((x - left)),$((y - top)) (client ${w}x${h} at $x,$y, frame $left $right $top $bottom;"
    PLACING+=" main client ${mw}x${mh} at $mx,$my, frame $ml $mr $mt $mb); wanted at $want"
    [ "$((x - left)),$((y - top))" = "$want" ]
}

# show_and_check WHAT: Example shows the window; it settles where it belongs and stays there.
show_and_check() {
    choose_example
    example=$(wait_box Example 10) || fail "$1: Game > Example showed no example window"
    wait_until 5 window_visible "$example" || fail "$1: the example window is not shown"
    wait_until 5 geometry_steady "$example" || fail "$1: the example window keeps moving"
    wait_until 5 example_placed "$example" || fail "$1: $PLACING"
    # Placed, and not moved away again a moment later.
    sleep 0.5
    example_placed "$example" || fail "$1, half a second later: $PLACING"
    say "$1: $PLACING"
}

hide_by_example() {
    choose_example
    wait_until 5 e2e_window_gone "$example" || fail "Example did not hide the example window"
}

show_and_check "first showing"

# Hidden by Example, the main window moved by the player (here: by the window manager, as a drag would).
hide_by_example
read -r mx my _ _ <<<"$(window_geometry "$MAIN")"
read -r ml _ mt _ <<<"$(frame_extents "$MAIN")"
xdotool windowmove --sync "$MAIN" $((mx - ml - 150)) $((my - mt + 60)) >/dev/null 2>&1 || true
wait_until 5 geometry_steady "$MAIN" || fail "the main window keeps moving"
read -r nx ny _ _ <<<"$(window_geometry "$MAIN")"
[ "$nx,$ny" != "$mx,$my" ] || fail "the main window did not move"
show_and_check "after the main window moved"

# Hidden by Example, the main window narrowed and re-centred by a newly opened picture.
hide_by_example
open_file "$pictures/narrow.bmp"
wait_until 10 main_title_is "narrow.bmp - Pictile" || fail "the caption reads \"$(window_name "$MAIN")\""
wait_until 10 main_centred || fail "not centred after the open: $CENTRING"
show_and_check "after the main window changed its width"

# Hidden by its close box (the window manager's close, as Alt+F4 asks for it), the main window moved.
press_keys "$example" alt+F4
wait_until 5 e2e_window_gone "$example" || fail "Alt+F4 did not hide the example window"
read -r mx my _ _ <<<"$(window_geometry "$MAIN")"
read -r ml _ mt _ <<<"$(frame_extents "$MAIN")"
xdotool windowmove --sync "$MAIN" $((mx - ml + 100)) $((my - mt - 40)) >/dev/null 2>&1 || true
wait_until 5 geometry_steady "$MAIN" || fail "the main window keeps moving"
show_and_check "after the close box and a move"

# Minimised by the window manager, the main window moved: Example brings it back, placed afresh.
xdotool windowminimize --sync "$example"
wait_until 5 e2e_window_gone "$example" || fail "the window manager did not minimise the example window"
read -r mx my _ _ <<<"$(window_geometry "$MAIN")"
read -r ml _ mt _ <<<"$(frame_extents "$MAIN")"
xdotool windowmove --sync "$MAIN" $((mx - ml - 70)) $((my - mt + 30)) >/dev/null 2>&1 || true
wait_until 5 geometry_steady "$MAIN" || fail "the main window keeps moving"
show_and_check "after minimising and a move"

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
