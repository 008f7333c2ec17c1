#!/usr/bin/env bash
# The program in a folder whose name is no valid UTF-8, started from another folder: it finds its own
# folder from the executable, reads the settings there, hands the read-me there to the desktop by its
# exact bytes on F1, and writes the settings back there at exit. Nothing lands in the folder it was
# started from.
source "$(dirname "$0")/lib.sh" "$@"

odd=$WORK/$'Spiele \xe9t\xe9 \xff'
mkdir "$odd"
# The program, its read-me and its sound module.
mv "$APP"/* "$odd/"
rmdir "$APP"
APP=$odd
E2E_START_IN=$WORK/home
printf '[General]\r\nDifficulty=7\r\n' >"$APP/Pictile.ini"

# A stand-in for the desktop's opener that writes down its argument and working folder, byte for byte.
mkdir "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
{ printf '%s\n' "\$1"; pwd; } >"$WORK/opened.tmp" && mv "$WORK/opened.tmp" "$WORK/opened"
EOF
chmod +x "$WORK/bin/xdg-open"
E2E_PATH_FIRST=$WORK/bin

e2e_start_display
e2e_start_pictile
locate_view

# The stored difficulty was read: the first game deals 7 x 7 pieces and the window fits them.
start_game 7
say "a 7 x 7 game: the settings beside the program were read"

press_keys "$MAIN" F1
wait_until 10 test -f "$WORK/opened" || fail "F1 handed nothing to the desktop's opener"
printf '%s\n%s\n' "$APP/Readmej.txt" "$APP" | cmp -s - "$WORK/opened" ||
    fail "F1 handed over $(od -c "$WORK/opened" | head -n 4) instead of the read-me beside the program"

# "&Voices" on, from the keyboard: Game, Sound, Voices.
press_keys "$MAIN" alt+g
sleep 0.5
xdotool key n
sleep 0.5
xdotool key v
sleep 0.5
escape_ends_program
settings_are '[General]\r\nDifficulty=7\r\nSound=1\r\nVoice=1\r\n'
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"
others=$(find "$WORK/home" -name 'Pictile.ini*')
[ -z "$others" ] || fail "settings written where the program was started: $others"
[ "$(find "$WORK" -maxdepth 1 -name 'Spiele*' | wc -l)" = 1 ] || fail "another program folder appeared"

e2e_pass
