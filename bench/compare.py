#!/usr/bin/env python3
"""Sets whole validations beside MuPDF on large real documents.

Downloads nothing itself: the documents come from Debian documentation
packages (texlive-pictures-doc, octave-doc, gnuplot-doc), which it installs
through apt-get when they are missing, with mupdf-tools and qpdf.

In one run, alternating the commands and at least five times over, it runs
for every document:
  ours-2b   build/bench/validate_file FILE 2    (whole validation, PDF/A-2b)
  ours-ua1  build/bench/validate_file FILE 11   (whole validation, PDF/UA-1)
  clean     mutool clean -d FILE OUT            (decompress and rewrite everything)
  draw      mutool draw -F txt -o /dev/null FILE (interpret all content and fonts)
each command twice a round: once pinned to one core (taskset), once free to
use every core. The headline table gives the medians of the pinned runs' CPU
seconds (user + system of the child), what a machine validating many files
at once pays: it has no idle cores to lend to the validator's worker pool.
The second table gives the medians of the free runs' wall seconds. Both give
the ratios ours/clean (goal <= 1.0) and ours/draw (goal <= 0.3), and the
headline one pages/s, MB/s and peak memory (goal: input size + 100 MB).
pgfmanual.pdf and octave.pdf are also rewritten without object streams
(qpdf --object-streams=disable, the layout of every PDF/A-1 file) and each
pair is set side by side, in CPU seconds on one core and in wall seconds (goal:
the rewrite costs at most 1.1 times the original's CPU in whole validations).
Then a linearity check (one page repeated 10 and 100 times; one page whose
content is repeated 10 and 100 times; 300 and 3,000 pages drawing one shared
100 KB form, and sharing one 30 KB content stream; one content stream just
under the decoded-size limit of a stream, with its peak memory) and the speed-up of a Python thread
pool running _tessora.validate_pdf over many files.

    .venv/bin/python bench/compare.py [--repeats 5] [--small 24] [--build build] [--core N]

Other load on the machine shows least in the CPU seconds of pinned runs and
most in wall seconds: the ratios are measured side by side, the rounds
interleaved, and the load average is printed beside every table.
"""

import argparse
import concurrent.futures
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PACKAGES = ["mupdf-tools", "qpdf", "texlive-pictures-doc", "octave-doc", "gnuplot-doc"]
LARGE = [
    "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf",
    "/usr/share/doc/octave/octave.pdf",
    "/usr/share/doc/gnuplot/gnuplot.pdf",
    "/usr/share/doc/texlive-doc/latex/pgfplots/pgfplots.pdf",
]
# Rewritten without object streams and compared with the originals.
WITHOUT_OBJECT_STREAMS = LARGE[:2]
MIN_ROUNDS = 5  # fewer rounds let one disturbed run move a median
MAX_DECODED_STREAM_SIZE = 33554432  # the default of SafetyLimits
PDFA_2B, PDFUA_1 = 2, 11
GOAL_CLEAN, GOAL_DRAW, GOAL_MEMORY_MB = 1.0, 0.3, 100
GOAL_WITHOUT_OBJECT_STREAMS = 1.1


def ensure_packages(install):
    missing = [p for p in PACKAGES if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    if not missing:
        return
    if not install:
        sys.exit(f"missing packages: {' '.join(missing)} (run without --no-install)")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq"] + missing, check=True, env=env,
                   stdout=subprocess.DEVNULL)


def small_documents(count, folder, exclude):
    """Every `len/count`-th PDF of 50 KB to 3 MB under `folder`, sorted by path."""
    found = sorted(p for p in Path(folder).rglob("*.pdf")
                   if p.is_file() and 50_000 <= p.stat().st_size <= 3_000_000 and str(p) not in exclude)
    if len(found) <= count:
        return found
    step = len(found) / count
    return [found[int(i * step)] for i in range(count)]


def page_count(path):
    out = subprocess.run(["qpdf", "--show-npages", str(path)], capture_output=True, text=True)
    try:
        return int(out.stdout.strip())
    except ValueError:
        return 0


class Run:
    """One process: wall seconds, CPU seconds, peak resident MB and output;
    with `core`, the process and its threads run on that core only."""

    def __init__(self, command, core=None):
        if core is not None:
            command = ["taskset", "-c", str(core)] + command  # taskset execs: the usage is the command's
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.output = proc.stdout.read()
        proc.stdout.close()
        _, status, usage = os.wait4(proc.pid, 0)
        self.wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)  # already reaped here
        self.status = proc.returncode
        self.cpu = usage.ru_utime + usage.ru_stime
        self.peak_mb = usage.ru_maxrss / 1024


