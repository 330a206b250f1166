#!/usr/bin/env bash
# Converts the suite's reference PNGs (html/*.png) into binary PPM files
# (ref/*.ppm), which the tests read without a PNG decoder. Run once when the
# suite is updated, and commit the result; the tests need no tool.
#   tests/data/bmpsuite/make-references.sh
# ImageMagick's convert is called by its full path: another `convert` may
# come first on PATH. The PPM keeps each pixel's colour as stored, also where
# the PNG is transparent; a PNG with transparency gets its alpha channel as a
# PGM beside it (ref/NAME-alpha.pgm), so that tests can tell opaque pixels.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p ref
rm -f ref/*.ppm
for png in html/*.png; do
  name="$(basename "$png" .png)"
  /usr/bin/convert "$png" -alpha off -depth 8 "ppm:ref/$name.ppm"
  if [ "$(/usr/bin/identify -format '%A' "$png")" != False ]; then
    /usr/bin/convert "$png" -alpha extract -depth 8 "pgm:ref/$name-alpha.pgm"
  fi
done
ls ref | wc -l
