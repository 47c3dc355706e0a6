#!/usr/bin/env python3
"""Sets two builds of the validator side by side, run for run, on one core.

A change that must make validations cheaper proves it here: build the commit
before it into one folder, the change into another, and run

    before_after.py BEFORE_BUILD [AFTER_BUILD] [--repeats 7] [--core N]
    before_after.py BEFORE_BUILD [AFTER_BUILD] --all [--repeats 5]

The first form runs, in interleaved rounds with the order turning every round,
both builds' build/bench/validate_file under PDF/A-2b and PDF/UA-1 and
`mutool clean -d` on the four large documents of bench/compare.py, each pinned
to one core, and prints the medians of CPU seconds (user + system), each
build's ratio to `mutool clean -d`, the median of those ratios over the four
documents (the headline), after/before per document and the peak resident
memory of each build.

`--all` runs both builds under PDF/A-2b and PDF/UA-1 over every documentation
PDF that bench/report_compare.py validates and lists each file whose median
after is above its median before by more than the larger of the two builds'
run-to-run spreads (max - min of their rounds), with the totals.

Both forms note each document where a build refused it or failed, or where the
two builds judged it differently: such runs time other work.
"""
import argparse
import statistics
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compare  # noqa: E402  the benchmark's documents, installer and runner
import report_compare  # noqa: E402  the documentation PDFs

ROOT = Path(__file__).resolve().parent.parent
PROFILES = {"2b": compare.PDFA_2B, "ua1": compare.PDFUA_1}


def validate_file(build):
    path = Path(build) / "bench" / "validate_file"
    if not path.is_file():
        sys.exit(f"{path} is missing: build first")
    return str(path)


def interleaved(documents, commands, repeats, core):
    """runs[(document, command name)]: the runs of every round, the order of the
    commands turning every round so that none always runs first."""
    names = list(commands)
    runs = {(d, n): [] for d in documents for n in names}
    for r in range(repeats):
        order = names[r % len(names):] + names[:r % len(names)]
        for d in documents:
            for n in order:
                runs[d, n].append(compare.Run(commands[n](d), core))
    return runs


def verdict(run):
    """The verdict validate_file printed (without its seconds), or how it ended."""
    parts = run.output.split(None, 2)
    return parts[2].strip() if run.status == 0 and len(parts) == 3 else f"exit {run.status}"


def note_unlike_runs(runs, documents):
    """A build that failed or judged otherwise is timed for other work: say so
    beside the figures."""
    for d in documents:
        for p in PROFILES:
            verdicts = {w: {verdict(r) for r in runs[d, f"{w}-{p}"]} for w in ("before", "after")}
            if verdicts["before"] != verdicts["after"] or any(v.startswith(("error", "exit")) for s in verdicts.values() for v in s):
                print(f"  note: {d.name} {p}: before {sorted(verdicts['before'])}, after {sorted(verdicts['after'])}")


def median_cpu(runs):
    return statistics.median(r.cpu for r in runs)


def spread(runs):
    cpu = [r.cpu for r in runs]
    return max(cpu) - min(cpu)


def headline(args, before, after, core):
    documents = [Path(p) for p in compare.LARGE if Path(p).is_file()]
    with tempfile.TemporaryDirectory(prefix="tessora-before-after-") as scratch:
        out = str(Path(scratch) / "clean-out.pdf")
        commands = {"clean": lambda f: ["mutool", "clean", "-d", str(f), out]}
        for profile, number in PROFILES.items():
            commands[f"before-{profile}"] = lambda f, n=number: [before, str(f), str(n)]
            commands[f"after-{profile}"] = lambda f, n=number: [after, str(f), str(n)]
        runs = interleaved(documents, commands, args.repeats, core)
    print(f"CPU seconds on core {core}, medians of {args.repeats} interleaved rounds ({compare.load_average()})")
    print(f"{'document':24} {'clean':>7} " +
          " ".join(f"{w + '-' + p:>10}" for p in PROFILES for w in ("before", "after")) +
          " " + " ".join(f"{w + '/cl ' + p:>11}" for p in PROFILES for w in ("before", "after")) +
          " " + " ".join(f"{'a/b ' + p:>7}" for p in PROFILES) + f" {'peakMB b':>8} {'peakMB a':>8}")
    ratios = {(w, p): [] for w in ("before", "after") for p in PROFILES}
    for d in documents:
        clean = median_cpu(runs[d, "clean"])
        t = {(w, p): median_cpu(runs[d, f"{w}-{p}"]) for w in ("before", "after") for p in PROFILES}
        for key, value in t.items():
            ratios[key].append(value / clean)
        peak = {w: max(r.peak_mb for p in PROFILES for r in runs[d, f"{w}-{p}"]) for w in ("before", "after")}
        print(f"{d.name[:24]:24} {clean:7.3f} " +
              " ".join(f"{t[w, p]:10.3f}" for p in PROFILES for w in ("before", "after")) + " " +
              " ".join(f"{t[w, p] / clean:11.3f}" for p in PROFILES for w in ("before", "after")) + " " +
              " ".join(f"{t['after', p] / t['before', p]:7.3f}" for p in PROFILES) +
              f" {peak['before']:8.1f} {peak['after']:8.1f}")
    print("median over the documents of the ratio to mutool clean -d: " +
          ", ".join(f"{w} {p} {statistics.median(ratios[w, p]):.3f}" for p in PROFILES for w in ("before", "after")))
    note_unlike_runs(runs, documents)


def every_file(args, before, after, core):
    documents = report_compare.documentation_pdfs()
    commands = {}
    for profile, number in PROFILES.items():
        commands[f"before-{profile}"] = lambda f, n=number: [before, str(f), str(n)]
        commands[f"after-{profile}"] = lambda f, n=number: [after, str(f), str(n)]
    runs = interleaved(documents, commands, args.repeats, core)
    totals = {n: 0.0 for n in commands}
    slower = []
    for d in documents:
        for n in commands:
            totals[n] += median_cpu(runs[d, n])
        for p in PROFILES:
            b, a = runs[d, f"before-{p}"], runs[d, f"after-{p}"]
            excess = median_cpu(a) - median_cpu(b)
            if excess > max(spread(a), spread(b)):
                slower.append((d, p, median_cpu(b), median_cpu(a), max(spread(a), spread(b))))
    print(f"{len(documents)} documents, {args.repeats} interleaved rounds on core {core} ({compare.load_average()})")
    print("total CPU seconds of the medians: " + ", ".join(f"{n} {t:.2f}" for n, t in totals.items()))
    print(f"{len(slower)} (document, profile) pairs slower by more than their spread")
    for d, p, b, a, s in slower:
        print(f"  {d} {p}: before {b:.4f} after {a:.4f} spread {s:.4f}")
    note_unlike_runs(runs, documents)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before", help="the build folder of the commit before the change")
    parser.add_argument("after", nargs="?", default=str(ROOT / "build"), help="the build folder of the change (build/)")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--core", type=int, default=compare.default_core())
    parser.add_argument("--all", action="store_true", help="every documentation PDF instead of the four large ones")
    args = parser.parse_args()
    compare.ensure_packages(install=True)
    before, after = validate_file(args.before), validate_file(args.after)
    (every_file if args.all else headline)(args, before, after, args.core)


if __name__ == "__main__":
    main()
