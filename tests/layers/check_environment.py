#!/usr/bin/env python3
"""Checks that the product reads the environment in one file per concern:
the renders' switches (PLANEPLOT_KERNEL, PLANEPLOT_SHORTCUTS, PLANEPLOT_CPU) in
core/render/render_switches.cpp, and the PATH that the video tool is looked
up on in programs/plane_render/film_video.cpp. Any other read of the environment in the
product's folders is reported: a switch that only one file reads is one a
newcomer finds, and one the manual pages can name.

Usage: check_environment.py SOURCE_DIR   (exit status 1 and a list on a violation)
"""
import pathlib
import re
import sys

PRODUCT = ["platform", "core", "escape", "euler", "newton", "explorer", "plotter", "programs"]
READERS = {
    "core/render/render_switches.cpp",
    "programs/plane_render/film_video.cpp",
}
# The C library's and Qt's ways to read the environment.
READ = re.compile(r"\b(getenv|secure_getenv|environ|qgetenv|qEnvironmentVariable\w*|QProcessEnvironment)\b")


def code_of(line: str) -> str:
    """The line without a // comment (a string holding // is rare enough here
    to be read as code up to it)."""
    return line.split("//", 1)[0]


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    problems = []
    for folder in PRODUCT:
        for file in sorted((root / folder).rglob("*")):
            if file.suffix not in {".h", ".cpp"}:
                continue
            relative = file.relative_to(root).as_posix()
            if relative in READERS:
                continue
            for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
                if READ.search(code_of(line)):
                    problems.append(f"{relative}:{number}: reads the environment: {line.strip()}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"only {', '.join(sorted(READERS))} may read the environment")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
