#!/usr/bin/env bash
# A shared copy of the program: its folder belongs to root and takes no new file from the player, who runs
# it as an ordinary user (nobody); only the settings file was prepared for the player to write. The save
# at exit goes into that file in place, with no error. Then the same with a settings file the player may
# not write either: one error box at exit, and the file stays as it was. Last, the shared copy on a disk
# with no room left (a small tmpfs, filled up; skipped where none can be mounted): the save needs more room
# than the file has, so one error box at exit, and the file keeps every byte, its last line too.
# Permissions do not stop root, so the program runs as nobody: the test needs root to switch to that user.
[ "$(id -u)" = 0 ] || { echo "SKIP: run as root, to run the program as the user nobody"; exit 77; }
command -v setpriv >/dev/null || { echo "SKIP: needs setpriv (Debian package util-linux)"; exit 77; }
source "$(dirname "$0")/lib.sh" "$@"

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

DISK=$WORK/disk
mkdir "$DISK"
if ! mount -t tmpfs -o size=16m,mode=755 pictile-e2e "$DISK" 2>"$WORK/mount.err"; then
    say "no full disk tried: cannot mount a tmpfs here ($(cat "$WORK/mount.err"))"
    e2e_pass
    exit 0
fi
# Unmounted whatever happens, before the clean-up removes the work folder.
trap 'status=$?; umount -l "$DISK"; (exit "$status"); e2e_cleanup' EXIT
cp "$APP/Pictile" "$APP/Readmej.txt" "$DISK/"
APP=$DISK
# 4090 bytes, the end of the file's only block: the save's new keys need another one.
{
    printf '[General]\r\nDifficulty=7\r\n; '
    printf '%04061d' 0 | tr 0 -
    printf '\r\n'
} >"$APP/Pictile.ini"
[ "$(stat -c %s "$APP/Pictile.ini")" = 4090 ] || fail "the prepared settings file is $(stat -c %s "$APP/Pictile.ini") bytes"
chown nobody:nogroup "$APP/Pictile.ini"
dd if=/dev/zero of="$APP/filler" bs=4096 status=none 2>/dev/null || true
[ "$(df --output=avail "$APP" | tail -n 1 | tr -d ' ')" = 0 ] || fail "the disk is not full: $(df "$APP")"
before=$(od -c "$APP/Pictile.ini")
e2e_start_pictile
locate_view
press_keys "$MAIN" Escape
box=$(wait_box Pictile 10) || fail "no error box at exit although the disk is full"
say "error box $box at exit, on a full disk"
sleep 0.5
others=$(other_windows "$box")
[ -z "$others" ] || fail "other windows besides the error box at exit: $others"
answer_box "$box" Return
wait_exit 10 || fail "the program still runs 10 s after the error box was answered"
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
[ "$(od -c "$APP/Pictile.ini")" = "$before" ] ||
    fail "the settings file changed on a full disk: $(od -c "$APP/Pictile.ini" | tail -n 4)"
rm "$APP/filler"
left_over=$(strangers_beside_program)
[ -z "$left_over" ] || fail "files left beside the program: $left_over"

e2e_pass
