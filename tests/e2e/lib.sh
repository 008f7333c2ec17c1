# Shared by the end-to-end tests and make-screenshot.sh. Each test gets a private X server, window manager,
# home directory and copy of the program, and reaches the program only the way a player does: the mouse,
# the keyboard and what the screen shows.
#
# Usage, from a test script:   source "$(dirname "$0")/lib.sh" PICTILE README SOURCE_DIR
# The test then calls e2e_start_display and e2e_start_pictile, and ends with e2e_pass. Its working
# directory (screenshots, pictures, the program's copy and output) is removed when it ends, whether it
# passes, fails or skips; E2E_KEEP=1 keeps it.

set -euo pipefail
shopt -s inherit_errexit

E2E_PICTILE=$(realpath "${1:?path of the built Pictile}")
E2E_README=$(realpath "${2:?path of the built Readmej.txt}")
E2E_SOURCE=$(realpath "${3:?path of the source tree}")
E2E_NAME=$(basename "$0" .sh)
E2E_BUILTIN=$E2E_SOURCE/resources/builtin.bmp

# The display's size is part of what the tests check (the window is centred on it).
readonly E2E_SCREEN_W=1280 E2E_SCREEN_H=1024
# The status bar's fixed height: the client area is the view plus this.
readonly E2E_STATUS_H=19
# Qt's double-click interval is 400 ms unless the desktop says otherwise; stay well clear of it.
readonly E2E_DOUBLE_CLICK_GAP=0.6

E2E_PIDS=()        # everything this test started, in start order
E2E_ENV=()         # more variables for the program's environment, NAME=VALUE
E2E_LAST_CLICK=""  # "x y milliseconds" of the last click, to keep single clicks single
PICTILE_PID=""
MAIN=""            # the main window's X id
VIEW_X="" VIEW_Y="" # the view's top-left corner on the screen
MENU_H=""          # the menu bar's height, found where the built-in picture starts

# Messages go to stderr: stdout of the helpers carries their results.
say() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }

# ---------------------------------------------------------------------------------------------------------
# Set-up and clean-up

# The window manager: E2E_WM, openbox unless set. Window managers differ in how they frame, place and
# restore windows, and the program must land where it means to under each.
E2E_WM=${E2E_WM:-openbox}
case $E2E_WM in
    openbox | metacity) ;;
    *) echo "E2E_WM=$E2E_WM: the tests know openbox and metacity" >&2; exit 2 ;;
esac

