#!/bin/sh
# Makes the game's two sound clips: resources/click.wav, computed by make-clips alone, and
# resources/cheer.wav, whose speech espeak-ng says and sox shapes into exactly one second of unsigned 8-bit
# samples at 22050 Hz before make-clips packs it.
#
#   tools/make-clips.sh PATH/TO/make-clips [OUTDIR]     OUTDIR defaults to this checkout's resources/
#
# Needs espeak-ng and sox. The C++ part is deterministic; the speech is whatever this espeak-ng says.
set -eu

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 PATH/TO/make-clips [OUTDIR]" >&2
    exit 2
fi
packer=$1
out=${2:-$(dirname "$0")/../resources}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A bright, quick voice; the phrase fills most of the second, so the cheer still sounds near its end.
espeak-ng -v en-us -s 190 -p 75 -w "$tmp/speech.wav" "Hip hip hooray!"

# Work at the clip's rate, so the sample counts below are the clip's; cut espeak-ng's leading and trailing
# silence and bring the peak to -1 dBFS. No dither (-D): the silence stays exactly 128; -R makes every run
# the same.
sox -R -D "$tmp/speech.wav" -t raw -e unsigned-integer -b 8 -c 1 -r 22050 "$tmp/speech.u8" \
    rate 22050 \
    silence 1 0.005 0.5% reverse silence 1 0.005 0.5% reverse \
    gain -n -1

# Then silence after the speech up to exactly 22052 samples.
samples=22052
spoken=$(wc -c <"$tmp/speech.u8")
if [ "$spoken" -gt "$samples" ]; then
    echo "$0: the speech takes $spoken samples, more than the cheer's $samples" >&2
    exit 1
fi
cp "$tmp/speech.u8" "$tmp/cheer.u8"
head -c $((samples - spoken)) /dev/zero | tr '\000' '\200' >>"$tmp/cheer.u8"

"$packer" click "$out/click.wav"
"$packer" cheer "$tmp/cheer.u8" "$out/cheer.wav"
