#!/usr/bin/python3
"""Holds docs/layout.md's table of which folder includes which to the sources.

    include_table_test.py SOURCE_DIR

Reads the table under "Which way the dependencies point" (one row per folder or folders, its
second cell the folders it may include, "nothing of ours", words in brackets being notes) and every
`#include "..."` of the C and C++ files under the folders of the repository. An include names a
folder of ours by its first path component; a folder may include its own headers. Fails naming every
include the table does not allow, every folder of sources the table leaves out, and every row that
allows a folder not above it (the table's order is what keeps the includes free of cycles).
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
HEADING = "## Which way the dependencies point"


def folder_names(cell):
    """`run/`, `app/` -> ["run", "app"]."""
    return re.findall(r"`([^`/]+)/`", cell)


def allowed_names(cell):
    """base, run (a note), tools (notes, with commas) -> ["base", "run", "tools"]; none for
    "nothing of ours"."""
    without_notes = re.sub(r"\([^)]*\)", "", cell)
    if without_notes.strip() == "nothing of ours":
        return []
    return [name.strip() for name in without_notes.split(",") if name.strip()]


def read_table(layout_path):
    """The rows in order: (folders, allowed)."""
    with open(layout_path, encoding="utf-8") as file:
        text = file.read()
    if HEADING not in text:
        raise SystemExit(f"{layout_path}: no section '{HEADING}'")
    section = text.split(HEADING, 1)[1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 2 or not folder_names(cells[0]):
            continue
        rows.append((folder_names(cells[0]), allowed_names(cells[1])))
    if not rows:
        raise SystemExit(f"{layout_path}: no table of folders under '{HEADING}'")
    return rows


def source_files(source_dir, folder):
    for root, directories, files in os.walk(os.path.join(source_dir, folder)):
        directories[:] = [name for name in directories if not name.startswith(".")]
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(root, name)


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../..")
    rows = read_table(os.path.join(source_dir, "docs", "layout.md"))
    problems = []

    allowed = {}
    above = set()
    for folders, names in rows:
        for name in names:
            if name not in above:
                problems.append(f"docs/layout.md: the row of {', '.join(folders)} allows {name}, which is not above it")
        for folder in folders:
            allowed[folder] = set(names)
        above.update(folders)

    top_folders = sorted(name for name in os.listdir(source_dir)
                         if os.path.isdir(os.path.join(source_dir, name)) and not name.startswith(".")
                         and name not in ("build", "docs", "scripts"))
    for folder in top_folders:
        files = list(source_files(source_dir, folder))
        if folder not in allowed:
            if files:
                problems.append(f"docs/layout.md: no row for {folder}/, which holds sources")
            continue
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as file:
                for number, line in enumerate(file, start=1):
                    match = INCLUDE.match(line)
                    if not match or "/" not in match.group(1):
                        continue
                    included = match.group(1).split("/", 1)[0]
                    if included == folder or included not in top_folders:
                        continue
                    if included not in allowed[folder]:
                        where = os.path.relpath(path, source_dir)
                        problems.append(f"{where}:{number}: #include \"{match.group(1)}\": {folder}/ may not "
                                        f"include {included}/ (docs/layout.md)")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
