#!/usr/bin/env bash
# Renders a fixed set of plane_render cases (good views, failing actions,
# --keep-partial, several thread counts, every step of the Euler lists, deep
# Newton views) into OUT/, once per PLANEPLOT_KERNEL value and processor
# target (PLANEPLOT_CPU), keeping each case's file, messages and exit status.
# OUT/KERNEL holds the full processor's, OUT/CPU-KERNEL a lesser target's.
# Two such folders, made before and after a change, must be identical, and so
# must the folders of one run:
#   scripts/render-set.sh build/programs/plane_render /tmp/before
#   scripts/render-set.sh build/programs/plane_render /tmp/after
#   diff -r /tmp/before /tmp/after && echo identical
#   for d in /tmp/after/*/; do diff -r /tmp/after/reference "$d"; done
# CPUS="avx512" limits the run to the full processor (the targets the
# processor lacks are skipped either way).
set -uo pipefail
render="$(realpath "$1")"
out="$2"
here="$(cd "$(dirname "$0")/.." && pwd)"
pal="$here/palettes"
mkdir -p "$out"

cases=(
  "mandel|explorer --palettes $pal --picture mandel"
  "mandel-xxl|explorer --palettes $pal --picture mandel-xxl --size 800"
  "mandel-deep|explorer --palettes $pal $(for i in $(seq 30); do printf -- '--zoom-mandel L:97:230 '; done) --picture mandel --size 300"
  "julia-pick|explorer --palettes $pal --zoom-mandel L:95:190 --pick 100:200 --zoom-julia R:190:190 --picture julia --threads 3"
  "julia-go|explorer --palettes $pal --go -0,7526 0,2105 --picture julia-xxl --size 600"
  "julia-zero|explorer --palettes $pal --go 0 0 --picture julia-xxl --size 400"
  "mandel-cardioid|explorer --palettes $pal --zoom-mandel L:190:190 --zoom-mandel L:190:190 --picture mandel-xxl --size 500"
  "julia-rabbit|explorer --palettes $pal --go -0,1226 0,7449 --picture julia-xxl --size 400"
  "julia-basilica|explorer --palettes $pal --go -1 0 --zoom-julia L:95:190 --picture julia --threads 3"
  "explorer-bad-go|explorer --palettes $pal --go x 0 --pick 0:0 --picture julia --size 24 --keep-partial"
  "explorer-overflow|explorer --palettes $pal --go 1e2500 0 --picture julia-xxl --size 64"
  "explorer-overflow-partial|explorer --palettes $pal --go 0 -1e2500 --picture julia-xxl --size 64 --keep-partial"
  "explorer-missing|explorer --palettes /nonexistent --picture mandel --keep-partial"
  "euler-a|euler_a --size 200"
  "euler-a-tiny|euler_a --step 1E-120 --size 120"
  "euler-b|euler_b --step 0,05 --size 160 --threads 3"
  "euler-b-deep|euler_b --step 2,30 $(for i in $(seq 40); do printf -- '--click L:240:240 '; done) --size 160"
  "euler-b-overflow|euler_b --step 5e307 --size 32"
  "euler-b-overflow-partial|euler_b --step 5e307 --size 64 --keep-partial"
  "euler-bad-step|euler_a --step abc --keep-partial"
  "newton-a|newton_a --click L:100:300 --click R:10:10"
  "newton-a-out|newton_a $(for i in $(seq 405); do printf -- '--click R:240:240 '; done) --size 120"
  "newton-b|newton_b --size 300"
  "newton-b-deep-partial|newton_b $(for i in $(seq 63); do printf -- '--click L:240:240 '; done) --size 64 --keep-partial"
  "newton-b-deep|newton_b $(for i in $(seq 63); do printf -- '--click L:240:240 '; done) --size 64"
  "euler-b-near-one|euler_b --step 1,80 --view 1 0 0x1p-30 --size 160"
  "euler-a-near-one|euler_a --step 0,33 --view 1 0 0x1p-40 --size 120"
  "euler-b-near-i|euler_b --step 0,75 --view 0 1 0x1p-20 --size 120"
  "newton-a-meet|newton_a --view -0.7937005262486666 0 0x1p-39 --size 200"
  "newton-b-meet|newton_b --view -0.757858283255199 0 0x1p-39 --size 200"
  "newton-b-pole|newton_b --view 0 0 0x1p-30 --size 160"
)
for step in 2,30 1,80 1,40 0,75 0,66 0,33 0,20 0,05; do
  cases+=("euler-a-step-$step|euler_a --step $step --size 200")
  cases+=("euler-b-step-$step|euler_b --step $step --size 200")
done

cpus="${CPUS:-avx512 avx2 baseline}"

for cpu in $cpus; do
  kernels="reference x87 vector"
  # The checked reference loops use nothing a target decides.
  [ "$cpu" = avx512 ] || kernels="x87 vector"
  for kernel in $kernels; do
    dir="$out/$kernel"
    [ "$cpu" = avx512 ] || dir="$out/$cpu-$kernel"
    mkdir -p "$dir"
    for c in "${cases[@]}"; do
      name="${c%%|*}"
      args="${c#*|}"
      rm -f "$dir/$name.bmp"
      # shellcheck disable=SC2086
      LC_ALL=de_DE.UTF-8 PLANEPLOT_CPU=$cpu PLANEPLOT_KERNEL=$kernel "$render" $args -o "$dir/$name.bmp" \
        >"$dir/$name.out" 2>"$dir/$name.err"
      echo "$?" >"$dir/$name.status"
    done
  done
done
