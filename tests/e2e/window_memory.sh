#!/usr/bin/env bash
# A picture that decodes but whose window the program cannot map the memory to draw: under an address space
# limit that holds the picture but not the window's backing store as well, a large picture at 1:1 is refused
# with the "Out of memory." box (the general error report, captioned "Pictile") instead of leaving a blank
# window and a game dealt on it; the picture and the game before it stay as they were, and the program
# still ends with status 0. Both ways in: named at start-up, and Game > Open during a game; with room for
# the window as well, the same picture shows.
source "$(dirname "$0")/lib.sh" "$@"

pictures=$WORK/pictures
mkdir -p "$pictures"
make_photo "$pictures/photo.jpg"
# 100 megapixels of one grey: 400 MB of pixels, and as much again for the window that shows them.
readonly LARGE_W=10000 LARGE_H=10000
# ImageMagick's resource policy refuses a picture this large: libjpeg's own encoder makes it from a stream.
command -v cjpeg >/dev/null || { echo "SKIP: this test needs cjpeg, from the Debian package libjpeg-turbo-progs"; exit 77; }
{
    printf 'P6\n%d %d\n255\n' "$LARGE_W" "$LARGE_H"
    head -c $((LARGE_W * LARGE_H * 3)) /dev/zero | tr '\0' '\200'
} | cjpeg -quality 90 >"$pictures/large.jpg"

e2e_start_display

# What Qt says when it cannot map or allocate the window's backing store, and paints nothing.
no_blank_window() {
    ! grep -qE 'failed to mmap segment|Paint device returned engine == 0' "$WORK/pictile.log" ||
        fail "Qt could not draw the window ($1)"
}

# address_space_kb: the address space the program takes now.
address_space_kb() { awk '/^VmSize:/ {print $2}' "/proc/$PICTILE_PID/status"; }

# limit_address_space USED_KB: the limit that holds the large picture and three quarters of it again above
# USED_KB: the picture decodes, the window's backing store (as large as the picture) cannot be had as well.
# The program's address space still moves a little after it is measured (threads come and go with their
# stacks and heaps): most of the room is on the side of the decoding, which must succeed.
limit_address_space() {
    # A sanitizer build reserves terabytes of shadow memory: no limit of this size can apply to it.
    [ "$1" -lt $((8 * 1024 * 1024)) ] || { echo "SKIP: a sanitizer build's address space cannot be limited"; exit 77; }
    local picture_kb=$((LARGE_W * LARGE_H * 4 / 1024))
    LIMIT=$(((${1} + picture_kb * 7 / 4) * 1024))
    say "the program takes $1 kB of address space; limit $((LIMIT / 1024)) kB for a picture of $picture_kb kB"
}

# --- The address space of the program as it starts.
e2e_start_pictile
used=$(address_space_kb)
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"
limit_address_space "$used"

# --- Named at start-up: the box over the window as it came up, the built-in picture kept and played.
(cd "$APP" && E2E_RUN_AS=(prlimit --as="$LIMIT:" --) && e2e_exec "$APP/Pictile" "$pictures/large.jpg") >"$WORK/pictile.log" 2>&1 &
PICTILE_PID=$!
E2E_PIDS+=("$PICTILE_PID")
wait_until 30 box_and_owner Pictile >/dev/null || {
    no_blank_window "the large picture named at start-up"
    fail "no \"Pictile\" box for the large picture named at start-up; the main window reads \"$(window_name "$(program_windows | head -n1)")\", $(window_geometry "$(program_windows | head -n1)")"
}
read -r box MAIN <<<"$(box_and_owner Pictile)"
main_title_is Pictile || fail "the caption reads \"$(window_name "$MAIN")\" under the box"
answer_box "$box" Return
wait_until 10 is_active "$MAIN" || activate "$MAIN"
locate_view
main_size_is 400 $((MENU_H + 300 + E2E_STATUS_H)) || fail "the window is $(window_geometry "$MAIN") after the refusal"
start_game 3
no_blank_window "the large picture named at start-up"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"

# open_large HOOK: Game > Open... for the large picture, HOOK run while the dialog is up. The dialog goes from
# the screen only once the program is back from opening the picture, and 400 MB take a while on a busy machine.
open_large() {
    local dialog
    press_keys "$MAIN" alt+g
    sleep 0.3
    xdotool key o
    dialog=$(wait_box Open 10) || fail "Game > Open... showed no file dialog"
    wait_until 5 window_settled "$dialog" || true
    "$1"
    activate "$dialog"
    xdotool key ctrl+a
    type_text "$dialog" "$pictures/large.jpg"
    xdotool key Return
    wait_until 60 e2e_window_gone "$dialog" || fail "the file dialog did not take the large picture"
}

# --- Game > Open during a game on the photo: the box, then the photo, the board as dealt and the game on.
# The limit is set with the file dialog up for the large picture: the program's address space is then what
# it will be when the picture comes, the dialog's own included.
e2e_start_pictile
locate_view
open_file "$pictures/photo.jpg"
shows_photo "$pictures/photo.jpg" "opening photo.jpg"
start_game 3 "$WORK/photo.ppm" 300 200
dealt=($(read_board dealt 1)) || fail "the board is not made of the photo's pieces"
placed=$(window_geometry "$MAIN")
set_limit() {
    # The dialog lists the folder from a thread of its own, started once it is up.
    sleep 1
    limit_address_space "$(address_space_kb)"
    prlimit --pid "$PICTILE_PID" --as="$LIMIT:"
}
open_large set_limit
box=$(wait_box Pictile 30) || {
    no_blank_window "the large picture opened during a game"
    fail "no \"Pictile\" box for the large picture; the window reads \"$(window_name "$MAIN")\", $(window_geometry "$MAIN")"
}
answer_box "$box" Return
main_title_is "photo.jpg - Pictile" || fail "the caption reads \"$(window_name "$MAIN")\" after the refusal"
[ "$(window_geometry "$MAIN")" = "$placed" ] || fail "the window went from $placed to $(window_geometry "$MAIN")"
kept=($(read_board kept 1)) || fail "the board after the refusal is not made of the photo's pieces"
[ "${kept[*]}" = "${dealt[*]}" ] || fail "the board went from ${dealt[*]} to ${kept[*]}"
solve_by_clicks "${dealt[@]}"
no_blank_window "the large picture opened during a game"

# --- With room for the window too, the same picture shows: grey where the window meets the screen.
prlimit --pid "$PICTILE_PID" --as=unlimited:
open_large true
wait_until 30 main_title_is "large.jpg - Pictile" || fail "with room, the large picture did not open: \"$(window_name "$MAIN")\""
no_window_titled Pictile || fail "a box came with room for the large picture"
wait_until 10 main_size_is "$LARGE_W" $((MENU_H + LARGE_H + E2E_STATUS_H)) || fail "the window is $(window_geometry "$MAIN")"
/usr/bin/convert -size 200x200 xc:'#808080' "$WORK/grey.ppm"
centre_is_grey() { same_pixels "$(grab centre 200 200 $((E2E_SCREEN_W / 2 - 100)) $((E2E_SCREEN_H / 2 - 100)))" "$WORK/grey.ppm"; }
wait_until 10 centre_is_grey || fail "the large picture does not show in the middle of the screen ($WORK/centre.ppm)"
no_blank_window "the large picture opened with room for its window"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
