#!/usr/bin/env bash
# make-package.sh BUILD_DIR OUT_DIR: builds the Debian package in BUILD_DIR (a build of its own: the
# package's layout and settings place differ from every other build's) and puts pictile_VERSION_ARCH.deb
# into OUT_DIR. Used by ./build.sh package and by the install test.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
out=$(mkdir -p "$2" && cd "$2" && pwd)

# Debian's own compiler and linker flags (hardening: stack protector, fortified functions, RELRO, and
# BIND_NOW, which is not on by default), for the program and its sound module alike. Given on every
# configure, since CMake reads the environment's flags only at the first; CMake reads no CPPFLAGS, so they
# go with the compiler flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow dpkg-buildflags --export=sh)"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICTILE_BUILD_TESTS=OFF \
    -DPICTILE_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_CXX_FLAGS=$CXXFLAGS $CPPFLAGS" \
    "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" "-DCMAKE_MODULE_LINKER_FLAGS=$LDFLAGS" >/dev/null
cmake --build "$build" --target Pictile desktop-icon package-docs --parallel "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(cd "$build" && ls pictile_*.deb)
cp "$build/$deb" "$out/"
echo "$out/$deb"
