#!/usr/bin/env bash
# "Pictile PICTURE", as a file manager's "Open With" starts it: a good picture opens at start-up as
# Game > Open would open it (the window fits it, is centred and names the file), whatever bytes its name
# is made of, named after "--" or by a file:// URI too; a refused file, a missing one and a URI of no local
# file get the boxes Open gives, over the window, and the built-in picture stays.
source "$(dirname "$0")/lib.sh" "$@"

pictures=$WORK/pictures
mkdir -p "$pictures"
/usr/bin/convert "$E2E_BUILTIN" -crop 300x200+50+50 +repage -type TrueColor BMP3:"$pictures/holiday photo.bmp"
# A JPEG that calls itself a bitmap: the kind goes by the name, and the bitmap reader refuses it.
/usr/bin/convert -size 64x48 gradient:red-blue jpg:"$pictures/renamed.bmp"

e2e_start_display

# --- A good picture, its name with a blank in it.
e2e_start_pictile "$pictures/holiday photo.bmp"
wait_until 10 main_title_is "holiday photo.bmp - Pictile" || fail "the caption reads \"$(window_name "$MAIN")\""
# The menu bar's height, from where the picture starts below the window's top.
read -r x y w h <<<"$(window_geometry "$MAIN")"
[ "$w" = 300 ] || fail "the window is $w wide for a 300-pixel picture"
MENU_H=$((h - 200 - E2E_STATUS_H))
[ "$MENU_H" -gt 10 ] && [ "$MENU_H" -lt 40 ] || fail "the window is $h high for a 200-pixel picture"
wait_until 5 main_centred || fail "not centred: $CENTRING"
shot=$(grab opened 300 200 "$x" $((y + MENU_H)))
same_pixels "$shot" "$(/usr/bin/convert "$pictures/holiday photo.bmp" "$WORK/expected.ppm" && echo "$WORK/expected.ppm")" ||
    fail "the view does not show the picture ($shot)"
no_window_titled Error || fail "a box came with a good picture"
no_window_titled Pictile || fail "a box came with a good picture"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"

# --- A name that is no UTF-8, as a file manager hands it on: the very file opens.
odd=$pictures/$'\xe9t\xe9 \xff.bmp'
cp "$pictures/holiday photo.bmp" "$odd"
e2e_start_pictile "$odd"
main_title_is Pictile && fail "the caption does not name the picture"
read -r x y w h <<<"$(window_geometry "$MAIN")"
[ "$w" = 300 ] || fail "the window is $w wide: the picture named by bytes that are no UTF-8 did not open"
no_window_titled Error || fail "a box came with a picture named by bytes that are no UTF-8"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"

# --- After "--", a name that starts with a dash, given relative to the working folder.
cp "$pictures/holiday photo.bmp" "$pictures/-x.bmp"
E2E_START_IN=$pictures e2e_start_pictile -- -x.bmp
wait_until 10 main_title_is "-x.bmp - Pictile" || fail "-- -x.bmp: the caption reads \"$(window_name "$MAIN")\""
no_window_titled Pictile || fail "a box came with -- and a good picture"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"

# The file:// URI of a path, as launchers pass one: every byte but the unreserved ones escaped.
file_uri() {
    local LC_ALL=C path=$2 uri="file://$1" i c
    for ((i = 0; i < ${#path}; i++)); do
        c=${path:i:1}
        case $c in [A-Za-z0-9/._~-]) uri+=$c ;; *) uri+=$(printf '%%%02X' "'$c") ;; esac
    done
    printf '%s' "$uri"
}

# --- The name that is no UTF-8, by its URI (%E9 and %FF are bytes, not characters), from localhost.
uri=$(file_uri localhost "$odd")
case $uri in *%E9t%E9%20%FF.bmp) ;; *) fail "the URI of the odd name is $uri" ;; esac
e2e_start_pictile "$uri"
main_title_is Pictile && fail "the caption does not name the picture opened by $uri"
read -r x y w h <<<"$(window_geometry "$MAIN")"
[ "$w" = 300 ] || fail "the window is $w wide: $uri did not open"
no_window_titled Error || fail "a box came with $uri"
no_window_titled Pictile || fail "a box came with $uri"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"

# check_refused FILE BOX_TITLE: the box comes over the main window, already shown; once it is answered
# the built-in picture plays.
check_refused() {
    local file=$1 title=$2 found box
    (cd "$APP" && e2e_exec ./Pictile "$file") >"$WORK/pictile.log" 2>&1 &
    PICTILE_PID=$!
    E2E_PIDS+=("$PICTILE_PID")
    wait_until 20 box_and_owner "$title" >/dev/null || fail "no \"$title\" box for $file"
    read -r box MAIN <<<"$(box_and_owner "$title")"
    window_visible "$MAIN" || fail "the box for $file came before the main window"
    # Centred as a refused Open leaves it, already while the box is up, and not moved by the answer.
    main_centred || fail "not centred under the box for $file: $CENTRING"
    local placed
    placed=$(window_geometry "$MAIN")
    main_title_is Pictile || fail "the caption reads \"$(window_name "$MAIN")\" under the box for $file"
    answer_box "$box" Return
    main_title_is Pictile || fail "the caption reads \"$(window_name "$MAIN")\" after refusing $file"
    wait_until 10 is_active "$MAIN" || activate "$MAIN"
    sleep 0.3
    [ "$(window_geometry "$MAIN")" = "$placed" ] ||
        fail "the window moved from $placed to $(window_geometry "$MAIN") when the box for $file closed"
    locate_view
    start_game 3
    press_keys "$MAIN" Escape
    wait_exit 10 || fail "the program still runs after Escape"
}
check_refused "$pictures/renamed.bmp" Error
check_refused "$pictures/missing.jpg" Pictile
# A URI that names no local file is a missing file, even where the path exists here.
check_refused "http://example.com/photo.jpg" Pictile
check_refused "$(file_uri otherhost "$pictures/holiday photo.bmp")" Pictile
e2e_pass
