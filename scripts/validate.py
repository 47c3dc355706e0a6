#!/usr/bin/env python3
"""Validates PDF files with the _tessora module and prints their reports.

scripts/validate.sh builds the module and runs this script with the virtual
environment's Python; run directly, the script needs _tessora importable.
Only the standard library is used besides the module, which is imported after
the arguments are read, so that --help and usage errors need no build.
"""
import argparse
import json
import os
import re
import signal
import sys
import threading

EXIT_COMPLIANT = 0
EXIT_ERROR = 1
EXIT_NOT_COMPLIANT = 2
EXIT_USAGE = 64
EXIT_INTERRUPTED = 130
# As a command killed by SIGPIPE ends: the reader of the output went away.
EXIT_OUTPUT_CLOSED = 141

# From the mildest to the worst: the command answers the worst over its files.
SEVERITY = [EXIT_COMPLIANT, EXIT_NOT_COMPLIANT, EXIT_ERROR]

# Level codes of the ValidationProfile constants, as read after an optional
# PDF/A or PDF/UA prefix.
PDFA_LEVELS = ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "4", "4e", "4f"]
PDFUA_PARTS = ["1", "2"]
PROFILE_SPELLING = re.compile(r"(?:pdf)?[-_/ ]*(ua|a)?[-_/ ]*([0-9][a-z]?)")
# How a slashed profile spelling starts, in lower case.
PROFILE_FAMILY_STARTS = ("pdf/a", "pdfa/", "pdf/ua", "pdfua/", "a/", "ua/")

DESCRIPTION = """\
Validates PDF files and prints one report per file.

Each PATH is a PDF file or a folder; a folder stands for every *.pdf file in
it (any case of the suffix), sorted by name; with --recursive, also those of
its subfolders.

The profile is given with --profile or as the last of several arguments.
That last argument is the profile unless it names an existing file or
folder, ends in .pdf (any case), or holds a '/' and is no accepted spelling
and does not start, in any case, with pdf/a, pdfa/, pdf/ua, pdfua/, a/ or
ua/: then it is a path. So a mistyped T/missing is a file that cannot be
read, while PDF/A-5b and pdf/a2x are unknown profiles, a usage error.
Without a profile, each document's own XMP identification chooses it.
Accepted spellings, in any case: PDF_A_2B, PDF/A-2b, pdfa-2b, 2b; PDF_UA_1,
PDF/UA-1, ua1. The levels are 1a 1b 2a 2b 2u 3a 3b 3u (PDF/A) and ua1
(PDF/UA); 4 4e 4f and ua2 are accepted and refused by the module as not
implemented yet.
"""

EPILOG = """\
output: the text report of each file (headed by its path when there are
several files), then, for several files, one summary line. With --json, one
compact JSON object per file and line: for a report, its to_json() with, in
each failure after "message", "object": [number, generation] when the
failure names an object and "category" as the text report spells it
("Conformance" or "Metadata"); for a file that could not be validated,
{"file": PATH, "error": MESSAGE}, MESSAGE being the text of the module's
ValidationError. The summary line then goes to standard error. No
validation reports an OPERATIONAL or PARSER failure, so a report's line never
holds the "error" object that to_json() keeps for one.

exit status: the worst over the files: 0 every file compliant, 2 some file
not compliant, 1 some file could not be validated (unreadable, not a PDF the
module can load, a limit passed, no or an invalid profile declaration, a
profile not implemented yet, encrypted so that PDF/UA-1 cannot read it) or a
folder holds no PDF file; 64 a usage error;
130 interrupted; 141 standard output closed before the last report was
written.
"""


class UsageError(Exception):
    pass


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        print(f"{self.prog}: error: {message}", file=sys.stderr)
        sys.exit(EXIT_USAGE)


def known_profile(spelling):
    """The ValidationProfile constant name that a spelling stands for, or None."""
    match = PROFILE_SPELLING.fullmatch(spelling.strip().lower())
    if match:
        family, level = match.groups()
        if family == "ua" and level in PDFUA_PARTS:
            return "PDF_UA_" + level
        if family != "ua" and level in PDFA_LEVELS:
            return "PDF_A_" + level.upper()
    return None


def profile_name(spelling):
    name = known_profile(spelling)
    if name is None:
        accepted = " ".join(PDFA_LEVELS[:8]) + " ua1"
        raise UsageError(f"unknown profile {spelling!r}; accepted: {accepted} (and 4 4e 4f ua2), "
                         "in any case and also written as PDF_A_2B, PDF/A-2b, pdfa-2b, PDF_UA_1 or PDF/UA-1")
    return name


def is_path(argument):
    """Whether a last argument is a path rather than a profile: a mistyped
    path (T/missing) is reported as unreadable, while a slashed word that
    reads as a profile family (PDF/A-5b, pdf/a2x) is an unknown profile."""
    if os.path.exists(argument) or argument.lower().endswith(".pdf"):
        return True
    spelling = argument.strip().lower()
    return "/" in spelling and known_profile(spelling) is None and not spelling.startswith(PROFILE_FAMILY_STARTS)


def split_profile(paths, profile):
    """Separates a trailing positional profile from the paths."""
    if profile is not None or len(paths) < 2 or is_path(paths[-1]):
        return paths, profile
    return paths[:-1], paths[-1]


