#!/usr/bin/env bash
# Installs a build into a temporary folder (DESTDIR, under the prefix the
# build was configured with) and checks what a desktop sees of it:
#   - the six programs, the explorer's palette files, the copyright file and
#     the compressed changelog;
#   - the desktop entries (desktop-file-validate; no errors or warnings), and
#     that the explorer's entry starts it where its palette files are;
#   - the AppStream metainfo (appstreamcli validate --no-net);
#   - every icon at every size, a PNG of that size; a manual page per program;
#   - the installed plane_render: it loads no Qt library (it runs where only
#     the C and C++ libraries, libpng, libdeflate and zlib are), and BMP and
#     PNG files of the same render hold the same pixels (read by Pillow), for
#     each command.
# Usage: packaging/check-install.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")/.." && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT

# The desktop entries name the configured prefix (Path=), so install there.
install_prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
DESTDIR="$stage/root" cmake --install "$build" >/dev/null
root="$stage/root$install_prefix"
prefix="io.github.planeplot"
windows=(escape_explorer euler_plot_a euler_plot_b newton_plot_a newton_plot_b)
failed=0
fail() { echo "install check: $*" >&2; failed=1; }

for program in plane_render "${windows[@]}"; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is missing"
  [ -f "$root/share/man/man1/$program.1.gz" ] || fail "the manual page of $program is missing"
done
for palette in 00.bmp 01.bmp; do
  cmp -s "$here/palettes/$palette" "$root/share/planeplot/palettes/$palette" || fail "palette $palette is missing"
done
cmp -s "$here/packaging/copyright" "$root/share/doc/planeplot/copyright" || fail "share/doc/planeplot/copyright is missing"
gzip -t "$root/share/doc/planeplot/changelog.gz" 2>/dev/null || fail "share/doc/planeplot/changelog.gz is missing"

entries=()
for program in "${windows[@]}"; do
  entry="$root/share/applications/$prefix.$program.desktop"
  entries+=("$entry")
  [ -f "$entry" ] || { fail "desktop entry of $program is missing"; continue; }
  grep -qx "Exec=$program" "$entry" || fail "$entry does not start $program"
  for size in 16 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/$prefix.$program.png"
    file -b "$icon" | grep -q "^PNG image data, $size x $size," || fail "icon $icon is not a ${size}x${size} PNG"
  done
done
echo "-- desktop-file-validate"
if ! report="$(desktop-file-validate "${entries[@]}" 2>&1)" || grep -qE 'error|warning' <<<"$report"; then
  echo "$report"
  fail "desktop entries do not validate"
else
  echo "${#entries[@]} desktop entries valid"
fi
explorer_path="$(sed -n 's/^Path=//p' "$root/share/applications/$prefix.escape_explorer.desktop")"
[ "$explorer_path" = "$install_prefix/share/planeplot/palettes" ] || fail "the explorer's entry starts in '$explorer_path'"

echo "-- appstreamcli validate --no-net"
for metainfo in "$root"/share/metainfo/*.metainfo.xml; do
  if report="$(appstreamcli validate --no-net "$metainfo" 2>&1)"; then
    echo "$(basename "$metainfo"): $(tail -n 1 <<<"$report")"
  else
    echo "$report"
    fail "$metainfo does not validate"
  fi
done
[ "$(ls "$root"/share/metainfo | wc -l)" -eq 6 ] || fail "metainfo files are missing"

echo "-- installed plane_render: no Qt library; BMP and PNG pixels"
if ldd "$root/bin/plane_render" | grep -q 'libQt'; then
  fail "plane_render loads a Qt library"
fi
work="$stage/work"
mkdir -p "$work"
commands=("newton_a" "newton_b" "euler_a" "euler_b --step 0.33"
  "explorer --palettes $root/share/planeplot/palettes --picture mandel")
for command in "${commands[@]}"; do
  # shellcheck disable=SC2086  # the command's words
  (cd "$work" && LC_ALL=C "$root/bin/plane_render" $command --size 101 -o picture.bmp \
    && LC_ALL=C "$root/bin/plane_render" $command --size 101 -o picture.PNG) || { fail "plane_render $command failed"; continue; }
  if ! /usr/bin/python3 - "$work/picture.bmp" "$work/picture.PNG" <<'PY'
import sys
from PIL import Image
bmp, png = (Image.open(name) for name in sys.argv[1:3])
assert bmp.format == "BMP" and png.format == "PNG", (bmp.format, png.format)
assert png.mode == "RGB" and png.size == bmp.size
assert bmp.convert("RGB").tobytes() == png.tobytes(), "pixels differ"
PY
  then
    fail "plane_render $command: the PNG does not hold the BMP's pixels"
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "install check failed" >&2
  exit 1
fi
echo "install check passed: $(find "$stage/root" -type f | wc -l) files"
