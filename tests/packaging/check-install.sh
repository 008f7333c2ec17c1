#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what the desktop will see: the program with its
# read-me beside it, a valid menu entry that starts the installed program by its absolute path, a valid
# software-centre description and the icon in every size. The prefix has a blank in its name, as a home
# folder may: the menu entry must quote the path.
set -euo pipefail
build=$1
missing=()
for tool in identify:imagemagick desktop-file-validate:desktop-file-utils appstreamcli:appstream; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: checking the installed files needs these Debian packages: ${missing[*]}"
    exit 77
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/pictile prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/Pictile bin/pictile-sound.so bin/Readmej.txt share/applications/pictile.desktop \
         share/metainfo/com.example.pictile.metainfo.xml; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/Pictile" ] || fail "bin/Pictile is not executable"
# The sound is a module beside the program, which the program finds there; the program itself does not
# link the audio stack.
[ ! -x "$prefix/bin/pictile-sound.so" ] || fail "the sound module is installed executable"
readelf -d "$prefix/bin/pictile-sound.so" | grep -q 'NEEDED.*libQt6Multimedia' ||
    fail "the installed sound module does not link Qt Multimedia: $(readelf -d "$prefix/bin/pictile-sound.so" | grep NEEDED)"
! readelf -d "$prefix/bin/Pictile" | grep -q 'NEEDED.*libQt6Multimedia' || fail "the installed program links Qt Multimedia"
for size in 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/pictile.png
    [ -f "$icon" ] || fail "the ${size}-pixel icon is not installed"
    head -c 8 "$icon" | od -An -tx1 | grep -q '89 50 4e 47' || fail "the ${size}-pixel icon is not a PNG"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}-pixel icon has another size"
done
# Not just the small one scaled up: the large renditions have more colours than a 16-colour icon.
colours=$(identify -format '%k' "$prefix/share/icons/hicolor/256x256/apps/pictile.png")
[ "$colours" -gt 16 ] || fail "the 256-pixel icon has only $colours colours"

entry=$prefix/share/applications/pictile.desktop
want="Exec=\"$prefix/bin/Pictile\" %f"
grep -qxF "$want" "$entry" || fail "the menu entry does not start the installed program: $(grep '^Exec=' "$entry"), want $want"
grep -qx 'MimeType=image/jpeg;image/bmp;' "$entry" || fail "the menu entry does not open JPEG and BMP pictures"
desktop-file-validate "$entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.example.pictile.metainfo.xml"
# Only a package build has these.
for f in games lib/pictile share/man share/doc; do
    [ ! -e "$prefix/$f" ] || fail "$f is installed by a build that is not the package's"
done

# Characters the desktop entry rules reserve: quoted, and escaped twice over (once inside the quotes, once
# in the value), % doubled.
odd="$prefix/odd/a \$b\"c%d\`e"
cmake --install "$build" --prefix "$odd" >/dev/null
grep -qxF 'Exec="'"$prefix"'/odd/a \\$b\\"c%%d\\`e/bin/Pictile" %f' "$odd/share/applications/pictile.desktop" ||
    fail "the menu entry for a prefix with reserved characters: $(grep '^Exec=' "$odd/share/applications/pictile.desktop")"
desktop-file-validate "$odd/share/applications/pictile.desktop"
echo "installed and valid: $prefix"