e2e_require_tools() {
    local missing=() tool package
    for tool in Xvfb:xvfb "$E2E_WM:$E2E_WM" xdotool:xdotool xwininfo:x11-utils xprop:x11-utils \
                xset:x11-xserver-utils /usr/bin/import:imagemagick /usr/bin/convert:imagemagick \
                /usr/bin/compare:imagemagick; do
        package=${tool#*:}
        tool=${tool%%:*}
        command -v "$tool" >/dev/null 2>&1 || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "SKIP: the end-to-end tests need these Debian packages: $(printf '%s\n' "${missing[@]}" | sort -u | xargs)"
        exit 77
    fi
}

e2e_require_tools

# The work directory is in /tmp whatever TMPDIR says: under a long path (a test's own temporary folder deep
# in a build tree) fontconfig leaks memory that the sanitizer pass reports as the program's, and a program
# run as another user (nobody) must be able to reach its copy. The test runner removes it as well, should the
# test be killed before its clean-up (tests/support/isolated.sh).
WORK=$(mktemp -d "/tmp/pictile-$E2E_NAME.XXXXXX")
[ -n "${PICTILE_TEST_WORK:-}" ] && printf '%s\n' "$WORK" >>"$PICTILE_TEST_WORK/outside"
APP=$WORK/app
mkdir -p "$APP" "$WORK/home" "$WORK/runtime" "$WORK/pieces"
chmod 700 "$WORK/runtime"
# The test's own tools (the window manager's helpers, ImageMagick, the accessibility bus) keep what they
# write in the work directory too, away from the caller's home; the program gets a home of its own below.
mkdir -p "$WORK/tools/home" "$WORK/tools/runtime"
chmod 700 "$WORK/tools/runtime"
export HOME=$WORK/tools/home XDG_CONFIG_HOME=$WORK/tools/home/.config XDG_CACHE_HOME=$WORK/tools/home/.cache \
       XDG_DATA_HOME=$WORK/tools/home/.local/share XDG_RUNTIME_DIR=$WORK/tools/runtime
cp "$E2E_PICTILE" "$APP/Pictile"
# The sound module goes where the program goes, as both install layouts put it beside the program.
E2E_SOUND_MODULE=$(dirname "$E2E_PICTILE")/pictile-sound.so
[ ! -f "$E2E_SOUND_MODULE" ] || cp "$E2E_SOUND_MODULE" "$APP/"
cp "$E2E_README" "$APP/Readmej.txt"
E2E_PASSED=0

e2e_cleanup() {
    local status=$? i pid
    trap - EXIT INT TERM
    if [ "$E2E_PASSED" != 1 ] && [ -n "${DISPLAY:-}" ]; then
        e2e_screenshot final >/dev/null 2>&1 && say "screen at the end: $WORK/shot-final.png" || true
    fi
    # Stop in reverse order: the program before the window manager before the X server.
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    # A skip (77) after the work directory was made is no failure.
    if [ "$E2E_PASSED" != 1 ] && [ "$status" != 77 ]; then
        [ -f "$WORK/pictile.log" ] && { say "program output:"; sed 's/^/    /' "$WORK/pictile.log"; }
        say "FAILED${E2E_KEEP:+; kept $WORK for inspection}"
        [ "$status" = 0 ] && status=1
    fi
    if [ -n "${E2E_KEEP:-}" ]; then
        say "kept $WORK (E2E_KEEP is set)"
    else
        # What a test made unwritable, or gave to another user, goes too.
        chmod -R u+rwX "$WORK" 2>/dev/null || true
        rm -rf "$WORK" || say "could not remove $WORK"
    fi
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM
# A helper that fails outside a check stops the test too; say where.
set -E
trap 'say "stopped by a failing command (status $?) at ${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND"' ERR

fail() {
    say "FAIL: $*"
    local shot
    if [ -n "${DISPLAY:-}" ] && shot=$(e2e_screenshot failure 2>/dev/null); then
        say "screenshot: $shot"
    fi
    exit 1
}

e2e_pass() {
    E2E_PASSED=1
    say "PASS"
}

now_ms() { date +%s%3N; }

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; fails when the deadline passes.
wait_until() {
    local seconds=$1
    shift
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# NAME=VALUE words a test adds to the program's environment, before it starts the program.
E2E_ENV=()

# The program sees only what we give it: a private home (the file dialog keeps its history there), no
# desktop session (which could pick a platform theme with a native file dialog), the X11 platform.
# It replaces the calling shell, so that the process id we hold is the program's own: call it in a
# subshell or in the background.
# A test may set E2E_PATH_FIRST (a folder searched before the system's, for stand-ins of desktop tools)
# and E2E_RUN_AS (a command and its options that run the rest as another user, e.g. setpriv ...).
E2E_PATH_FIRST=""
E2E_RUN_AS=()
# E2E_PLATFORM (default xcb) and E2E_CONFIG_HOME (default $WORK/home/.config) set QT_QPA_PLATFORM and
# XDG_CONFIG_HOME; set either to an empty string to leave that variable out. E2E_ENV adds variables.
e2e_exec() {
    local keep=()
    local name
    for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
        [ -n "${!name:-}" ] && keep+=("$name=${!name}")
    done
    local platform=${E2E_PLATFORM-xcb} config=${E2E_CONFIG_HOME-$WORK/home/.config}
    [ -n "$platform" ] && keep+=("QT_QPA_PLATFORM=$platform")
    [ -n "$config" ] && keep+=("XDG_CONFIG_HOME=$config")
    exec "${E2E_RUN_AS[@]}" env -i PATH="${E2E_PATH_FIRST:+$E2E_PATH_FIRST:}/usr/bin:/bin" \
        HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
        XDG_CACHE_HOME="$WORK/home/.cache" XDG_DATA_HOME="$WORK/home/.local/share" LANG=C.UTF-8 \
        DISPLAY="$DISPLAY" "${keep[@]}" "${E2E_ENV[@]}" "$@"
}

e2e_start_display() {
    local fd_file=$WORK/display
    # -displayfd lets the server take the first free display number and tell us once it accepts clients.
    Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN_W}x${E2E_SCREEN_H}x24" -noreset -nolisten tcp \
        3>"$fd_file" >"$WORK/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_until 15 grep -q '^[0-9]' "$fd_file" || { cat "$WORK/xvfb.log"; fail "Xvfb did not start"; }
    DISPLAY=:$(head -n1 "$fd_file")
    export DISPLAY
    say "display $DISPLAY"
    case $E2E_WM in
        openbox) e2e_exec openbox --sm-disable >"$WORK/wm.log" 2>&1 & ;;
        # Without compositing: Xvfb has no GL, and the frames are what the tests measure.
        metacity) e2e_exec metacity --sm-disable --no-composite >"$WORK/wm.log" 2>&1 & ;;
    esac
    E2E_PIDS+=($!)
    wait_until 15 e2e_wm_running || { cat "$WORK/wm.log"; fail "$E2E_WM did not start"; }
    say "window manager $E2E_WM"
    # A key held down by a lost release would otherwise repeat into the next message box.
    xset r off
    xset q | grep -q 'auto repeat:  off' || fail "keyboard auto-repeat is still on"
}