def median(values):
    return statistics.median(values) if values else float("nan")


def load_average():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def tools(validate_file, out):
    return {
        "ours-2b": lambda f: [validate_file, str(f), str(PDFA_2B)],
        "ours-ua1": lambda f: [validate_file, str(f), str(PDFUA_1)],
        "clean": lambda f: ["mutool", "clean", "-d", str(f), out],
        "draw": lambda f: ["mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", str(f)],
    }


def default_core():
    """The last core this process may run on (the first ones are where a
    shell's other work tends to land)."""
    return max(os.sched_getaffinity(0))


def compare(documents, repeats, validate_file, scratch, core):
    """The runs per (document, tool, "pinned" or "free"): each command runs
    once pinned to `core` and once free in every round; the order of the
    tools turns every round so that none always runs first."""
    commands = tools(validate_file, str(scratch / "clean-out.pdf"))
    names = list(commands)
    runs = {(d, n, how): [] for d in documents for n in names for how in ("pinned", "free")}
    verdicts = {}
    for r in range(repeats):
        order = names[r % len(names):] + names[:r % len(names)]
        for d in documents:
            for n in order:
                for how, pin in (("pinned", core), ("free", None)):
                    run = Run(commands[n](d), pin)
                    runs[d, n, how].append(run)
                    if n.startswith("ours"):
                        verdicts[d, n] = (run.output.split(None, 2)[2].strip() if run.output.count(" ") >= 2
                                          else "no output")
    return runs, verdicts


def cpu_seconds(run):
    return run.cpu


def wall_seconds(run):
    return run.wall


def print_comparison(title, documents, runs, verdicts, pages, core, rounds):
    print(f"\n== {title}: CPU seconds (user + system) on core {core}, every command pinned there,"
          f" medians of {rounds} rounds ({load_average()})")
    print_table(documents, runs, verdicts, pages, "pinned", cpu_seconds)
    print(f"(after the table: {load_average()})")
    print(f"\n== {title}: wall seconds with every core free, medians of {rounds} rounds ({load_average()})")
    print_table(documents, runs, verdicts, pages, "free", wall_seconds)
    cpu = sum(median([r.cpu for r in runs[d, "ours-2b", "free"]]) for d in documents)
    wall = sum(median([r.wall for r in runs[d, "ours-2b", "free"]]) for d in documents)
    print(f"ours-2b with every core free: CPU seconds {cpu:.3f} beside wall {wall:.3f}")


def print_table(documents, runs, verdicts, pages, how, seconds):
    names = ["ours-2b", "ours-ua1", "clean", "draw"]
    print(f"{'document':28} {'pages':>5} {'MB':>6} " + " ".join(f"{n:>9}" for n in names) +
          f" {'2b/clean':>8} {'ua/clean':>8} {'2b/draw':>8} {'ua/draw':>8} {'pages/s':>8} {'MB/s':>6} {'peakMB':>7} {'goalMB':>6}")
    ratios = {"2b/clean": [], "ua1/clean": [], "2b/draw": [], "ua1/draw": []}
    totals = {n: 0.0 for n in names}
    total_pages = total_mb = 0
    worst_peak_excess = None
    for d in documents:
        t = {n: median([seconds(r) for r in runs[d, n, how]]) for n in names}
        for n in names:
            totals[n] += t[n]
        mb = d.stat().st_size / 1e6
        total_mb += mb
        total_pages += pages[d]
        ours = t["ours-2b"]
        peak = max(r.peak_mb for n in ("ours-2b", "ours-ua1") for r in runs[d, n, how])
        goal = d.stat().st_size / 2**20 + GOAL_MEMORY_MB
        excess = peak - goal
        worst_peak_excess = excess if worst_peak_excess is None else max(worst_peak_excess, excess)
        row = [t["ours-2b"] / t["clean"], t["ours-ua1"] / t["clean"], t["ours-2b"] / t["draw"], t["ours-ua1"] / t["draw"]]
        for key, value in zip(ratios, row):
            ratios[key].append(value)
        print(f"{d.name[:28]:28} {pages[d]:5} {mb:6.2f} " + " ".join(f"{t[n]:9.3f}" for n in names) +
              " " + " ".join(f"{v:8.2f}" for v in row) +
              f" {pages[d] / ours:8.0f} {mb / ours:6.1f} {peak:7.1f} {goal:6.0f}")
    for d in documents:
        if verdicts.get((d, "ours-2b"), "").startswith("error") or any(r.status for r in runs[d, "ours-2b", how]):
            print(f"  note: {d.name}: {verdicts.get((d, 'ours-2b'))}")
    ours = totals["ours-2b"]
    print(f"{'sum':28} {total_pages:5} {total_mb:6.1f} " + " ".join(f"{totals[n]:9.3f}" for n in names) +
          f" {totals['ours-2b'] / totals['clean']:8.2f} {totals['ours-ua1'] / totals['clean']:8.2f}"
          f" {totals['ours-2b'] / totals['draw']:8.2f} {totals['ours-ua1'] / totals['draw']:8.2f}"
          f" {total_pages / ours:8.0f} {total_mb / ours:6.1f}")
    print("median over the documents: " + ", ".join(f"{k} {median(v):.2f}" for k, v in ratios.items()) +
          f"  (goals: /clean <= {GOAL_CLEAN}, /draw <= {GOAL_DRAW});"
          f" peak memory {'within' if worst_peak_excess <= 0 else 'over'} input + {GOAL_MEMORY_MB} MB"
          f" (worst margin {-worst_peak_excess:.0f} MB)")


