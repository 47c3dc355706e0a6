#!/usr/bin/env python3
"""Time and peak memory of validating each hostile file (tests/python/hostile_pdfs.py)
with the default limits. Goals: each file under 10 s and under 1 GiB; the
files named in SECONDS_GOALS under their own, tighter time.

    PYTHONPATH=build/src/python .venv/bin/python bench/hostile_bench.py [--profiles A,B] [name ...]

Each validation runs in a fresh child process that reads the file from disk,
so its peak resident size is the validation's own (plus the interpreter and
the file's bytes). Prints one row per file and profile, then the slowest and
the largest, and exits 1 when a file misses a goal or the child fails."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "python"))

from hostile_pdfs import CASES  # noqa: E402

SECONDS_GOAL = 10.0
# Files whose cost once grew with a length the work per item must not depend on.
SECONDS_GOALS = {"tounicode_long_destination": 1.0}
MIB_GOAL = 1024

CHILD = """
import sys, time
import _tessora
path, profile = sys.argv[1], getattr(_tessora.ValidationProfile, sys.argv[2])
start = time.perf_counter()
try:
    outcome = "compliant" if _tessora.validate_pdf(path, profile).is_compliant else "not compliant"
except _tessora.ValidationError as error:
    outcome = "error: " + str(error).encode("ascii", "replace").decode()[:70]
elapsed = time.perf_counter() - start
# VmHWM is this process's own peak; ru_maxrss would carry the parent's size
# over from the fork.
peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
print(elapsed, peak // 1024, outcome)
"""


def measure(path, profile):
    done = subprocess.run([sys.executable, "-c", CHILD, path, profile], capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        return None, None, f"child exit {done.returncode}: {done.stderr.strip().splitlines()[-1:]}"
    seconds, mib, outcome = done.stdout.split(maxsplit=2)
    return float(seconds), int(mib), outcome.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--profiles", default="PDF_A_2B,PDF_UA_1")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    names = args.names or list(CASES)
    rows, missed = [], False
    print(f"{'file':34} {'profile':9} {'MiB in':>7} {'gen s':>6} {'seconds':>8} {'peak MiB':>9}  outcome")
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            start = time.perf_counter()
            data = CASES[name]()
            generated = time.perf_counter() - start
            path = os.path.join(folder, name + ".pdf")
            with open(path, "wb") as file:
                file.write(data)
            for profile in args.profiles.split(","):
                seconds, mib, outcome = measure(path, profile)
                slow = seconds is None or seconds > SECONDS_GOALS.get(name, SECONDS_GOAL) or mib > MIB_GOAL
                missed |= slow
                rows.append((name, profile, seconds or 0.0, mib or 0))
                print(f"{name:34} {profile:9} {len(data) / 2**20:7.1f} {generated:6.2f} "
                      f"{seconds or 0:8.3f} {mib or 0:9d}  {'MISSED ' if slow else ''}{outcome}", flush=True)
            os.remove(path)
    print("\nslowest:")
    for name, profile, seconds, mib in sorted(rows, key=lambda r: -r[2])[:10]:
        print(f"  {name:34} {profile:9} {seconds:8.3f} s {mib:6d} MiB")
    print("largest:")
    for name, profile, seconds, mib in sorted(rows, key=lambda r: -r[3])[:10]:
        print(f"  {name:34} {profile:9} {seconds:8.3f} s {mib:6d} MiB")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
