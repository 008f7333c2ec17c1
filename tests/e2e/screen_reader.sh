#!/usr/bin/env bash
# The board through a real screen reader's eyes: the accessibility bus and registry of at-spi2-core, started
# here on a private D-Bus session, and a client on pyatspi (atspi_board.py) that reads the program as Orca
# would. The game is dealt from the keyboard; the client then finds the board as a table of 3 x 3 cells,
# reads the deal from their names, and checks what it hears after arrows, a pick, a swap and a put-down, and
# that nothing hidden is within its reach.
source "$(dirname "$0")/lib.sh" "$@"

for tool in dbus-daemon:dbus-daemon /usr/libexec/at-spi-bus-launcher:at-spi2-core \
            /usr/libexec/at-spi2-registryd:at-spi2-core; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || { echo "SKIP: the screen reader test needs ${tool#*:}"; exit 77; }
done
# The system's own Python: pyatspi is a Debian package, not a module of whatever Python comes first.
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: the screen reader test needs python3-pyatspi"; exit 77; }

e2e_start_display

# A session bus of the test's own, and on it the accessibility bus launcher, which starts the
# accessibility bus at once; the registry comes up on that bus when the program first asks for it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$WORK/dbus-address" >"$WORK/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 grep -q . "$WORK/dbus-address" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/dbus-address")
export DBUS_SESSION_BUS_ADDRESS
(e2e_exec env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" /usr/libexec/at-spi-bus-launcher --launch-immediately) \
    >"$WORK/atspi.log" 2>&1 &
E2E_PIDS+=($!)
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
        grep -q unix
}
wait_until 10 a11y_bus_up || { cat "$WORK/atspi.log"; fail "the accessibility bus did not start"; }
say "accessibility bus up"

# No desktop session tells the program that a screen reader runs: say so outright.
E2E_ENV+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
e2e_start_pictile
locate_view

start_game_by_keys
activate "$MAIN"

reader_ok=1
env DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" HOME="$WORK/home" \
    XDG_RUNTIME_DIR="$WORK/runtime" /usr/bin/python3 "$(dirname "$0")/atspi_board.py" "$PICTILE_PID" >"$WORK/reader.log" 2>&1 ||
    reader_ok=0
cat "$WORK/reader.log" >&2
[ "$reader_ok" = 1 ] || fail "the screen reader's view of the board is wrong (above)"

# What the reader was told is what the screen shows: the board read from the pixels (the cursor's ring
# over one cell costs that cell a little of its match) is the board the cells' names gave.
told=$(sed -n 's/^BOARD //p' "$WORK/reader.log")
shown=$(read_board after 40) || fail "could not read the board from the screen"
[ "$shown" = "$told" ] || fail "the screen shows the board $shown, the reader was told $told"
say "the screen shows the board the reader was told: $shown"

escape_ends_program
e2e_pass