# --- without object streams ---------------------------------------------------

def without_object_streams(documents, scratch):
    """(original, rewrite) pairs; the rewrites go into `scratch`."""
    pairs = []
    for original in documents:
        rewrite = scratch / f"{original.stem}-without-object-streams.pdf"
        subprocess.run(["qpdf", "--object-streams=disable", str(original), str(rewrite)], check=True)
        pairs.append((original, rewrite))
    return pairs


def print_pairs(pairs, runs, core):
    for how, seconds, what in (("pinned", cpu_seconds, f"CPU seconds on core {core}"),
                               ("free", wall_seconds, "wall seconds with every core free")):
        print(f"\n== without object streams / with, {what} ({load_average()})")
        print(f"{'document':28} {'MB':>6} {'MB no-os':>8} " +
              " ".join(f"{n + ' x':>11}" for n in ("ours-2b", "ours-ua1", "clean")))
        for original, rewrite in pairs:
            ratios = [median([seconds(r) for r in runs[rewrite, n, how]]) /
                      median([seconds(r) for r in runs[original, n, how]])
                      for n in ("ours-2b", "ours-ua1", "clean")]
            print(f"{original.name[:28]:28} {original.stat().st_size / 1e6:6.2f} {rewrite.stat().st_size / 1e6:8.2f} " +
                  " ".join(f"{v:11.2f}" for v in ratios))
    print(f"(goal for ours: <= {GOAL_WITHOUT_OBJECT_STREAMS} in CPU seconds)")


# --- linearity -------------------------------------------------------------

def repeated_pages(source, page, times, target):
    subprocess.run(["qpdf", "--empty", "--pages", str(source), ",".join([str(page)] * times), "--", str(target)],
                   check=True)


def pdf_file(objects):
    """A PDF from object bodies numbered 1..n, object 1 the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(dictionary, data):
    packed = zlib.compress(data)
    return b"<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (dictionary, len(packed)) + packed + b"\nendstream"


def content_block(lines):
    """Paths and text in the font /F1, about 180 bytes a line."""
    block = bytearray()
    for line in range(lines):
        block += b"q 0.%d g %d %d 20 10 re f Q\n" % (line % 10, 30 + line % 40, 40 + line % 40 * 18)
        block += b"q 1 0 0 1 %d %d cm 0 0 m 50 20 l 80 5 100 30 40 60 c S Q\n" % (line % 40 * 3, line % 40 * 17)
        block += b"BT /F1 9 Tf 60 %d Td (The quick brown fox jumps over the lazy dog %d) Tj ET\n" % (
            40 + line % 40 * 18, line)
    return bytes(block)


def font_objects(first):
    """An embedded TrueType font as objects numbered from `first`."""
    font = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").read_bytes()
    widths = b" ".join(b"600" for _ in range(32, 127))
    return [
        b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 /Widths [%s]"
        b" /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>" % (widths, first + 1),
        b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232]"
        b" /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 %d 0 R >>" % (first + 2),
        stream(b"/Length1 %d" % len(font), font),
    ]


def repeated_content(times, target, block=None):
    """One page whose content, text in an embedded font and paths, is one
    block repeated `times` times."""
    block = block or content_block(400)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>"
        b" /Contents 4 0 R >>",
        stream(b"", block * times),
    ] + font_objects(5)
    target.write_bytes(pdf_file(objects))


def content_just_under_the_stream_limit(target):
    """One page whose one content stream decodes to just under the
    decoded-size limit of a stream."""
    block = content_block(400)
    repeated_content((MAX_DECODED_STREAM_SIZE - 4096) // len(block), target, block)


def shared_content(pages, target, form):
    """`pages` pages that all draw the same content: one 100 KB form drawn by
    each page's own small stream (`form`), or one 30 KB content stream that
    every page has as its /Contents."""
    block = content_block(550 if form else 165)
    kids = b" ".join(b"%d 0 R" % (10 + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >>", block),
        stream(b"", b"q /Fm1 Do Q" if form else block),
        b"null",
    ] + font_objects(6) + [b"null"]
    resources = b"<< /Font << /F1 6 0 R >> /XObject << /Fm1 3 0 R >> >>"
    for _ in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %s /Contents %s >>"
                       % (resources, b"4 0 R"))
    if form:
        # Each page its own stream, so that only the form is shared.
        for i in range(pages):
            objects[9 + i] = objects[9 + i].replace(b"/Contents 4 0 R", b"/Contents %d 0 R" % (10 + pages + i))
            objects.append(stream(b"", b"q /Fm1 Do Q"))
    target.write_bytes(pdf_file(objects))


def inner_seconds(validate_file, path, repeats):
    """Median of the validation's own seconds, process start left out."""
    times = []
    for _ in range(repeats):
        run = Run([validate_file, str(path), str(PDFA_2B)])
        times.append(float(run.output.split()[1]))
    return median(times)


