#!/usr/bin/env bash
# The program's choice of window system. In a Wayland session (WAYLAND_DISPLAY and XDG_SESSION_TYPE say
# so) with no QT_QPA_PLATFORM of the player's, it comes up on X11, where it can centre itself; a platform
# that the player names is used instead.
source "$(dirname "$0")/lib.sh" "$@"

e2e_start_display
E2E_PLATFORM=""
E2E_ENV=(XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0)
e2e_start_pictile
wait_until 5 main_centred || fail "not centred on X11: $CENTRING"
press_keys "$MAIN" Escape
wait_exit 10 || fail "the program still runs after Escape"

# The player's choice: offscreen, so no window reaches the X display, and the program runs all the same.
E2E_PLATFORM=offscreen
(cd "$APP" && e2e_exec ./Pictile) >"$WORK/pictile.log" 2>&1 &
PICTILE_PID=$!
E2E_PIDS+=("$PICTILE_PID")
sleep 3
kill -0 "$PICTILE_PID" 2>/dev/null || fail "the program did not start on the player's platform"
[ -z "$(program_windows)" ] || fail "a window reached the X display although the player chose offscreen"
e2e_pass
