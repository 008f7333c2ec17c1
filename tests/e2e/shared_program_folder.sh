#!/usr/bin/env bash
# A shared copy of the program: its folder belongs to root and takes no new file from the player, who runs
# it as an ordinary user (nobody); only the settings file was prepared for the player to write. The save
# at exit goes into that file in place, with no error. Then the same with a settings file the player may
# not write either: one error box at exit, and the file stays as it was.
# Permissions do not stop root, so the program runs as nobody: the test needs root to switch to that user.
source "$(dirname "$0")/lib.sh" "$@"

[ "$(id -u)" = 0 ] || { echo "SKIP: run as root, to run the program as the user nobody"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: needs setpriv (Debian package util-linux)"; exit 77; }

e2e_start_display

chmod 755 "$WORK" "$APP"
chown nobody:nogroup "$WORK/home" "$WORK/runtime"
printf '[General]\r\nDifficulty=7\r\n' >"$APP/Pictile.ini"
chown nobody:nogroup "$APP/Pictile.ini"
chmod 644 "$APP/Pictile.ini"
E2E_RUN_AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
setpriv --reuid=nobody --regid=nogroup --clear-groups touch "$APP/probe" 2>/dev/null &&
    fail "nobody can create files in the program's folder: the test would prove nothing"
inode=$(stat -c %i "$APP/Pictile.ini")

e2e_start_pictile
locate_view
start_game 7
say "a 7 x 7 game: the settings were read"
# No error box on the way: the settings file may be written.
escape_ends_program
settings_are '[General]\r\nDifficulty=7\r\nSound=1\r\nVoice=0\r\n'
[ "$(stat -c %i:%U:%a "$APP/Pictile.ini")" = "$inode:nobody:644" ] ||
    fail "the settings file is not the one prepared for the player: $(stat -c %i:%U:%a "$APP/Pictile.ini")"
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"

# The settings file belongs to root now: the player may write neither it nor the folder.
chown root:root "$APP/Pictile.ini"
before=$(od -c "$APP/Pictile.ini")
e2e_start_pictile
press_keys "$MAIN" Escape
box=$(wait_box Pictile 10) || fail "no error box at exit although nothing can be written"
say "error box $box at exit"
answer_box "$box" Return
wait_exit 10 || fail "the program still runs 10 s after the error box was answered"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
[ "$(od -c "$APP/Pictile.ini")" = "$before" ] || fail "the settings file changed though it may not be written"
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"

e2e_pass
