#!/usr/bin/env bash
# Message boxes show their whole caption: the window manager draws the caption on a box as wide as on a
# wide window, not shortened ("Pi...le"), and the box leaves room beside it for a button. Under openbox
# (window icon and three buttons on the title bar) and metacity (a window menu and a close button). The
# boxes: the start question ("Pictile"), the end of a game ("Complete!") and "Unsupported File." ("Error").
# Screenshots of each box stay in the test's folder with E2E_KEEP set.
source "$(dirname "$0")/lib.sh" "$@"

# title_text_width ID: how wide the window manager draws the window's caption, in pixels: the title bar
# with the caption against the same bar with a blank for caption (openbox writes "Unnamed Window" for
# none), the width of what differs: in the window manager's own font and place, whatever they are.
title_text_width() {
    local id=$1 name x y w h left right top bottom with without
    name=$(window_name "$id")
    read -r x y w h <<<"$(window_geometry "$id")"
    read -r left right top bottom <<<"$(frame_extents "$id")"
    with=$(grab "title-$id-with" $((w + left + right)) "$top" $((x - left)) $((y - top)))
    xdotool set_window --name " " "$id"
    sleep 0.5
    without=$(grab "title-$id-without" $((w + left + right)) "$top" $((x - left)) $((y - top)))
    xdotool set_window --name "$name" "$id"
    sleep 0.5
    /usr/bin/convert "$with" "$without" -compose difference -composite -threshold 0 -trim -format '%w' info:
}

# box_caption ID CAPTION: measures the box (its caption as drawn, into SHOWN) and keeps a screenshot of it.
box_caption() {
    local id=$1 caption=$2 x y w h left right top bottom
    wait_until 5 window_settled "$id" || true
    read -r x y w h <<<"$(window_geometry "$id")"
    read -r left right top bottom <<<"$(frame_extents "$id")"
    BOX_SHOT=$(grab "box-${caption%!}" $((w + left + right)) $((h + top + bottom)) $((x - left)) $((y - top)))
    BOX_W="$((w + left + right)) x $((h + top + bottom))"
    BOX_OUTER_W=$((w + left + right)) BOX_TITLE_H=$top
    SHOWN=$(title_text_width "$id")
}

# caption_whole CAPTION: once the box has gone, the same caption on the main window's title bar, a good
# 300 px wide and active as the box was (a window manager writes an inactive title in other colours),
# against what the box showed.
caption_whole() {
    local caption=$1 name whole
    activate "$MAIN"
    name=$(window_name "$MAIN")
    xdotool set_window --name "$caption" "$MAIN"
    sleep 0.5
    whole=$(title_text_width "$MAIN")
    xdotool set_window --name "$name" "$MAIN"
    say "\"$caption\": box $BOX_W px outside, caption drawn $SHOWN px of its whole $whole px: $BOX_SHOT"
    [ "$whole" -gt 10 ] || fail "could not find the caption \"$caption\" on a wide title bar ($whole px)"
    # And room to spare beside it: at least a close button and the padding, each about as wide as the
    # title bar is high.
    [ "$BOX_OUTER_W" -ge $((whole + 2 * BOX_TITLE_H)) ] ||
        fail "the \"$caption\" box is $BOX_OUTER_W px wide, less than its caption's $whole px and $((2 * BOX_TITLE_H)) px for a button"
    [ "$SHOWN" = "$whole" ] || fail "the \"$caption\" box draws its caption $SHOWN px wide, not the whole $whole px ($BOX_SHOT)"
}

e2e_start_display
e2e_start_pictile
locate_view

# The start question.
click $((VIEW_X + 60)) $((VIEW_Y + 40))
box=$(wait_box Pictile 10) || fail "no start box after a press on the picture"
box_caption "$box" Pictile
answer_box "$box" Return
caption_whole Pictile
cut_pieces 3
wait_until 10 main_size_is $((PIECE_W * 3)) $((MENU_H + PIECE_H * 3 + E2E_STATUS_H)) ||
    fail "the window did not fit the 3 x 3 board"

# The end of the game.
board=($(read_board dealt)) || fail "could not read the dealt board"
solving_swaps "${board[@]}"
for s in "${SWAPS[@]}"; do
    read -r a b <<<"$s"
    click_cell $((a / 3)) $((a % 3))
    click_cell $((b / 3)) $((b % 3))
done
box=$(wait_box Complete! 10) || fail "no completion box"
box_caption "$box" Complete!
answer_box "$box" space
caption_whole Complete!

# A file the Open command refuses.
mkdir -p "$WORK/pictures"
/usr/bin/convert -size 40x30 xc:green png:"$WORK/pictures/renamed.jpg"
open_file "$WORK/pictures/renamed.jpg"
box=$(wait_box Error 15) || fail "no \"Error\" box for a PNG named .jpg"
box_caption "$box" Error
answer_box "$box" Return
caption_whole Error

escape_ends_program
e2e_pass
