#!/usr/bin/env python3
"""Runs whole validations over real documents and compares two runs' reports.

A change that must not change verdicts proves it here: run the reports before the
change, run them after, compare.

    report_compare.py run OUT [FOLDER ...] [--profiles ...] [--jobs N]
    report_compare.py compare BEFORE AFTER [--expect RULE ...]

`run` validates every PDF under the folders (default: the documentation folders of
the packages bench/compare.py installs, which it installs with apt-get when they are
missing) under each profile, each validation in a child process of its own so that a
crash or a hang costs one record, and writes one JSON record per file and profile into
OUT: the whole JSON report, the failures with their object ids and categories, the
check counts, the document facts, or the ValidationError text.

`compare` prints, per rule identifier, the files that gained or lost it, then every
record whose failure list (rule, message, object id, in report order), check counts,
verdict or error differs. It exits 1 when anything differs outside the rule
identifiers given with --expect (a rule identifier matches in any profile's prefix:
PDFA1B-X-001 also matches PDFA2B-X-001), and 0 otherwise.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import subprocess
import sys
from collections import Counter, defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_PROFILES = ["PDF_A_1B", "PDF_A_2B", "PDF_A_2U", "PDF_A_3A", "PDF_UA_1"]
CHILD_TIMEOUT = 600

# Runs in the child: one validation, one record on stdout.
CHILD = r"""
import json, sys
import _tessora as t
path, profile = sys.argv[1], sys.argv[2]
record = {"file": path, "profile": profile}
try:
    r = t.validate_pdf(path, getattr(t.ValidationProfile, profile))
except t.ValidationError as e:
    record["error"] = str(e)
else:
    record["report"] = json.loads(r.to_json())
    record["compliant"] = r.is_compliant
    record["preliminary"] = r.preliminary
    record["checks"] = [r.checks.total, r.checks.passed, r.checks.failed]
    record["failures"] = [
        [f.rule_id, f.message,
         None if f.object_id is None else [f.object_id.object_number, f.object_id.generation],
         str(f.category)]
        for f in r.failures]
    d = r.document
    record["document"] = None if d is None else [d.version, d.encrypted, d.page_count, d.object_count]