def linearity(source, validate_file, scratch, repeats):
    print(f"\n== linearity ({load_average()})")
    pages = page_count(source)
    page = max(1, pages // 2)
    cases = []
    for times in (1, 10, 100):
        target = scratch / f"pages-{times}.pdf"
        repeated_pages(source, page, times, target)
        cases.append(("page", f"{source.name} page {page} x{times}", times, target))
    for times in (1, 10, 100):
        target = scratch / f"content-{times}.pdf"
        repeated_content(times, target)
        cases.append(("content", f"one page, content block x{times}", times, target))
    for times in (300, 3000):
        for form in (True, False):
            target = scratch / f"shared-{'form' if form else 'content'}-{times}.pdf"
            shared_content(times, target, form)
            kind = "form" if form else "shared"
            cases.append((kind, f"{times} pages, one {'100 KB form' if form else '30 KB stream'}", times, target))
    measured = {(kind, times): inner_seconds(validate_file, target, repeats) for kind, _, times, target in cases}
    for kind, label, times, target in cases:
        t = measured[kind, times]
        first = min(n for k, n in measured if k == kind)
        verdict = Run([validate_file, str(target), str(PDFA_2B)]).output.split(None, 2)[2].strip()
        print(f"{label:36} {target.stat().st_size / 1e6:7.2f} MB {t:8.4f} s  x{t / measured[kind, first]:6.1f}"
              f" of x{first}  {verdict[:60]}")
    for kind in ("page", "content"):
        print(f"{kind:8}: 100x / 10x = {measured[kind, 100] / measured[kind, 10]:.1f} (linear: 10),"
              f" 10x / 1x = {measured[kind, 10] / measured[kind, 1]:.1f}")
    for kind in ("form", "shared"):
        print(f"{kind:8}: 3000 pages / 300 = {measured[kind, 3000] / measured[kind, 300]:.1f} (linear: 10)")
    target = scratch / "one-stream.pdf"
    content_just_under_the_stream_limit(target)
    runs = [Run([validate_file, str(target), str(PDFA_2B)]) for _ in range(repeats)]
    print(f"one stream just under the stream limit: {median([float(r.output.split()[1]) for r in runs]):.3f} s,"
          f" peak {max(r.peak_mb for r in runs):.0f} MB (goal {GOAL_MEMORY_MB} MB)")


# --- thread pool ------------------------------------------------------------

def thread_scaling(files, build, rounds):
    sys.path.insert(0, str(build / "src" / "python"))
    import _tessora

    profile = _tessora.ValidationProfile.PDF_A_2B
    # Largest first, so the last tasks to start are short ones.
    work = sorted(files, key=lambda p: -p.stat().st_size) * rounds

    def waited():
        """Seconds this thread has spent runnable but waiting for a CPU."""
        try:
            with open("/proc/thread-self/schedstat") as f:
                return int(f.read().split()[1]) / 1e9
        except (OSError, IndexError, ValueError):
            return 0.0

    def one(path):
        start, queued = time.perf_counter(), waited()
        try:
            _tessora.validate_pdf(str(path), profile)
        except _tessora.ValidationError:
            pass
        return time.perf_counter() - start, waited() - queued

    longest = max(one(path)[0] for path in work[:len(files)])  # also warms the page cache and the module
    cores = os.cpu_count() or 1
    widths = sorted({1, 2, 4, cores})
    print(f"\n== thread pool, {len(work)} validations of {len(files)} files, {cores} cores ({load_average()})")
    serial = None
    for width in widths:
        usage = resource.getrusage(resource.RUSAGE_SELF)
        start = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(max_workers=width) as pool:
            tasks = list(pool.map(one, work))
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_SELF)
        cpu = (after.ru_utime - usage.ru_utime) + (after.ru_stime - usage.ru_stime)
        if serial is None:
            serial = (wall, cpu)
        # A validation's time is on a CPU, queued for one (the machine's other
        # load), or blocked (locks, the interpreter lock, I/O): only the last
        # would mean something in the library serialises.
        task_wall = sum(t for t, _ in tasks)
        queued = sum(q for _, q in tasks)
        print(f"{width:2} threads: {wall:7.3f} s wall, {cpu:7.3f} s CPU, speed-up {serial[0] / wall:5.2f}"
              f" (goal {0.75 * width:.2f}), CPU per validation x{cpu / serial[1]:.2f} of one thread;"
              f" of the validations' {task_wall:.2f} s: queued for a CPU {queued:.2f} s,"
              f" blocked {max(0.0, task_wall - cpu - queued):.2f} s  ({load_average()})")
    print(f"the longest validation ({longest:.3f} s) bounds the speed-up at {serial[0] / longest:.1f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("--repeats", type=int, default=MIN_ROUNDS,
                        help=f"rounds of every command (default and least {MIN_ROUNDS})")
    parser.add_argument("--core", type=int, default=default_core(),
                        help="the core the pinned runs use (default: the last one this process may use)")
    parser.add_argument("--small", type=int, default=32, help="number of smaller documents (default 32)")
    parser.add_argument("--small-folder", default="/usr/share/doc", help="where the smaller documents are found")
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build folder (default build/)")
    parser.add_argument("--no-install", action="store_true", help="fail instead of installing missing packages")
    parser.add_argument("--thread-rounds", type=int, default=4, help="times the pool validates each smaller document")
    parser.add_argument("--skip", action="append", default=[],
                        choices=["large", "without-object-streams", "small", "linearity", "threads"])
    args = parser.parse_args()
    if args.repeats < MIN_ROUNDS:
        parser.error(f"--repeats must be at least {MIN_ROUNDS}")

    ensure_packages(not args.no_install)
    build = Path(args.build)
    validate_file = str(build / "bench" / "validate_file")
    if not os.access(validate_file, os.X_OK):
        sys.exit(f"{validate_file} is missing: build first (scripts/test.sh)")
    large = [Path(p) for p in LARGE if Path(p).is_file()]
    small = small_documents(args.small, args.small_folder, set(LARGE))
    pages = {d: page_count(d) for d in large + small}
    print(f"uptime: {subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip()}")
    print(f"{os.cpu_count()} cores; {args.repeats} rounds; pinned runs on core {args.core}")
    with tempfile.TemporaryDirectory(prefix="tessora-bench-") as folder:
        scratch = Path(folder)
        if "large" not in args.skip:
            runs, verdicts = compare(large, args.repeats, validate_file, scratch, args.core)
            print_comparison("large documents", large, runs, verdicts, pages, args.core, args.repeats)
        originals = [d for d in large if str(d) in WITHOUT_OBJECT_STREAMS]
        if "without-object-streams" not in args.skip and originals:
            pairs = without_object_streams(originals, scratch)
            rewrites = [rewrite for _, rewrite in pairs]
            pages.update({rewrite: pages[original] for original, rewrite in pairs})
            runs, verdicts = compare(originals + rewrites, args.repeats, validate_file, scratch, args.core)
            print_comparison("large documents with and without object streams", originals + rewrites, runs, verdicts,
                             pages, args.core, args.repeats)
            print_pairs(pairs, runs, args.core)
        if "small" not in args.skip and small:
            runs, verdicts = compare(small, args.repeats, validate_file, scratch, args.core)
            print_comparison(f"{len(small)} smaller documents from {args.small_folder}", small, runs, verdicts, pages,
                             args.core, args.repeats)
        if "linearity" not in args.skip and large:
            linearity(large[0], validate_file, scratch, args.repeats)
        if "threads" not in args.skip:
            thread_scaling(small, build, args.thread_rounds)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
