#!/usr/bin/env bash
# click_storm.sh [BUILD_DIR] [SEED]
#
# 300 clicks at scattered points of a 20 x 20 game on a 100-megapixel picture, sent through XTEST from one
# process, as fast as the X server takes them (xdotool's chained commands wait about 100 ms each and would
# hide the cost). Measures how long after the first click the program and the X server are idle again,
# and checks that the board then on the screen is the one those clicks made, pixel for pixel. Runs the
# real program on a private Xvfb (large enough for the whole picture) with openbox; needs xvfb, openbox,
# xdotool and the click_storm helper that the build makes when libxtst-dev is installed.
set -euo pipefail

BUILD=$(realpath "${1:-build}")
SEED=${2:-1}
CLICKS=${CLICKS:-300}
for tool in Xvfb openbox xdotool "$BUILD/bench/click_storm" "$BUILD/Pictile"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/click-storm.XXXXXX")
PIDS=()
cleanup() {
    local status=$? i
    [ "$status" = 0 ] || { echo "click_storm.sh failed (status $status); the program said:" >&2; cat "$WORK/pictile.log" >&2 || true; }
    for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
        kill "${PIDS[i]}" 2>/dev/null || true
        wait "${PIDS[i]}" 2>/dev/null || true
    done
    [ -n "${KEEP:-}" ] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT
trap 'echo "click_storm.sh: stopped at line $LINENO: $BASH_COMMAND" >&2' ERR

# until_true SECONDS COMMAND...: polls COMMAND until it succeeds.
until_true() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

mkdir -p "$WORK/app" "$WORK/home" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cp "$BUILD/Pictile" "$WORK/app/"
printf '[General]\r\nDifficulty=20\r\nSound=0\r\nVoice=0\r\n' >"$WORK/app/Pictile.ini"
"$BUILD/bench/click_storm" picture "$WORK/photo.bmp"

Xvfb -displayfd 3 -screen 0 10240x10240x24 -noreset -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
PIDS+=("$XVFB")
until_true 15 grep -qs '^[0-9]' "$WORK/display"
export DISPLAY=:$(head -n1 "$WORK/display")
# openbox as it comes takes every click on a window with a synchronous grab, to focus and raise it, and
# holds the pointer until it has answered; XTEST motion sent meanwhile is lost, so clicks from one process
# would land where the previous one did. The window is made active beforehand, so no click needs it.
cat >"$WORK/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc"><mouse></mouse></openbox_config>
XML
openbox --sm-disable --config-file "$WORK/rc.xml" >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
until_true 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
xset r off

(cd "$WORK/app" && exec env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
    LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb ./Pictile) >"$WORK/pictile.log" 2>&1 &
PICTILE=$!
PIDS+=("$PICTILE")
window() { xdotool search --onlyvisible --pid "$PICTILE" --name "^$1\$" 2>/dev/null | head -n1 || true; }
shown() { [ -n "$(window "$1")" ]; }
until_true 20 shown Pictile
MAIN=$(window Pictile)
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true; }

# Game > Open..., the path typed into the dialog.
activate "$MAIN"
xdotool key alt+g
sleep 0.3
xdotool key o
until_true 10 shown Open
activate "$(window Open)"
xdotool key ctrl+a
xdotool type --delay 15 -- "$WORK/photo.bmp"
xdotool key Return
titled() { [ "$(xdotool getwindowname "$MAIN")" = "$1" ]; }
until_true 60 titled "photo.bmp - Pictile"

# The window fits the picture and is centred again, and the window manager follows: wait until it holds
# still at the picture's width.
geometry() {
    xdotool getwindowgeometry --shell "$MAIN" | awk -F= '/^X=/ {x=$2} /^Y=/ {y=$2} /^WIDTH=/ {w=$2} END {print x, y, w}'
}
settled() {
    local a b
    a=$(geometry) && sleep 0.5 && b=$(geometry) && [ "$a" = "$b" ] && [ "$(echo "$a" | awk '{print $3}')" = 10000 ]
}
until_true 30 settled

# A press on the picture starts the game; its start box is answered with Return.
read -r x y _ <<<"$(geometry)"
xdotool mousemove --sync $((x + 5000)) $((y + 5000)) click 1
box() { xdotool search --onlyvisible --pid "$PICTILE" --name '^Pictile$' 2>/dev/null | grep -vx "$MAIN" | head -n1 || true; }
box_up() { [ -n "$(box)" ]; }
until_true 10 box_up
activate "$(box)"
xdotool key Return
until_true 10 eval '! box_up'

"$BUILD/bench/click_storm" run "$MAIN" "$PICTILE" "$XVFB" "$CLICKS" "$SEED"
