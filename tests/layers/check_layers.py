#!/usr/bin/env python3
"""Checks that every #include points down the layers, never up or sideways,
and that Qt stays in the windows (the qt/ folders) and the Qt side of the
platform.

Usage: check_layers.py SOURCE_DIR   (exit status 1 and a list on a violation)
"""
import pathlib
import re
import sys

# The roles of core/, lowest first: each may include those before it.
CORE_ROLES = ["core/numbers", "core/image", "core/view", "core/lanes", "core/render"]
CORE_ALLOWED = {role: {"platform", *CORE_ROLES[:index + 1]} for index, role in enumerate(CORE_ROLES)}
ALL_CORE = set(CORE_ROLES)

# What each folder may include from the project, lowest layer first.
ALLOWED = {
    "platform": {"platform"},
    "platform/qt": {"platform", "platform/qt"},
    **CORE_ALLOWED,
    "euler": {"platform", *ALL_CORE, "euler"},
    "newton": {"platform", *ALL_CORE, "newton"},
    "escape": {"platform", *ALL_CORE, "escape"},
    "explorer": {"platform", *ALL_CORE, "escape", "explorer"},
    # The Qt side of the views: the record's keys and drops in the windows.
    "core/view/qt": {"platform", "platform/qt", *CORE_ALLOWED["core/view"], "core/view/qt"},
    "explorer/qt": {"platform", "platform/qt", *ALL_CORE, "core/view/qt", "escape", "explorer", "explorer/qt"},
    "plotter": {"platform", *ALL_CORE, "euler", "newton", "plotter"},
    "plotter/qt": {"platform", "platform/qt", *ALL_CORE, "core/view/qt", "euler", "newton", "plotter", "plotter/qt"},
}
# The folders whose files may use Qt.
QT_FOLDERS = {"platform/qt", "core/view/qt", "explorer/qt", "plotter/qt"}
QT_INCLUDE = re.compile(r'#\s*include\s*<Q')
PROJECT_INCLUDE = re.compile(r'#\s*include\s*"([^"]+)"')


def layer_of(path: str) -> str:
    """The layer of a file or include path: its first folder, or its first two
    where the first is split into layers (core/, and the qt/ folders), or
    three for the Qt side of a role of core/."""
    parts = path.split("/")
    if len(parts) > 3 and parts[0] == "core" and parts[2] == "qt":
        return "/".join(parts[:3])
    if len(parts) > 2 and (parts[0] == "core" or parts[1] == "qt"):
        return f"{parts[0]}/{parts[1]}"
    return parts[0]


def main() -> int:
    root = pathlib.Path(sys.argv[1])
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in {".h", ".cpp"}:
            continue
        relative = file.relative_to(root)
        folder = layer_of(relative.as_posix())
        if folder not in ALLOWED:
            if relative.parts[0] == "core":
                problems.append(f"{relative}: core/ files belong in one of {', '.join(CORE_ROLES)}")
            continue
        allowed = ALLOWED[folder]
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            if QT_INCLUDE.search(line) and folder not in QT_FOLDERS:
                problems.append(f"{relative}:{number}: Qt outside the windows: {line.strip()}")
            match = PROJECT_INCLUDE.search(line)
            if match and layer_of(match.group(1)) not in allowed:
                problems.append(f"{relative}:{number}: {folder} must not include {match.group(1)}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
