#!/usr/bin/env python3
"""Checks that the objects built for AVX-512 or AVX2 share no code with the others.

Code built for a wide target (between PLANEPLOT_AVX512_BEGIN and _END,
core/lanes/avx512_target.h, or a Highway target's namespace,
core/render/vector_targets.h) emits its own copy of every inline function and
template it defines. Where such a copy is a weak symbol that other
objects define too, the linker keeps one of the copies for the whole program,
and if it keeps the wide one, a lesser processor faults in code
that was meant to run everywhere. So the weak symbols of an object that
uses the wide registers must all be the vector code's own (namespace ext80,
or a Highway target's N_AVX3, N_AVX2 or N_SCALAR);
weak data (type information, say) holds no instructions and may be shared.

Usage: check_vector_objects.py BUILD_DIR   (exit status 1 and a list on a
violation; 0 with a note when no such object is found)
"""
import pathlib
import subprocess
import sys

# Weak functions ("V" and "u" are weak data: type information, the unique
# statics of inline functions, which hold no instructions).
WEAK_CODE = {"W"}
OWN_PREFIXES = ("ext80::", "N_AVX3::", "N_AVX2::", "N_SCALAR::", "hwy::N_AVX3::", "hwy::N_AVX2::",
                "hwy::N_SCALAR::")


def uses_wide_registers(obj: pathlib.Path) -> bool:
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", str(obj)], capture_output=True, text=True,
                         check=True).stdout
    return "%zmm" in out or "%ymm" in out


def weak_symbols(obj: pathlib.Path) -> list[str]:
    out = subprocess.run(["nm", "-C", "--defined-only", str(obj)], capture_output=True, text=True,
                         check=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in WEAK_CODE:
            names.append(parts[2])
    return names


def main() -> int:
    build = pathlib.Path(sys.argv[1])
    checked = 0
    problems = []
    for obj in sorted(build.rglob("*.o")):
        if "CMakeFiles" not in obj.parts or not uses_wide_registers(obj):
            continue
        checked += 1
        for name in weak_symbols(obj):
            if not name.startswith(OWN_PREFIXES):
                problems.append(f"{obj.relative_to(build)}: {name}")
    if problems:
        print("weak symbols shared with code built for any processor:")
        print("\n".join(problems))
        return 1
    print(f"{checked} objects with AVX-512 or AVX2 code, no shared weak symbols")
    return 0


if __name__ == "__main__":
    sys.exit(main())