e2e_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# ---------------------------------------------------------------------------------------------------------
# Windows

# The program's visible windows, one X id a line.
program_windows() { xdotool search --onlyvisible --pid "$PICTILE_PID" 2>/dev/null || true; }

# other_windows ID...: the program's visible windows but those given, as "id(title)" words.
other_windows() {
    local w
    for w in $(program_windows); do
        case " $* " in *" $w "*) ;; *) printf '%s(%s) ' "$w" "$(window_name "$w")" ;; esac
    done
}

window_name() { xdotool getwindowname "$1" 2>/dev/null; }

window_visible() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# window_geometry ID: "x y width height" of the window's client area (the Qt window, menu bar included).
window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print x, y, w, h}'
}

# frame_extents ID: "left right top bottom" of the window manager's frame.
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\).*/\1 \2 \3 \4/p'
}

# A window of the program, other than the main window, whose title is exactly TITLE.
find_box() {
    local title=$1 w
    for w in $(program_windows); do
        [ "$w" = "$MAIN" ] && continue
        [ "$(window_name "$w")" = "$title" ] && { echo "$w"; return 0; }
    done
    return 1
}

# wait_box TITLE [SECONDS]: waits for a new window titled TITLE and prints its id.
wait_box() {
    local title=$1 seconds=${2:-10} deadline id
    deadline=$(($(now_ms) + seconds * 1000))
    until id=$(find_box "$title"); do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    echo "$id"
}

# The program's box titled $1 and the window it belongs to, as "BOX MAIN"; the box's caption may be the
# main window's own, so the box is told by whose it is.
box_and_owner() {
    local w owner
    for w in $(program_windows); do
        [ "$(window_name "$w")" = "$1" ] || continue
        owner=$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | grep -o '0x[0-9a-f]*') || continue
        echo "$w $((owner))"
        return 0
    done
    return 1
}

# Mapped is not yet painted: before a window's pixels are taken, wait until two looks at it agree.
window_settled() {
    local a b
    a=$(window_pixels "$1") && sleep 0.15 && b=$(window_pixels "$1") && [ -n "$a" ] && [ "$a" = "$b" ]
}

window_pixels() {
    local g
    g=$(window_geometry "$1") || return 1
    set -- $g
    /usr/bin/import -silent -window root -crop "${3}x${4}+${1}+${2}" +repage rgb:- 2>/dev/null | md5sum
}

