#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop will see: the program with its
# read-me beside it, a valid menu entry, a valid software-centre description and the icon.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/Pictile bin/Readmej.txt share/applications/pictile.desktop \
         share/metainfo/com.example.pictile.metainfo.xml share/icons/hicolor/32x32/apps/pictile.png; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/Pictile" ] || fail "bin/Pictile is not executable"
file_size=$(stat -c %s "$prefix/share/icons/hicolor/32x32/apps/pictile.png")
[ "$file_size" -gt 0 ] || fail "the icon is empty"
head -c 8 "$prefix/share/icons/hicolor/32x32/apps/pictile.png" | od -An -tx1 | grep -q '89 50 4e 47' ||
    fail "the icon is not a PNG"
desktop-file-validate "$prefix/share/applications/pictile.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.example.pictile.metainfo.xml"
echo "installed and valid: $prefix"
