#!/usr/bin/env bash
# install.sh SOURCE_DIR SCRATCH_DIR: the Debian package as a player gets it. Builds the package from the
# source, checks it with lintian, installs it with apt-get, plays a 3 x 3 game on the installed program
# under Xvfb with a fresh home, checks the settings file it leaves in ~/.config, validates the installed
# menu entry and software-centre description, starts the menu entry with a picture as a file manager would,
# then purges the package and checks that nothing of it is left under /usr.
#
# It changes the system's packages, which a developer running the tests on a workstation does not expect:
# it runs only where it was asked for, on a CI machine (CI set) or with PICTILE_TEST_PACKAGE_INSTALL=1, and
# then only as root with a working apt-get, and never when a package named pictile is already installed
# (that one is not ours to remove). Otherwise it reports itself skipped. Whatever happens, the package it installed is purged again before it ends, or, when the run is
# killed, at the start of the next run.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
scratch=$2

skip() { echo "SKIP: $*"; exit 77; }
asked() { case ${1:-} in "" | 0 | false | no) return 1 ;; esac; }
asked "${CI:-}" || asked "${PICTILE_TEST_PACKAGE_INSTALL:-}" ||
    skip "it installs and purges a system package: set PICTILE_TEST_PACKAGE_INSTALL=1 to run it (CI runs it)"
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
command -v apt-get >/dev/null && apt-get check >/dev/null 2>&1 || skip "apt-get cannot run here"
command -v dpkg-shlibdeps >/dev/null && command -v lintian >/dev/null || skip "needs dpkg-dev and lintian"
for tool in desktop-file-validate appstreamcli gio; do
    command -v "$tool" >/dev/null || skip "needs $tool (desktop-file-utils, appstream, libglib2.0-bin)"
done
mkdir -p "$scratch"
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -q "$@"; }
is_installed() { dpkg-query -W -f='${Status}' pictile 2>/dev/null | grep -q 'ok installed'; }
# A run killed before it could purge (a timeout kills without warning) leaves this mark behind: then the
# installed package is its, and goes first.
mark=$scratch/installed-by-this-test
installed=0
[ -f "$mark" ] && installed=1
purge() {
    [ "$installed" = 1 ] || return 0
    if is_installed; then
        apt_get remove --purge pictile >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log" >&2; return 1; }
    fi
    installed=0
    rm -f "$mark"
}
trap 'status=$?; purge || true; exit $status' EXIT
purge
is_installed && skip "a pictile package is already installed; it is left alone"

# --- The package, and what lintian says of it.
rm -f "$scratch"/pictile_*.deb
deb=$("$source_dir/tests/packaging/make-package.sh" "$scratch/build" "$scratch" 2>"$scratch/make-package.log" | tail -n1) ||
    { cat "$scratch/make-package.log" >&2; echo "FAIL: the package was not built" >&2; exit 1; }
echo "package: $deb"
rm -f "$scratch"/lintian.txt
lintian_status=0
lintian --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$scratch/lintian.txt" || true
[ "$lintian_status" = 0 ] || { echo "FAIL: lintian found errors or warnings" >&2; exit 1; }

installed=1
: >"$mark"
apt_get install --no-install-recommends "$deb" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; echo "FAIL: apt-get could not install $deb" >&2; exit 1; }
mapfile -t files < <(dpkg -L pictile)
[ -L /usr/games/pictile ] && [ -x /usr/lib/pictile/Pictile ] && [ -f /usr/lib/pictile/Readmej.txt ] &&
    [ -f /usr/lib/pictile/sound/pictile-sound.so ] ||
    { echo "FAIL: the program, its link, its sound module or its read-me is not where the package puts it" >&2; exit 1; }

