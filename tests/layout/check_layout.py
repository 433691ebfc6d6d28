#!/usr/bin/env python3
"""The layout check: every include of the package library, the search engine,
the protocol handler, the viewer, the resources and the page viewer points
down the order below, never up or sideways into a folder that comes later,
so the folders form no cycle. Siblings (folders on one level, such as the
search engine and the protocol handler) include nothing of each other: what
both need lies below them.

Usage: check_layout.py SOURCE_DIR
Prints each include that breaks the order and exits 1; exits 0 when none does.
A header is found by its name: first beside the including file, else in any
folder of the order (a name held by several folders is fine when one of them
may be included).
"""
import os
import re
import sys

# Lowest first. A folder may include only from itself and from folders
# listed before it.
ORDER = [
    "platform", "platform/com", "platform/qt",
    "packagefs/include", "packagefs",
    "searchengine/include", "searchengine", "protocol/include", "protocol",
    "renderer/include",
    "resources", "resources/qt",
    "pageview/include", "pageview",
    "viewer/core/commands", "viewer/core/workers", "viewer/core/report",
    "viewer/core/settings", "viewer/core/topics",
    "viewer/core/catalogue", "viewer/core/channel",
    "viewer/bridge",
    "viewer/topic",
    "viewer/panes/contents", "viewer/panes/index", "viewer/panes/favorites",
    "viewer/search", "viewer/importer",
    "viewer/app/dialogs", "viewer/app",
]
CHECKED = ("packagefs", "searchengine", "protocol", "resources", "pageview", "viewer")
# Groups of folders on one level: a folder of one member includes no header
# that only another member holds.
SIBLINGS = [("searchengine", "protocol")]


def sibling_of(folder, holder):
    """Whether holder lies in another member of folder's sibling group."""
    top, other = folder.split("/")[0], holder.split("/")[0]
    return top != other and any(top in group and other in group for group in SIBLINGS)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def main(root):
    rank = {folder: i for i, folder in enumerate(ORDER)}
    where = {}  # header name -> folders of the order that hold it
    for folder in ORDER:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            print(f"layout: folder {folder} is missing")
            return 1
        for name in os.listdir(path):
            if name.endswith(".h"):
                where.setdefault(name, []).append(folder)
    faults = 0
    for top in CHECKED:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            folder = os.path.relpath(dirpath, root)
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                if folder not in rank:
                    print(f"layout: {folder}/{name} lies in a folder outside the order")
                    faults += 1
                    continue
                text = open(os.path.join(dirpath, name), encoding="utf-8", errors="replace").read()
                for header in INCLUDE.findall(text):
                    base = os.path.basename(header)
                    if os.path.exists(os.path.join(dirpath, header)):
                        continue
                    holders = where.get(base)
                    if not holders:
                        continue  # a system or third-party header
                    if not any(rank[h] < rank[folder] and not sibling_of(folder, h) for h in holders):
                        print(f"layout: {folder}/{name} includes {header} of {' or '.join(holders)}, "
                              f"which does not lie below it")
                        faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
