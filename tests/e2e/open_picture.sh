#!/usr/bin/env bash
# Game > Open... through the real file dialog, reached and filled in with the keyboard: a good picture
# becomes the puzzle (the window fits it, is centred and names the file); bad ones are refused with the
# "Unsupported File." box and change nothing, and the game plays on.
source "$(dirname "$0")/lib.sh" "$@"

pictures=$WORK/pictures
mkdir -p "$pictures"
make_photo "$pictures/photo.jpg"
/usr/bin/convert -seed 7 -size 320x240 plasma:fractal -quality 90 "$pictures/noisy.jpg"
: >"$pictures/empty.jpg"
# The entropy-coded data ends early: libjpeg's premature-end warning makes the picture invalid.
head -c $(($(stat -c %s "$pictures/noisy.jpg") / 2)) "$pictures/noisy.jpg" >"$pictures/truncated.jpg"
# A PNG that calls itself a JPEG: the kind goes by the name, and the JPEG reader refuses it.
/usr/bin/convert -size 40x30 xc:green png:"$pictures/renamed.jpg"
# A valid JPEG whose frame header claims 65500 x 65500: refused before any pixel memory is taken.
cp "$pictures/photo.jpg" "$pictures/huge.jpg"
sof=$(LC_ALL=C grep -obUaP '\xff\xc0' "$pictures/huge.jpg" | head -n1 | cut -d: -f1)
[ -n "$sof" ] || fail "no baseline frame header in the generated JPEG"
printf '\xff\xdc\xff\xdc' | dd of="$pictures/huge.jpg" bs=1 seek=$((sof + 5)) conv=notrunc status=none
# The same claim in a bitmap's header: 24 bits, 65500 x 65500, and 16 bytes of pixels.
{
    printf 'BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'        # file header: size 70, pixels at 54
    printf '\x28\x00\x00\x00\xdc\xff\x00\x00\xdc\xff\x00\x00\x01\x00\x18\x00' # 40-byte header, 65500 x 65500
    printf '\x00\x00\x00\x00\x10\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    head -c 16 /dev/zero
} >"$pictures/huge.bmp"

e2e_start_display
e2e_start_pictile
locate_view
main_centred && centred_at_start="centred at start-up" || centred_at_start="NOT centred at start-up either: $CENTRING"

# --- A good picture.
open_file "$pictures/photo.jpg"
shows_photo "$pictures/photo.jpg" "opening photo.jpg" "$centred_at_start"
view=$PHOTO_VIEW
geometry_after_open=$(window_geometry "$MAIN")

# --- Bad pictures: each one gets the box and changes nothing.
for bad in empty.jpg truncated.jpg renamed.jpg huge.jpg huge.bmp; do
    open_file "$pictures/$bad"
    box=$(wait_box Error 15) || fail "no \"Error\" box for $bad"
    answer_box "$box" Return
    [ "$(window_name "$MAIN")" = "photo.jpg - Pictile" ] || fail "the title changed to \"$(window_name "$MAIN")\" after $bad"
    [ "$(window_geometry "$MAIN")" = "$geometry_after_open" ] ||
        fail "the window moved or changed size after $bad: $(window_geometry "$MAIN")"
    same_pixels "$(grab view-after-$bad 300 200 "$VIEW_X" "$VIEW_Y")" "$view" || fail "the view changed after $bad"
    no_window_titled Pictile || fail "an error report besides the box for $bad"
    say "$bad refused"
done

# --- And the game plays on, on the opened picture: 3 x 3 pieces of 100 x 66, dealt.
start_game 3 "$WORK/photo.ppm" 300 200
dealt=($(read_board photo-dealt 1)) || fail "the board is not made of the photo's pieces (distances in $WORK/photo-dealt-distances.txt)"
say "dealt the photo: ${dealt[*]}"
[ "${dealt[*]}" != "0 1 2 3 4 5 6 7 8" ] || fail "the photo was not dealt (or was dealt home, one in 362880)"

# --- ':' and '\' are ordinary characters of a file's name: the caption names the whole file.
for name in '12:30 beach.jpg' 'old\photo.jpg'; do
    cp "$pictures/photo.jpg" "$pictures/$name"
    open_file "$pictures/$name"
    wait_until 10 main_title_is "$name - Pictile" || fail "the title reads \"$(window_name "$MAIN")\" after opening $name"
done

press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