# --- Played as a player plays it, on a display of its own; lib.sh cleans up its own processes.
source "$source_dir/tests/e2e/lib.sh" /usr/lib/pictile/Pictile /usr/lib/pictile/Readmej.txt "$source_dir"
trap 'status=$?; purge || true; (exit $status); e2e_cleanup' EXIT
E2E_COMMAND=/usr/games/pictile
# The player's environment says nothing of the platform or of XDG_CONFIG_HOME: the program chooses X11
# and ~/.config by itself.
E2E_PLATFORM="" E2E_CONFIG_HOME=""
e2e_start_display
e2e_start_pictile
locate_view
start_game 3
board=($(read_board dealt)) || fail "could not read the dealt board"
solve_by_clicks "${board[@]}"
press_keys "$MAIN" Escape
# A settings file that cannot be written shows its error box at exit, which keeps the program running.
if ! wait_exit 10; then
    fail "the program still runs 10 s after Escape; its windows: $(other_windows)"
fi
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS"
settings=$WORK/home/.config/pictile/Pictile.ini
[ -f "$settings" ] || fail "no settings file at ~/.config/pictile/Pictile.ini: $(find "$WORK/home" -name '*.ini')"
expected=$(printf '[General]\r\nSound=1\r\nVoice=0\r\nDifficulty=3\r\n' | od -An -c)
[ "$(od -An -c "$settings")" = "$expected" ] || fail "the settings file holds $(od -An -c "$settings")"
say "played ${#SWAPS[@]} swaps; settings written to ~/.config/pictile/Pictile.ini"

# --- A config folder that cannot be made (its parent is a file, which stops root too): the game plays
# with the defaults and shows the write error once, at exit.
: >"$WORK/blocked"
E2E_CONFIG_HOME=$WORK/blocked
e2e_start_pictile
press_keys "$MAIN" Escape
box=$(wait_box Pictile 10) || fail "no error box at exit although \$XDG_CONFIG_HOME/pictile cannot be made"
sleep 0.5
others=$(other_windows "$box")
[ -z "$others" ] || fail "other windows besides the error box at exit: $others"
answer_box "$box" Return
wait_exit 10 || fail "the program still runs 10 s after its error box was answered"
E2E_CONFIG_HOME=""

# --- The installed desktop files.
desktop-file-validate /usr/share/applications/pictile.desktop || fail "desktop-file-validate refused the menu entry"
appstreamcli validate --no-net --pedantic /usr/share/metainfo/com.example.pictile.metainfo.xml >&2 ||
    fail "appstreamcli refused the software-centre description"

# --- "Open With": the menu entry started with a picture, as a file manager does.
picture="$WORK/holiday photo.bmp"
cp "$E2E_BUILTIN" "$picture"
(e2e_exec gio launch /usr/share/applications/pictile.desktop "$picture") >"$WORK/gio.log" 2>&1 ||
    fail "gio launch failed: $(cat "$WORK/gio.log")"
launched=""
find_launched() { launched=$(xdotool search --onlyvisible --name '^holiday photo\.bmp - Pictile$' 2>/dev/null | head -n1); [ -n "$launched" ]; }
wait_until 20 find_launched || fail "no window captioned \"holiday photo.bmp - Pictile\" after gio launch"
PICTILE_PID=$(xdotool getwindowpid "$launched")
E2E_PIDS+=("$PICTILE_PID")
[ "$(readlink -f "/proc/$PICTILE_PID/exe")" = /usr/lib/pictile/Pictile ] || fail "gio launch started $(readlink -f "/proc/$PICTILE_PID/exe")"
say "gio launch opened the picture: window $launched"
press_keys "$launched" Escape
wait_until 10 e2e_program_ended || fail "the launched program did not end on Escape"

# --- Purged, nothing of it is left.
purge || fail "apt-get could not purge the package"
left=()
for f in "${files[@]}"; do
    if [ -L "$f" ] || [ -f "$f" ]; then left+=("$f"); fi
done
for d in /usr/lib/pictile /usr/share/doc/pictile; do
    if [ -e "$d" ]; then left+=("$d"); fi
done
[ ${#left[@]} = 0 ] || fail "left after the purge: ${left[*]}"
is_installed && fail "pictile is still installed"
e2e_pass
