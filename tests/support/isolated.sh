#!/usr/bin/env bash
# isolated.sh WORK COMMAND [ARGUMENT...]: runs COMMAND with a home, a configuration, cache and data folder, a
# runtime folder and a temporary folder of its own, all inside WORK, made afresh; and removes WORK after,
# whatever the bytes of the names in it and whatever their permissions, also when COMMAND fails or skips.
# Every test is registered through it (cmake/PictileTesting.cmake): what a test or a library under it writes
# to the home (Qt's file dialog history, PulseAudio's cookie, dconf's cache) or to the temporary folder
# stays out of the player's. PICTILE_KEEP_TEST_FILES=1 (or E2E_KEEP=1) keeps WORK for inspection.
set -uo pipefail
work=${1:?work folder}
shift

remove() {
    [ -e "$work" ] || return 0
    # What the test made outside WORK and named here (an end-to-end test's work directory in /tmp).
    if [ -f "$work/outside" ]; then
        while IFS= read -r made; do
            case $made in
            /tmp/pictile-*) chmod -R u+rwX "$made" 2>/dev/null; rm -rf "$made" ;;
            esac
        done <"$work/outside"
    fi
    # Folders a test made unwritable (as a read-only program folder) would keep their contents from rm.
    chmod -R u+rwX "$work" 2>/dev/null
    rm -rf "$work"
}
# A run killed by a timeout cannot remove its folder: the next run of the test does.
remove
mkdir -p "$work/home/.config" "$work/home/.cache" "$work/home/.local/share" "$work/home/.local/state" \
         "$work/runtime" "$work/tmp" || exit 1
chmod 700 "$work/runtime"

# The sound device stays reachable: PulseAudio's socket lies in the caller's runtime folder.
runtime=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}
if [ -z "${PULSE_SERVER:-}" ] && [ -S "$runtime/pulse/native" ]; then
    export PULSE_SERVER=unix:$runtime/pulse/native
fi
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state \
       XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp PICTILE_TEST_WORK=$work

case ${PICTILE_KEEP_TEST_FILES:-}${E2E_KEEP:-} in
"" | 0 | false | no) trap remove EXIT ;;
*) trap 'echo "kept $work (PICTILE_KEEP_TEST_FILES or E2E_KEEP is set)"' EXIT ;;
esac
# CTest stops a test past its timeout: the command goes with the script, and the folder with both.
trap 'exit 143' TERM
trap 'exit 130' INT
"$@"