no_window_titled() { ! find_box "$1" >/dev/null; }

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Keys go to the active window. xdotool's --window would send them with XSendEvent and can leave a key
# held on Xvfb, so activate instead and send them the ordinary way.
activate() {
    local id=$1
    xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    wait_until 5 is_active "$id" || {
        xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
        wait_until 5 is_active "$id"
    } || {
        # Metacity's focus-stealing prevention can turn down a request to activate a box that has just
        # appeared while the machine is busy. The keys only need the input focus: give it directly.
        xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
        wait_until 5 has_focus "$id"
    } || fail "window $id ($(window_name "$id")) did not become active"
}

has_focus() { is_active "$1" || [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

press_keys() { # press_keys WINDOW KEY...
    local id=$1
    shift
    activate "$id"
    xdotool key "$@"
}

type_text() { # type_text WINDOW TEXT
    activate "$1"
    xdotool type --delay 15 -- "$2"
}

# answer_box ID [KEY]: answers a message box with a key and waits until it has gone.
answer_box() {
    local id=$1 key=${2:-Return}
    press_keys "$id" "$key"
    wait_until 10 e2e_window_gone "$id" || fail "the box $id ($(window_name "$id")) stayed after $key"
}

e2e_window_gone() { ! window_visible "$1"; }

# click X Y [BUTTON]: a single click on the screen. A second click on the same spot waits out the
# double-click interval, so that two single clicks never become a double click.
click() {
    local x=$1 y=$2 button=${3:-1} now
    if [ -n "$E2E_LAST_CLICK" ]; then
        set -- $E2E_LAST_CLICK
        local lx=$1 ly=$2 lt=$3
        now=$(now_ms)
        if [ $(((x - lx) * (x - lx) + (y - ly) * (y - ly))) -lt 400 ] && [ $((now - lt)) -lt 600 ]; then
            sleep "$E2E_DOUBLE_CLICK_GAP"
        fi
    fi
    xdotool mousemove --sync "$x" "$y" click "$button"
    E2E_LAST_CLICK="$x $y $(now_ms)"
}

# ---------------------------------------------------------------------------------------------------------
# The program

# e2e_start_pictile [ARGUMENT...]: starts the program (E2E_COMMAND, $APP/Pictile unless set) in its own
# folder unless the test sets E2E_START_IN, and waits for its main window, whose caption is "Pictile" or
# names an opened picture.
E2E_START_IN=""
e2e_start_pictile() {
    (cd "${E2E_START_IN:-$APP}" && e2e_exec "${E2E_COMMAND:-$APP/Pictile}" "$@") >"$WORK/pictile.log" 2>&1 &
    PICTILE_PID=$!
    E2E_PIDS+=("$PICTILE_PID")
    local deadline=$(($(now_ms) + 20000)) w
    MAIN=""
    until [ -n "$MAIN" ]; do
        for w in $(program_windows); do
            # The first such window: a box over it may carry the caption "Pictile" too.
            case $(window_name "$w") in Pictile | *" - Pictile") MAIN=$w && break ;; esac
        done
        [ -n "$MAIN" ] && break
        kill -0 "$PICTILE_PID" 2>/dev/null || fail "the program ended at start-up"
        [ "$(now_ms)" -lt "$deadline" ] || fail "no main window within 20 s"
        sleep 0.1
    done
    say "main window $MAIN"
    # The window manager gives a new window the focus; the program centres itself once more when it first
    # becomes active and knows its frame. Wait for both before anyone measures anything.
    wait_until 10 is_active "$MAIN" || activate "$MAIN"
    wait_until 10 geometry_steady "$MAIN" || fail "the main window keeps moving"
}

geometry_steady() {
    local a b
    a=$(window_geometry "$1") && sleep 0.2 && b=$(window_geometry "$1") && [ "$a" = "$b" ]
}

# wait_exit SECONDS: waits for the program to end and sets EXIT_STATUS; returns 1 once SECONDS have passed.
# Not in a command substitution: only this shell can collect its child's status.
wait_exit() {
    local since
    since=$(now_ms)
    wait_until "${1:-10}" e2e_program_ended || return 1
    say "the program ended within $(($(now_ms) - since)) ms"
    EXIT_STATUS=0
    wait "$PICTILE_PID" || EXIT_STATUS=$?
}

# escape_ends_program: Escape ends the program within 10 s with status 0. A box on the way (an error at
# exit) would hold it up and fail this.
escape_ends_program() {
    press_keys "$MAIN" Escape
    wait_exit 10 || fail "the program still runs 10 s after Escape (a box at exit?)"
    [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS after Escape"
}

# answer_exit_box ID: the error box the program shows as it saves at exit, answered with Return; the
# program then ends within 10 s, with no second box on the way, and with status 0.
answer_exit_box() {
    answer_box "$1" Return
    local deadline=$(($(now_ms) + 10000))
    while ! e2e_program_ended; do
        find_box Pictile >/dev/null && fail "a second box after the error box was answered"
        [ "$(now_ms)" -lt "$deadline" ] || fail "the program still runs 10 s after the error box was answered"
        sleep 0.1
    done
    wait_exit 1 || true
    [ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
}

# settings_are FORMAT: the settings file beside the program holds exactly what printf makes of FORMAT.
settings_are() {
    printf "$1" | cmp -s - "$APP/Pictile.ini" ||
        fail "the settings file beside the program holds $(od -c "$APP/Pictile.ini" | head -n 4)"
}

# Whatever lies in the program's directory besides the program, its read-me and its settings file.
strangers_beside_program() {
    local f
    for f in "$APP"/* "$APP"/.[!.]*; do
        [ -e "$f" ] || continue
        case ${f##*/} in Pictile | Readmej.txt | Pictile.ini | pictile-sound.so) ;; *) printf '%s ' "${f##*/}" ;; esac
    done
}