print(json.dumps(record))
"""


def documentation_pdfs():
    sys.path.insert(0, str(ROOT / "bench"))
    import compare  # the benchmark's own package list and installer

    compare.ensure_packages(install=True)
    folders = set()
    for package in compare.PACKAGES:
        listing = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout
        folders |= {Path(*Path(p).parts[:5]) for p in listing.splitlines()
                    if p.startswith("/usr/share/doc/") and len(Path(p).parts) > 5}
    return pdfs_under(sorted(folders))


def pdfs_under(folders):
    found = []
    for folder in folders:
        folder = Path(folder)
        found += [folder] if folder.is_file() else [p for p in folder.rglob("*.pdf") if p.is_file()]
    return sorted(set(found))


def record_name(path, profile):
    digest = hashlib.sha1(str(path).encode()).hexdigest()[:10]
    return f"{re.sub(r'[^A-Za-z0-9._-]', '_', path.name)}.{digest}.{profile}.json"


def validate_one(python, module_path, path, profile, out):
    env = dict(os.environ, PYTHONPATH=module_path)
    try:
        done = subprocess.run([python, "-c", CHILD, str(path), profile], capture_output=True, text=True,
                              env=env, timeout=CHILD_TIMEOUT)
        if done.returncode == 0:
            text = done.stdout
        else:
            text = json.dumps({"file": str(path), "profile": profile,
                               "error": f"child exited with {done.returncode}: {done.stderr.strip()[-400:]}"})
    except subprocess.TimeoutExpired:
        text = json.dumps({"file": str(path), "profile": profile, "error": f"timeout after {CHILD_TIMEOUT} s"})
    (out / record_name(path, profile)).write_text(text)


def run(args):
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    documents = pdfs_under(args.folders) if args.folders else documentation_pdfs()
    jobs = [(p, prof) for p in documents for prof in args.profiles]
    # Largest first, so that the long validations do not trail at the end.
    jobs.sort(key=lambda j: -j[0].stat().st_size)
    print(f"{len(documents)} documents, {len(args.profiles)} profiles, {len(jobs)} validations into {out}")
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for n, _ in enumerate(pool.map(lambda j: validate_one(args.python, args.module_path, j[0], j[1], out),
                                       jobs), 1):
            if n % 250 == 0:
                print(f"  {n}/{len(jobs)}", flush=True)
    return 0


def load(folder):
    records = {}
    for f in Path(folder).glob("*.json"):
        r = json.loads(f.read_text())
        records[(r["file"], r["profile"])] = r
    return records


def base_rule(rule):
    """A rule identifier without its PDF/A part-and-level prefix, so that --expect matches every profile."""
    return re.sub(r"^PDFA[123][ABU]-", "PDFA-", rule)


def rules_of(record):
    """How many failures each rule identifier (or the error) has in a record."""
    counts = Counter(f[0] for f in record.get("failures", []))
    if "error" in record:
        counts["error: " + record["error"]] += 1
    return counts


def differences(a, b):
    """The fields of one record that differ, by name."""
    keys = ["error", "compliant", "preliminary", "checks", "failures", "document"]
    return [k for k in keys if a.get(k) != b.get(k)]


def compare(args):
    before, after = load(args.before), load(args.after)
    expected = {base_rule(r) for r in args.expect}
    gained, lost = defaultdict(list), defaultdict(list)
    changed = []
    unexpected = 0
    for key in sorted(set(before) | set(after)):
        if key not in before or key not in after:
            print(f"only in {'after' if key not in before else 'before'}: {key[0]} {key[1]}")
            unexpected += 1
            continue
        a, b = before[key], after[key]
        fields = differences(a, b)
        if not fields:
            continue
        ra, rb = rules_of(a), rules_of(b)
        for r in rb - ra:
            gained[r].append(key)  # more failures of that rule than before
        for r in ra - rb:
            lost[r].append(key)
        changed.append((key, fields))
        # Expected: the records agree once the failures of expected rules are set aside, and
        # counts or the verdict moved only together with such failures.
        fa = [f for f in a.get("failures", []) if base_rule(f[0]) not in expected]
        fb = [f for f in b.get("failures", []) if base_rule(f[0]) not in expected]
        same_failures = a.get("failures") == b.get("failures")
        if any(a.get(k) != b.get(k) for k in ("error", "document", "preliminary")) or fa != fb \
                or (same_failures and (a.get("checks") != b.get("checks") or a.get("compliant") != b.get("compliant"))):
            unexpected += 1
            print(f"UNEXPECTED {key[0]} {key[1]}: {', '.join(fields)}")

    def per_rule(title, table):
        if not table:
            return
        print(title)
        for rule in sorted(table):
            mark = "" if base_rule(rule) in expected else "  (not expected)"
            files = sorted({k[0] for k in table[rule]})
            print(f"  {rule}: {len(table[rule])} reports, {len(files)} files{mark}")
            for f in files[: args.list]:
                print(f"      {f}")

    per_rule("rules with more failures after (reports, files):", gained)
    per_rule("rules with fewer failures after (reports, files):", lost)
    print(f"{len(before)} reports before, {len(after)} after; {len(changed)} differ; {unexpected} unexpectedly")
    if args.verbose:
        for key, fields in changed:
            print(f"  {key[0]} {key[1]}: {', '.join(fields)}")
    return 1 if unexpected else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run", help="validate every PDF and write the records")
    r.add_argument("out")
    r.add_argument("folders", nargs="*", help="folders or files (default: the benchmark's documentation PDFs)")
    r.add_argument("--profiles", nargs="+", default=DEFAULT_PROFILES)
    r.add_argument("--jobs", type=int, default=os.cpu_count())
    r.add_argument("--python", default=sys.executable)
    r.add_argument("--module-path", default=str(ROOT / "build" / "src" / "python"),
                   help="the folder holding the built _tessora module (default build/src/python)")
    c = sub.add_parser("compare", help="compare two folders of records")
    c.add_argument("before")
    c.add_argument("after")
    c.add_argument("--expect", nargs="*", default=[], help="rule identifiers whose changes are expected")
    c.add_argument("--list", type=int, default=5, help="files listed per rule (default 5)")
    c.add_argument("--verbose", action="store_true", help="list every record that differs")
    args = parser.parse_args()
    return run(args) if args.command == "run" else compare(args)


if __name__ == "__main__":
    sys.exit(main())
