#!/usr/bin/env bash
# make-package.sh BUILD_DIR OUT_DIR: builds the Debian package in BUILD_DIR (a build of its own: the
# package's layout and settings place differ from every other build's) and puts pictile_VERSION_ARCH.deb
# into OUT_DIR. Used by ./build.sh package and by the install test.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)

# Debian's own compiler and linker flags (hardening: stack protector, fortified functions, RELRO, BIND_NOW);
# CMake reads none of CPPFLAGS, so they go with the compiler flags.
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTILE_BUILD_TESTS=OFF \
    -DPICTILE_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" --target Pictile desktop-icon package-docs --parallel "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(cd "$build" && ls pictile_*.deb)
cp "$build/$deb" "$out/"
echo "$out/$deb"