e2e_program_ended() { ! kill -0 "$PICTILE_PID" 2>/dev/null; }

# ---------------------------------------------------------------------------------------------------------
# Pictures

# e2e_screenshot NAME: the whole screen, kept in the test's directory; prints the file's path.
e2e_screenshot() {
    local file=$WORK/shot-$1.png
    [ "$1" = failure ] && file=$WORK/shot-failure-$(now_ms).png
    /usr/bin/import -silent -window root "$file"
    echo "$file"
}

# grab NAME W H X Y: a part of the screen as a picture file; prints its path.
grab() {
    local file=$WORK/$1.ppm
    /usr/bin/import -silent -window root -crop "${2}x${3}+${4}+${5}" +repage "$file"
    echo "$file"
}

# The number of pixels that differ between two pictures of one size.
pixels_differing() {
    /usr/bin/compare -metric AE "$1" "$2" null: 2>&1 | awk '{printf "%d\n", $1}'
}

same_pixels() { [ "$(pixels_differing "$1" "$2")" = 0 ]; }

# The built-in picture as the program must show it: decoded from the committed bitmap, whose 5-bit
# channels ImageMagick widens by bit replication (31 becomes 255), as the program's reader does.
builtin_picture() {
    local file=$WORK/builtin.ppm
    [ -f "$file" ] || /usr/bin/convert "$E2E_BUILTIN" -depth 8 "$file"
    echo "$file"
}

