#!/usr/bin/env python3
"""Checks that every #include points down the layers, never up or sideways,
and that Qt stays in the window files and the Qt side of the platform.

Usage: check_layers.py SOURCE_DIR   (exit status 1 and a list on a violation)
"""
import pathlib
import re
import sys

# What each folder may include from the project, lowest layer first.
ALLOWED = {
    "platform": {"platform"},
    "platform/qt": {"platform", "platform/qt"},
    "core": {"platform", "core"},
    "euler": {"platform", "core", "euler"},
    "newton": {"platform", "core", "newton"},
    "escape": {"platform", "core", "escape"},
    "explorer": {"platform", "core", "escape", "explorer"},
    "plotter": {"platform", "core", "euler", "newton", "plotter"},
}
# The windows: the only files of the program layers that use Qt.
WINDOW_FILES = {"Unit1", "Unit2", "maskedit"}
QT_INCLUDE = re.compile(r'#\s*include\s*<Q')
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')


def folder_of(relative: pathlib.PurePath) -> str:
    parts = relative.parts
    if len(parts) > 2 and parts[0] == "platform" and parts[1] == "qt":
        return "platform/qt"
    return parts[0]


def layer_of_include(path: str) -> str:
    return "platform/qt" if path.startswith("platform/qt/") else path.split("/", 1)[0]


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in {".h", ".cpp"}:
            continue
        relative = file.relative_to(root)
        folder = folder_of(relative)
        if folder not in ALLOWED:
            continue
        window = folder in {"explorer", "plotter"} and file.stem in WINDOW_FILES
        allowed = set(ALLOWED[folder])
        if window:
            allowed.add("platform/qt")
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            if QT_INCLUDE.search(line) and folder != "platform/qt" and not window:
                problems.append(f"{relative}:{number}: Qt outside the windows: {line.strip()}")
            match = PROJECT_INCLUDE.search(line)
            if match and layer_of_include(match.group(1)) not in allowed:
                problems.append(f"{relative}:{number}: {folder} must not include {match.group(1)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
