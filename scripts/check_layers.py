#!/usr/bin/env python3
"""Refuses includes in src/ that point up or sideways in the order of src/layers.txt.

Usage: check_layers.py [SRC_DIR]. Prints one line per offending include and a
count; exits 1 when there is any, or when a folder of src/ is not in the order.
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s+"([a-z_]+)/')


def read_layers(src):
    rank = {}
    with open(os.path.join(src, "layers.txt")) as f:
        lines = [l.split("#")[0].split() for l in f]
    for level, folders in enumerate(l for l in lines if l):
        for folder in folders:
            rank[folder] = level
    return rank


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    rank = read_layers(src)
    bad = []
    unknown = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)) and d not in rank)
    for folder in sorted(d for d in os.listdir(src) if d in rank):
        for dirpath, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in rank and m.group(1) != folder and rank[m.group(1)] >= rank[folder]:
                            bad.append(f"{os.path.relpath(path, src)}:{number} includes {m.group(1)}/")
    for line in bad:
        print(line)
    for folder in unknown:
        print(f"{folder}/ is not in layers.txt")
    print(f"layers: {len(bad)} includes against the order, {len(unknown)} folders outside it")
    return 1 if bad or unknown else 0


if __name__ == "__main__":
    sys.exit(main())