# locate_view: finds the built-in picture inside the main window's client area, sets VIEW_X, VIEW_Y and
# MENU_H from where it sits. Fails unless it is there, whole and exact.
locate_view() {
    local x y w h shot found distance at
    read -r x y w h <<<"$(window_geometry "$MAIN")"
    shot=$(grab window "$w" "$h" "$x" "$y")
    # ImageMagick answers "DIFFERING_PIXELS @ X,Y" for the best place of the picture in the window.
    found=$(/usr/bin/compare -metric AE -subimage-search "$shot" "$(builtin_picture)" null: 2>&1 || true)
    read -r distance _ at <<<"${found/@/ @ }"
    [ "${distance%%.*}" = 0 ] || fail "the built-in picture is not in the window (best match: $found; window $shot)"
    local ox=${at%%,*} oy=${at##*,}
    [ "$ox" = 0 ] || fail "the picture starts $ox px right of the window's left edge"
    MENU_H=$oy
    VIEW_X=$x
    VIEW_Y=$((y + oy))
}

# cut_pieces KAZU [PICTURE WIDTH HEIGHT]: cuts the picture (the built-in one unless given) into KAZU x KAZU
# pieces as the game does, dropping the remainders: $WORK/pieces/piece-N.ppm, N row by row.
cut_pieces() {
    local kazu=$1 picture=${2:-$(builtin_picture)} width=${3:-400} height=${4:-300}
    local pw=$((width / kazu)) ph=$((height / kazu))
    rm -f "$WORK"/pieces/piece-*.ppm
    /usr/bin/convert "$picture" -crop "$((pw * kazu))x$((ph * kazu))+0+0" +repage \
        -crop "${pw}x${ph}" +repage +adjoin "$WORK/pieces/piece-%d.ppm"
    PIECE_W=$pw PIECE_H=$ph KAZU=$kazu
}

# read_board NAME [TOLERANCE]: which piece every cell of the view shows. Every cell is compared with every
# piece (mean absolute difference over all channels, 0 to 255) in one ImageMagick run, and takes its best
# match. Prints the board as piece numbers, row by row; fails unless each cell's best match is within
# TOLERANCE (default 0: exact) and no piece shows twice.
read_board() {
    local name=$1 tolerance=${2:-0} n=$((KAZU * KAZU)) i j
    local shot
    shot=$(grab "$name" $((PIECE_W * KAZU)) $((PIECE_H * KAZU)) "$VIEW_X" "$VIEW_Y")
    rm -f "$WORK"/pieces/cell-*.ppm
    /usr/bin/convert "$shot" -crop "${PIECE_W}x${PIECE_H}" +repage +adjoin "$WORK/pieces/cell-%d.ppm"
    # Tile (i, j) of the two big pictures holds cell i and piece j; their difference, cut into tiles, gives
    # all n x n distances.
    local cells=() pieces=()
    for ((i = 0; i < n; i++)); do
        cells+=('(')
        pieces+=('(')
        for ((j = 0; j < n; j++)); do
            cells+=("$WORK/pieces/cell-$i.ppm")
            pieces+=("$WORK/pieces/piece-$j.ppm")
        done
        cells+=(+append ')')
        pieces+=(+append ')')
    done
    /usr/bin/convert '(' "${cells[@]}" -append ')' '(' "${pieces[@]}" -append ')' \
        -compose difference -composite +repage -crop "${PIECE_W}x${PIECE_H}" +repage \
        -format '%[fx:mean*255]\n' info: >"$WORK/$name-distances.txt"
    awk -v n="$n" -v name="$name" -v tolerance="$tolerance" '
        { cell = int((NR - 1) / n); piece = (NR - 1) % n
          if (piece == 0 || $1 < best[cell]) { best[cell] = $1; which[cell] = piece } }
        END {
            bad = 0
            for (c = 0; c < n; c++) {
                if (best[c] > tolerance) { printf "%s: cell %d matches no piece (best: piece %d at %.3f)\n", name, c, which[c], best[c] > "/dev/stderr"; bad = 1 }
                if (which[c] in seen) { printf "%s: piece %d shows twice\n", name, which[c] > "/dev/stderr"; bad = 1 }
                seen[which[c]] = 1
                printf "%d%s", which[c], (c == n - 1 ? "\n" : " ")
            }
            exit bad
        }' "$WORK/$name-distances.txt"
}

# compose_board NAME BOARD...: the picture the view must show for a board (piece numbers row by row).
compose_board() {
    local name=$1
    shift
    local board=("$@") rows=() r c
    for ((r = 0; r < KAZU; r++)); do
        rows+=('(')
        for ((c = 0; c < KAZU; c++)); do rows+=("$WORK/pieces/piece-${board[r * KAZU + c]}.ppm"); done
        rows+=(+append ')')
    done
    /usr/bin/convert "${rows[@]}" -append +repage "$WORK/$name.ppm"
    echo "$WORK/$name.ppm"
}

# view_shows EXPECTED_FILE: the view's board area equals the picture, pixel for pixel.
view_shows() {
    local shot
    shot=$(grab view-now $((PIECE_W * KAZU)) $((PIECE_H * KAZU)) "$VIEW_X" "$VIEW_Y")
    same_pixels "$shot" "$1"
}

view_differs() { ! view_shows "$1"; }

# cell_point ROW COL [DX DY]: a point inside a cell, on the screen.
cell_point() {
    local r=$1 c=$2 dx=${3:-$((PIECE_W / 2))} dy=${4:-$((PIECE_H / 2))}
    echo $((VIEW_X + c * PIECE_W + dx)) $((VIEW_Y + r * PIECE_H + dy))
}

click_cell() { # click_cell ROW COL [DX DY]
    local p
    p=$(cell_point "$@")
    click ${p% *} ${p#* }
}

# solve_swaps BOARD...: a shortest list of swaps that puts every piece home, one "cellA cellB" a line.
# Each swap sends the piece in cell a home.
solve_swaps() {
    local board=("$@") n=$# a p
    for ((a = 0; a < n; a++)); do
        while [ "${board[a]}" != "$a" ]; do
            p=${board[a]}
            echo "$a $p"
            board[a]=${board[p]}
            board[p]=$p
        done
    done
}

# choose_example: Game > Example from the keyboard, which shows the example window or hides it.
choose_example() {
    press_keys "$MAIN" alt+g
    sleep 0.3
    xdotool key e
}

# solving_swaps BOARD...: solve_swaps into the array SWAPS. A deal that leaves every piece home still needs
# one swap, of a cell with itself, to end the game.
solving_swaps() {
    local a b
    SWAPS=()
    while read -r a b; do SWAPS+=("$a $b"); done < <(solve_swaps "$@")
    [ ${#SWAPS[@]} -gt 0 ] || SWAPS=("0 0")
}

# solve_by_clicks BOARD...: plays a 3 x 3 board to its end with the mouse and answers the completion box.
solve_by_clicks() {
    local s a b box
    solving_swaps "$@"
    for s in "${SWAPS[@]}"; do
        read -r a b <<<"$s"
        click_cell $((a / 3)) $((a % 3))
        click_cell $((b / 3)) $((b % 3))
    done
    box=$(wait_box Complete! 10) || fail "no completion box after ${#SWAPS[@]} swaps"
    answer_box "$box" space
}

# start_game [KAZU [PICTURE WIDTH HEIGHT]]: a press on the picture (the built-in one unless given) and the
# start box, answered with a key; then cuts the reference pieces for KAZU x KAZU and waits until the window
# has fitted itself to the board.
start_game() {
    local kazu=${1:-3} box before
    shift || true
    before=$(window_geometry "$MAIN")
    click $((VIEW_X + 60)) $((VIEW_Y + 40))
    box=$(wait_box Pictile 10) || fail "no start box after a press on the picture"
    # The deal follows the answer: while the box is up the window is as it was.
    [ "$(window_geometry "$MAIN")" = "$before" ] || fail "the window changed before the start box was answered"
    answer_box "$box" Return
    cut_pieces "$kazu" "$@"
    wait_until 10 main_size_is $((PIECE_W * kazu)) $((MENU_H + PIECE_H * kazu + E2E_STATUS_H)) ||
        fail "the window did not fit the ${kazu} x ${kazu} board: $(window_geometry "$MAIN")"
}

# start_game_by_keys: a 3 x 3 game on the built-in picture from the keyboard alone: the pointer rests outside
# the window, Space deals and Return answers the start box; then as start_game.
start_game_by_keys() {
    local box
    xdotool mousemove --sync 1 1
    press_keys "$MAIN" space
    box=$(wait_box Pictile 10) || fail "no start box after Space"
    answer_box "$box" Return
    cut_pieces 3
    wait_until 10 main_size_is $((PIECE_W * 3)) $((MENU_H + PIECE_H * 3 + E2E_STATUS_H)) ||
        fail "the window did not fit the 3 x 3 board: $(window_geometry "$MAIN")"
}

# go_to CELL: on a 3 x 3 board, arrow keys from where the cursor is ($row, $col) to the cell.
go_to() {
    local r=$(($1 / 3)) c=$(($1 % 3)) keys=()
    while [ "$row" -lt "$r" ]; do keys+=(Down); row=$((row + 1)); done
    while [ "$row" -gt "$r" ]; do keys+=(Up); row=$((row - 1)); done
    while [ "$col" -lt "$c" ]; do keys+=(Right); col=$((col + 1)); done
    while [ "$col" -gt "$c" ]; do keys+=(Left); col=$((col - 1)); done
    [ ${#keys[@]} = 0 ] || press_keys "$MAIN" "${keys[@]}"
}

main_size_is() { [ "$(window_geometry "$MAIN" | awk '{print $3, $4}')" = "$1 $2" ]; }

main_title_is() { [ "$(window_name "$MAIN")" = "$1" ]; }

# main_centred: the main window, frame included, sits in the middle of the screen (halves truncated).
# Sets CENTRING to what was seen, for the failure message.
main_centred() { window_centred "$MAIN"; }

# window_centred ID: the same for any window of the program.
window_centred() {
    local x y w h left right top bottom outer_w outer_h want
    read -r x y w h <<<"$(window_geometry "$1")"
    read -r left right top bottom <<<"$(frame_extents "$1")"
    outer_w=$((w + left + right)) outer_h=$((h + top + bottom))
    want="$(((E2E_SCREEN_W - outer_w) / 2)),$(((E2E_SCREEN_H - outer_h) / 2))"
    CENTRING="outer ${outer_w}x${outer_h} (frame $left $right $top $bottom) at $((x - left)),$((y - top)); centred is $want"
    [ "$((x - left)),$((y - top))" = "$want" ]
}

# make_photo PATH: a 300 x 200 JPEG whose colour changes both down and across, so that no two of its pieces
# look alike.
make_photo() {
    /usr/bin/convert -size 300x200 gradient:red-blue '(' -size 200x300 gradient:white-gray20 -rotate 90 ')' \
        -compose multiply -composite "$1"
}

# shows_photo PATH HOW [NOTE]: after HOW (a drop, an Open), the main window is named after make_photo's
# picture PATH, fits it (with the menu and status bars) and is centred (NOTE added to that failure), and its
# view shows the picture. Sets VIEW_X and VIEW_Y, and PHOTO_VIEW to the view's pixels; the picture's are left
# in $WORK/photo.ppm.
shows_photo() {
    local path=$1 how=$2 note=${3:+ ($3)} name=${1##*/} x y w h off
    wait_until 10 main_title_is "$name - Pictile" || fail "the title reads \"$(window_name "$MAIN")\" after $how"
    wait_until 5 main_size_is 300 $((MENU_H + 219)) ||
        fail "the window is $(window_geometry "$MAIN" | awk '{print $3 "x" $4}') after $how of a 300 x 200 picture, expected 300x$((MENU_H + 219)) with the menu bar"
    # The window manager may show the new size and the new place one after the other.
    wait_until 5 main_centred || fail "not centred after $how: $CENTRING$note"
    read -r x y w h <<<"$(window_geometry "$MAIN")"
    VIEW_X=$x VIEW_Y=$((y + MENU_H))
    # ImageMagick decodes with the same libjpeg; allow for another decoder's rounding all the same.
    /usr/bin/convert "$path" "$WORK/photo.ppm"
    PHOTO_VIEW=$(grab view-photo 300 200 "$VIEW_X" "$VIEW_Y")
    off=$(/usr/bin/compare -metric AE -fuzz 1% "$PHOTO_VIEW" "$WORK/photo.ppm" null: 2>&1 || true)
    [ "$off" = 0 ] || fail "$off pixels of the view differ from $name ($PHOTO_VIEW)"
}

# open_file PATH: Game > Open... from the keyboard, the path typed into the dialog's file name field.
open_file() {
    local dialog
    press_keys "$MAIN" alt+g
    sleep 0.3
    xdotool key o
    dialog=$(wait_box Open 10) || fail "Game > Open... showed no file dialog"
    activate "$dialog"
    # The field holds the last file chosen, selected; replace it whatever it holds.
    xdotool key ctrl+a
    type_text "$dialog" "$1"
    xdotool key Return
    wait_until 10 e2e_window_gone "$dialog" || fail "the file dialog did not take $1"
}