def folder_pdfs(folder, recursive):
    found = []
    for directory, subfolders, names in os.walk(folder):
        found.extend(os.path.join(directory, name) for name in names
                     if name.lower().endswith(".pdf") and os.path.isfile(os.path.join(directory, name)))
        if not recursive:
            subfolders.clear()
    return sorted(found)


def inputs(paths, recursive):
    """Each input as (path, None), or (folder, message) for a folder without a PDF."""
    for path in paths:
        if os.path.isdir(path):
            pdfs = folder_pdfs(path, recursive)
            if not pdfs:
                yield path, "no .pdf file in this folder" + ("" if recursive else " (not recursive)")
            yield from ((pdf, None) for pdf in pdfs)
        else:
            yield path, None


def shown(path):
    """The path as text that any terminal or JSON reader takes: undecodable
    bytes become U+FFFD, as in the report's own JSON."""
    return os.fsencode(path).decode("utf-8", "replace")


def json_line(record):
    """One line as compact as the report's own to_json()."""
    return json.dumps(record, ensure_ascii=False, separators=(",", ":"))


def report_record(report, category_texts):
    """The report's to_json() record with, in each failure, the object it
    names and its category, which to_json() leaves out."""
    record = json.loads(report.to_json())
    # to_json() lists the failures in the report's order.
    for entry, failure in zip(record["failures"], report.failures):
        if failure.object_id is not None:
            entry["object"] = [failure.object_id.object_number, failure.object_id.generation]
        entry["category"] = category_texts[failure.category]
    return record


def in_worker(function, *args):
    """Runs a validation on a worker thread, so that Ctrl-C reaches the main
    thread at once instead of when the native call returns."""
    outcome = {}
    done = threading.Event()

    def work():
        try:
            outcome["value"] = function(*args)
        except BaseException as error:  # handed over to the main thread
            outcome["error"] = error
        finally:
            done.set()

    # The kernel may hand a process's SIGINT to any thread that does not block
    # it, and one handed to the worker would leave the main thread's wait
    # uninterrupted. A thread starts with its creator's signal mask: the worker
    # starts with SIGINT blocked, so Ctrl-C always reaches the main thread.
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
    try:
        threading.Thread(target=work, daemon=True).start()
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})
    done.wait()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def parse_arguments(argv):
    parser = Parser(prog="validate.sh", description=DESCRIPTION, epilog=EPILOG,
                    formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="+", metavar="PATH", help="PDF files and folders")
    parser.add_argument("--profile", metavar="PROFILE", help="the profile to validate against")
    parser.add_argument("--json", action="store_true", help="one JSON object per file and line")
    parser.add_argument("--recursive", action="store_true", help="also the PDF files in subfolders")
    arguments = parser.parse_args(argv)
    arguments.paths, spelling = split_profile(arguments.paths, arguments.profile)
    try:
        arguments.profile = profile_name(spelling) if spelling is not None else None
    except UsageError as error:
        parser.error(str(error))
    return arguments


def run(arguments):
    try:
        import _tessora
    except ImportError as error:
        print(f"error: the _tessora module cannot be imported ({error}); scripts/validate.sh builds "
              "and installs it", file=sys.stderr)
        return EXIT_ERROR
    profile = getattr(_tessora.ValidationProfile, arguments.profile) if arguments.profile else None
    # As the text report spells the categories: "Conformance", "Metadata" ...
    category_texts = {getattr(_tessora.FailureCategory, name): name.capitalize()
                      for name in ("OPERATIONAL", "PARSER", "METADATA", "CONFORMANCE")}

    entries = list(inputs(arguments.paths, arguments.recursive))
    several = len(entries) > 1
    progress = several and sys.stderr.isatty()
    statuses = []
    compliant = not_compliant = errors = 0
    for number, (path, problem) in enumerate(entries, start=1):
        if progress:
            print(f"[{number}/{len(entries)}] {shown(path)}", file=sys.stderr, flush=True)
        report = None
        if problem is None:
            try:
                report = in_worker(_tessora.validate_pdf, path, profile)
            except _tessora.ValidationError as error:
                problem = str(error)
        if several and not arguments.json:
            print(f"==> {shown(path)} <==", flush=True)
        if report is None:
            errors += 1
            statuses.append(EXIT_ERROR)
            if arguments.json:
                print(json_line({"file": shown(path), "error": problem}), flush=True)
            else:
                print(f"error: {shown(path)}: {problem}", file=sys.stderr, flush=True)
                if several:
                    print(flush=True)
            continue
        if report.is_compliant:
            compliant += 1
        else:
            not_compliant += 1
        statuses.append(report.exit_code())
        print(json_line(report_record(report, category_texts)) if arguments.json else report, flush=True)

    if several:
        summary = (f"{len(entries)} files: {compliant} compliant, {not_compliant} not compliant, "
                   f"{errors} error{'' if errors == 1 else 's'}")
        print(summary, file=sys.stderr if arguments.json else sys.stdout, flush=True)
    return max(statuses, key=SEVERITY.index)


def main(argv=None):
    try:
        return run(parse_arguments(sys.argv[1:] if argv is None else argv))
    except BrokenPipeError:
        # `validate.sh ... | head`: the rest of the output has no reader. Python
        # would complain again when it flushes standard output at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_OUTPUT_CLOSED
    except KeyboardInterrupt:
        # A validation may still be running on its worker thread: leave at once.
        try:
            sys.stdout.flush()
            sys.stderr.flush()
        finally:
            os._exit(EXIT_INTERRUPTED)


if __name__ == "__main__":
    sys.exit(main())
