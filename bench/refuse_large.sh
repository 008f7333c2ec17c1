#!/usr/bin/env bash
# refuse_large.sh [PICTURE_PROBE] [RUNS]
#
# Large files that are no pictures, or far larger than their pictures, refused by the program's loader:
# 1 GB of random bytes named .jpg and .bmp, a sparse file of 1000 MiB, and a 40 x 30 JPEG and bitmap each
# followed by 200 MiB of random bytes. The floor is the same program refusing 1 KB of random bytes (its
# start-up and nothing else); djpeg on the same files is shown beside. Whole-process wall time and peak
# resident memory by /usr/bin/time -v, the median of RUNS (default 5). Needs about 2.5 GB of free disk in
# $TMPDIR, and imagemagick for the two small pictures.
set -euo pipefail

PROBE=$(realpath "${1:-build/tools/picture-probe}")
RUNS=${2:-5}
for tool in /usr/bin/time djpeg convert "$PROBE"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/refuse-large.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
head -c 1000000000 /dev/urandom >big.jpg
ln big.jpg big.bmp
truncate -s 1000M sparse.jpg
head -c 1024 /dev/urandom >small.jpg
convert -size 40x30 gradient:red-blue padded.jpg
convert -size 40x30 gradient:red-blue BMP3:padded.bmp
head -c 209715200 /dev/urandom >junk
cat junk >>padded.jpg
cat junk >>padded.bmp
rm junk

# median COMMAND...: "MILLISECONDS KIB" of the median run by time (memory of the same run)
median() {
    local i
    for ((i = 0; i < RUNS; i++)); do
        /usr/bin/time -v -o times "$@" >/dev/null 2>&1 || true
        awk -F': ' '/Elapsed/ { n = split($2, p, ":"); t = p[n] * 1000 + (n > 1 ? p[n - 1] * 60000 : 0) }
                    /Maximum resident/ { m = $2 } END { printf "%d %d\n", t, m }' times
    done | sort -n | sed -n "$(((RUNS + 1) / 2))p"
}

read -r floor_ms floor_kib <<<"$(median "$PROBE" small.jpg)"
echo "floor: picture-probe refusing 1 KB of random bytes, $floor_ms ms, $((floor_kib / 1024)) MiB peak"
printf '%-11s %9s %9s %8s %9s %9s  %s\n' file "probe ms" "peak MiB" "x floor" "djpeg ms" "peak MiB" "probe says"
for f in big.jpg big.bmp sparse.jpg padded.jpg padded.bmp; do
    read -r ms kib <<<"$(median "$PROBE" "$f")"
    read -r dms dkib <<<"$(median djpeg -outfile /dev/null "$f")"
    awk -v f="$f" -v ms="$ms" -v kib="$kib" -v fl="$floor_ms" -v dms="$dms" -v dkib="$dkib" -v says="$("$PROBE" "$f" | cut -c1-70)" \
        'BEGIN { printf "%-11s %9d %9.1f %8.2f %9d %9.1f  %s\n", f, ms, kib / 1024, ms / (fl > 0 ? fl : 10), dms, dkib / 1024, says }'
done
