#!/usr/bin/env bash
# Makes docs/before-after.png: one of the bundled examples rendered before and after
# kestralo has converted it, side by side, with the byte counts under each half.
#
#   docs/make-picture.sh [EXAMPLE.ANS]     (default: SUNSET.ANS, the most colourful one)
#
# Needs the ansilove renderer and ImageMagick (Debian: apt-get install ansilove imagemagick).
# Uses build/app/kestralo, or the program named by $KESTRALO; builds it when neither exists.
# The two renderings must be identical, pixel for pixel: the script stops otherwise, so the
# picture never shows a conversion that changed the look. (ansilove ignores a carriage return
# that no line feed follows, which kestralo writes where it is the shortest move to column 1:
# such an output, LOGO.NEW for one, renders differently there than on a terminal.)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
example="${1:-SUNSET.ANS}"
picture="$root/docs/before-after.png"

for tool in ansilove montage compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "make-picture: $tool is missing (apt-get install ansilove imagemagick)" >&2
    exit 1
  fi
done
if [[ ! -f "$root/examples/$example" ]]; then
  echo "make-picture: no examples/$example" >&2
  exit 1
fi

kestralo="${KESTRALO:-$root/build/app/kestralo}"
if [[ ! -x "$kestralo" ]]; then
  echo "make-picture: building $kestralo"
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" -j2 --target kestralo >/dev/null
fi
kestralo="$(cd "$(dirname "$kestralo")" && pwd)/$(basename "$kestralo")"

# The conversion runs on a copy, so that no output lands in examples/.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/examples/$example" "$work/"
output="${example%%.*}.NEW"
(cd "$work" && "$kestralo" "$example" /O </dev/null >/dev/null)

ansilove -q -t ans -o "$work/before.png" "$work/$example" >/dev/null
ansilove -q -t ans -o "$work/after.png" "$work/$output" >/dev/null
if ! differing="$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)"; then
  echo "make-picture: the renderings of $example and $output differ in $differing pixels" >&2
  exit 1
fi

old=$(wc -c <"$work/$example")
new=$(wc -c <"$work/$output")
saved=$((((old - new) * 200 + old) / (2 * old)))  # per cent, rounded

# No time stamps in the file, so that the same inputs give the same bytes.
montage \
  -label "before: $example, $old bytes" "$work/before.png" \
  -label "after: $output, $new bytes ($saved% smaller)" "$work/after.png" \
  -tile 2x1 -geometry +12+8 -background '#1c1c1c' -fill '#e0e0e0' -font DejaVu-Sans -pointsize 18 \
  -depth 8 -define png:exclude-chunks=date,time -strip "$picture"
echo "make-picture: wrote ${picture#"$root"/} ($example: $old -> $new bytes)"
