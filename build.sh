#!/usr/bin/env bash
# Builds Pictile on Debian 12 and starts it, runs every test, or makes the Debian package.
#   ./build.sh play      install what is missing, build the game alone, start it
#   ./build.sh test      install what is missing, build, run every test (both passes), check the formatting
#   ./build.sh check     install what is missing, build, run the unit tests alone (a few minutes)
#   ./build.sh package   install what is missing, build pictile_VERSION_amd64.deb here
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev
                libjpeg62-turbo-dev qt6-qpa-plugins fonts-liberation fonts-dejavu-core)
run_packages=(xdg-utils)
package_packages=(dpkg-dev file lintian)
test_packages=(dpkg-dev file lintian libglib2.0-bin imagemagick libjpeg-turbo-progs clang clang-format libclang-rt-14-dev xvfb openbox metacity xdotool x11-utils x11-xserver-utils desktop-file-utils appstream
               libxtst-dev dbus-daemon dbus-bin at-spi2-core python3-pyatspi pulseaudio pulseaudio-utils)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Each build folder has one configuration, given whole at every configure: a cached option from another
# command (or an earlier run) never decides what is built. build/ is the g++ build that play starts and
# that test and check run; build-sanitize/ the clang build of test's second pass.
everything=(-DPICTILE_BUILD_TESTS=ON -DPICTILE_BUILD_BENCH=ON -DPICTILE_BUILD_TOOLS=ON)
configure() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${everything[@]}" "$@" >/dev/null
}
build() {
    configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}
# A run that finds no test fails. A failed test runs again, up to three times in all, and the run fails
# only when it fails every time: the end-to-end tests time a real X server's answers, and on a busy
# machine a key's answer can come later than a test waits for. Each failure is printed all the same.
run_tests() {
    local dir=$1; shift
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --repeat until-pass:3 --parallel "$(nproc)" "$@"
}

case "${1:-}" in
play)
    install_missing "${build_packages[@]}" "${run_packages[@]}"
    configure build
    cmake --build build --target Pictile --parallel "$(nproc)"
    exec ./build/Pictile
    ;;
test)
    install_missing "${build_packages[@]}" "${run_packages[@]}" "${test_packages[@]}"
    build build
    run_tests build
    # The same suite again, built by clang with AddressSanitizer and UndefinedBehaviorSanitizer; leaks are
    # reported too, and any finding fails the run.
    CC=clang CXX=clang++ build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DPICTILE_SANITIZE=ON -DPICTILE_FUZZ=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
        run_tests build-sanitize
    # The sources stay as .clang-format writes them: a file it would change fails the run.
    git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror
    echo "Formatting: every C and C++ file as .clang-format writes it"
    ;;
check)
    # The unit tests of the g++ build, between two commits: no end-to-end test, no sanitizer pass.
    install_missing "${build_packages[@]}"
    build build
    run_tests build -L unit
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    deb=$(tests/packaging/make-package.sh build-package . | tail -n1)
    lintian --fail-on error,warning "$deb"
    echo "Built $deb"
    ;;
*)
    echo "usage: $0 play|test|check|package" >&2
    exit 2
    ;;
esac
