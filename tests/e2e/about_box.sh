#!/usr/bin/env bash
# The About box on a real desktop: centred on the screen by its outer size once the window manager has
# framed it; its link turns red at every press, a single click opens the page once, and so does a double
# click (its second press is no second click). The page goes to the desktop's opener, which here hands
# it to a stand-in browser that records it.
source "$(dirname "$0")/lib.sh" "$@"

opened=$WORK/opened
cat >"$WORK/browser" <<EOF
#!/bin/sh
echo "\$1" >>"$opened"
EOF
chmod +x "$WORK/browser"
: >"$opened"
E2E_ENV=(BROWSER="$WORK/browser")

e2e_start_display
e2e_start_pictile

press_keys "$MAIN" alt+h
sleep 0.3
xdotool key a
box=$(wait_box "About Pictile" 10) || fail "Help > About showed no About box"
wait_until 10 geometry_steady "$box" || fail "the About box keeps moving"
window_centred "$box" || fail "the About box is not centred: $CENTRING"
read -r bx by bw bh <<<"$(window_geometry "$box")"
[ "$bw $bh" = "354 210" ] || fail "the About box's client area is ${bw}x${bh}, expected 354x210"

# The link's line: the whole width of the box, rows 128 to 145 of its client area.
link_x=$((bx + 40)) link_y=$((by + 137))
# link_pixels COLOUR: how many pixels of the link's line are near COLOUR (the white ground aside).
link_pixels() {
    /usr/bin/import -silent -window root -crop "${bw}x18+${bx}+$((by + 128))" +repage "$WORK/link.ppm"
    /usr/bin/convert "$WORK/link.ppm" -fuzz 30% -fill black -opaque white -fill white -opaque "$1" \
        -fill black +opaque white -format '%[fx:int(mean*w*h+0.5)]' info:
}
link_is() { [ "$(link_pixels "$1")" -gt 50 ] && [ "$(link_pixels "$2")" = 0 ]; }
opened_count() { wc -l <"$opened"; }
opened_is() { [ "$(opened_count)" = "$1" ]; }

wait_until 5 link_is blue red || fail "the link is not blue at first ($(link_pixels blue) blue, $(link_pixels red) red pixels)"

# One click: red while held, blue again, the page opened once.
xdotool mousemove --sync "$link_x" "$link_y" mousedown 1
wait_until 5 link_is red blue || fail "a press did not turn the link red"
xdotool mouseup 1
wait_until 5 link_is blue red || fail "the link did not turn blue again after a click"
wait_until 10 opened_is 1 || fail "a click opened the page $(opened_count) times"

# A double click: the second press turns the link red too, and its release opens nothing more.
sleep "$E2E_DOUBLE_CLICK_GAP"
xdotool click 1 mousedown 1
wait_until 5 link_is red blue || fail "the second press of a double click did not turn the link red"
xdotool mouseup 1
wait_until 5 link_is blue red || fail "the link did not turn blue again after a double click"
wait_until 10 opened_is 2 || fail "no page opened for the double click ($(opened_count) in all)"
sleep 2
opened_is 2 || fail "a double click opened the page twice ($(opened_count) pages in all, after one single click)"
grep -qvx 'https://pictile.example.com/' "$opened" && fail "the link opened something else: $(sort -u "$opened" | xargs)"
window_visible "$box" || fail "the About box closed after the clicks"

answer_box "$box" Return
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs 10 s after Escape"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
e2e_pass
