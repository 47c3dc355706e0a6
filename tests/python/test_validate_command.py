"""scripts/validate.py, the command behind scripts/validate.sh, run as a user
runs it: files, folders, profile spellings, JSON lines and exit statuses."""
import json
import os
import pty
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import _tessora
from pdf_fixtures import document, encrypted_ua_document, pdfa_xmp, simple_pdf

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "validate.py"

COMPLIANT = document(pdfa_xmp(b"1", b"B"))
# Declares PDF/A-2b and lacks the trailer /ID that it requires.
NOT_COMPLIANT = document(pdfa_xmp(b"2", b"B"), trailer_id=b"")
NO_DECLARATION = "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile"


@pytest.fixture
def workdir(tmp_path):
    (tmp_path / "good.pdf").write_bytes(COMPLIANT)
    (tmp_path / "bad.pdf").write_bytes(NOT_COMPLIANT)
    (tmp_path / "bäd.pdf").write_bytes(NOT_COMPLIANT)
    (tmp_path / "plain.pdf").write_bytes(simple_pdf())  # declares no profile
    (tmp_path / "broken.pdf").write_bytes(b"not a PDF at all")
    (tmp_path / "locked.pdf").write_bytes(encrypted_ua_document(b"user"))  # a user password
    folder = tmp_path / "folder"
    (folder / "sub").mkdir(parents=True)
    (folder / "b.pdf").write_bytes(COMPLIANT)
    (folder / "a.PDF").write_bytes(NOT_COMPLIANT)
    (folder / "notes.txt").write_bytes(COMPLIANT)
    (folder / "sub" / "c.pdf").write_bytes(COMPLIANT)
    (tmp_path / "empty").mkdir()
    return tmp_path


def command_env():
    return dict(os.environ, PYTHONPATH=os.path.dirname(_tessora.__file__))


def run(args, cwd):
    return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=cwd, env=command_env(),
                          capture_output=True, text=True, timeout=120)


SUMMARY = re.compile(r"\d+ files: ")


# (arguments, exit status, what the output shows). In text mode: "profiles", the
# report's Profile lines in order; "headers", the paths heading each report;
# "summary", the last line of standard output; "stderr", a text standard error holds.
# With --json: "json", one expected subset of keys and values per line.
CASES = {
    "one compliant file": (["good.pdf"], 0, {"profiles": ["PDF/A-1b"], "headers": []}),
    "declared profile not met": (["bad.pdf"], 2, {"profiles": ["PDF/A-2b"]}),
    "no declaration": (["plain.pdf"], 1, {"profiles": [], "stderr": "plain.pdf: " + NO_DECLARATION}),
    "not a PDF": (["broken.pdf"], 1, {"profiles": [], "stderr": "error: broken.pdf: "}),
    "missing file": (["missing.pdf"], 1, {"profiles": [], "stderr": "missing.pdf: could not read input: "}),
    "PDF/UA-1 of a document it cannot decrypt": (["locked.pdf", "ua1"], 1, {
        "profiles": [], "stderr": "locked.pdf: document is encrypted and cannot be read: a user password is required"}),
    "PDF/A-2b of a document it cannot decrypt": (["locked.pdf", "2b"], 2, {"profiles": ["PDF/A-2b"]}),
    "positional PDF_A_2B": (["plain.pdf", "PDF_A_2B"], 2, {"profiles": ["PDF/A-2b"]}),
    "positional PDF/A-2b": (["plain.pdf", "PDF/A-2b"], 2, {"profiles": ["PDF/A-2b"]}),
    "positional pdfa-2u": (["plain.pdf", "pdfa-2u"], 2, {"profiles": ["PDF/A-2u"]}),
    "positional 3a": (["plain.pdf", "3a"], 2, {"profiles": ["PDF/A-3a"]}),
    "positional PDF/UA-1": (["plain.pdf", "PDF/UA-1"], 2, {"profiles": ["PDF/UA-1"]}),
    "option ua1 before the file": (["--profile", "ua1", "plain.pdf"], 2, {"profiles": ["PDF/UA-1"]}),
    "option Pdf_A_1b after the file": (["good.pdf", "--profile", "Pdf_A_1b"], 0, {"profiles": ["PDF/A-1b"]}),
    "given profile overrides the declaration": (["good.pdf", "2b"], 2, {"profiles": ["PDF/A-2b"]}),
    "PDF/A-4 is refused by the module": (["plain.pdf", "PDF/A-4"], 1,
                                         {"stderr": "validation profile PDF/A-4 is not implemented yet"}),
    "unknown positional profile": (["plain.pdf", "PDF/A-5b"], 64,
                                   {"profiles": [], "stderr": "unknown profile 'PDF/A-5b'; accepted: 1b 1a 2b 2a 2u 3b 3a 3u ua1"}),
    "unknown option profile": (["--profile", "a2x", "good.pdf"], 64, {"profiles": [], "stderr": "unknown profile 'a2x'"}),
    "slashed unknown profile": (["plain.pdf", "pdf/a2x"], 64, {"profiles": [], "stderr": "unknown profile 'pdf/a2x'"}),
    "a mistyped slashed path last is a file, not a profile": (["good.pdf", "T/missing"], 1, {
        "headers": ["good.pdf", "T/missing"], "stderr": "T/missing: could not read input: ",
        "summary": "2 files: 1 compliant, 0 not compliant, 1 error"}),
    "a missing .pdf last is a file, not a profile": (["good.pdf", "other.pdf"], 1, {
        "headers": ["good.pdf", "other.pdf"], "stderr": "other.pdf: could not read input: ",
        "summary": "2 files: 1 compliant, 0 not compliant, 1 error"}),
    "two files": (["good.pdf", "bad.pdf"], 2, {
        "profiles": ["PDF/A-1b", "PDF/A-2b"], "headers": ["good.pdf", "bad.pdf"],
        "summary": "2 files: 1 compliant, 1 not compliant, 0 errors"}),
    "error outranks not compliant": (["bad.pdf", "missing.pdf", "good.pdf"], 1, {
        "headers": ["bad.pdf", "missing.pdf", "good.pdf"], "summary": "3 files: 1 compliant, 1 not compliant, 1 error"}),
    "folder: its PDFs sorted, not recursive": (["folder"], 2, {
        "headers": ["folder/a.PDF", "folder/b.pdf"], "summary": "2 files: 1 compliant, 1 not compliant, 0 errors"}),
    "folder, recursive": (["--recursive", "folder"], 2, {
        "headers": ["folder/a.PDF", "folder/b.pdf", "folder/sub/c.pdf"], "summary": "3 files: 2 compliant, 1 not compliant, 0 errors"}),
    "folder and profile": (["folder", "2b"], 2, {"profiles": ["PDF/A-2b", "PDF/A-2b"],
                                                 "summary": "2 files: 0 compliant, 2 not compliant, 0 errors"}),
    "folder without a PDF": (["empty"], 1, {"profiles": [], "stderr": "empty: no .pdf file in this folder"}),
    "json lines": (["--json", "good.pdf", "missing.pdf", "bad.pdf"], 1, {"json": [
        {"file": "good.pdf", "profile": "1b", "valid": True, "failures": []},
        {"file": "missing.pdf"},
        {"file": "bad.pdf", "profile": "2b", "valid": False,
         "failures": [{"rule": "PDFA2B-TRAILER-ID-001",
                       "message": "the applicable document trailer does not contain an ID entry",
                       "category": "Conformance"}]},
    ], "stderr": "3 files: 1 compliant, 1 not compliant, 1 error"}),
    "json failures with their object and category": (["--json", "bäd.pdf", "3b"], 2, {"json": [
        {"file": "bäd.pdf", "profile": "3b", "valid": False, "failures": [
            {"rule": "PDFA3B-ID-PART-001", "message": 'XMP declares PDF/A part values ["2"], expected exactly one value 3',
             "object": [4, 0], "category": "Metadata"},
            {"rule": "PDFA3B-TRAILER-ID-001", "message": "the applicable document trailer does not contain an ID entry",
             "category": "Conformance"}]},
    ]}),
    "json error of one file": (["--json", "plain.pdf"], 1, {"json": [{"file": "plain.pdf", "error": NO_DECLARATION}]}),
    "help": (["--help"], 0, {"stdout": "--profile PROFILE"}),
    "no arguments": ([], 64, {"stderr": "usage: validate.sh"}),
    "unknown option": (["--bogus", "good.pdf"], 64, {"stderr": "unrecognized arguments: --bogus"}),
}


@pytest.mark.parametrize("args, status, expected", CASES.values(), ids=CASES.keys())
def test_arguments(workdir, args, status, expected):
    result = run(args, workdir)
    assert result.returncode == status, result.stderr
    assert "Traceback" not in result.stderr
    assert "[1/" not in result.stderr  # progress lines only on a terminal
    lines = result.stdout.splitlines()
    if "json" in expected:
        records = [json.loads(line) for line in lines]
        assert len(records) == len(expected["json"])
        for line, record, subset in zip(lines, records, expected["json"]):
            assert line == json.dumps(record, ensure_ascii=False, separators=(",", ":"))
            assert {key: record.get(key) for key in subset} == subset
            assert list(record) in (["file", "profile", "valid", "failures"], ["file", "error"])
            if "error" in record:
                assert isinstance(record["error"], str) and record["error"]
            for failure in record.get("failures", []):
                assert list(failure) in (["rule", "message", "category"], ["rule", "message", "object", "category"])
    if "profiles" in expected:
        assert [line.removeprefix("Profile: ") for line in lines if line.startswith("Profile: ")] == expected["profiles"]
    if "headers" in expected:
        assert [line[4:-4] for line in lines if line.startswith("==> ")] == expected["headers"]
    if "summary" in expected:
        assert lines[-1] == expected["summary"]
    else:
        assert not any(SUMMARY.match(line) for line in lines)
    if "stderr" in expected:
        assert expected["stderr"] in result.stderr
    if "stdout" in expected:
        assert expected["stdout"] in result.stdout


def test_one_report_reads_as_the_module_prints_it(workdir):
    result = run(["good.pdf"], workdir)
    assert result.stdout == str(_tessora.validate_pdf(str(workdir / "good.pdf"))) + "\n"


def test_progress_lines_go_to_a_terminal(workdir):
    controller, terminal = pty.openpty()
    try:
        result = subprocess.run([sys.executable, str(SCRIPT), "good.pdf", "bad.pdf"], cwd=workdir,
                                env=command_env(), stdout=subprocess.PIPE, stderr=terminal, timeout=120)
        os.close(terminal)
        terminal = None
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(controller)
        if terminal is not None:
            os.close(terminal)
    assert result.returncode == 2
    assert shown.decode().splitlines() == ["[1/2] good.pdf", "[2/2] bad.pdf"]
    assert b"[1/2]" not in result.stdout


def test_ctrl_c_ends_with_130_and_no_traceback(workdir):
    # A FIFO that nobody writes holds the second validation open until the interrupt.
    os.mkfifo(workdir / "stuck.pdf")
    # A shell without job control starts its background commands with SIGINT
    # ignored, and Python keeps an ignored SIGINT ignored: the command starts
    # as a terminal's foreground job would, whatever started the suite.
    process = subprocess.Popen([sys.executable, str(SCRIPT), "good.pdf", "stuck.pdf"], cwd=workdir,
                               env=command_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        for line in process.stdout:
            if line.startswith("Result: "):
                break
        time.sleep(0.3)
        process.send_signal(signal.SIGINT)
        _, stderr = process.communicate(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 130
    assert "Traceback" not in stderr


def test_output_closed_early_ends_quietly(workdir):
    # More reports than a pipe holds: the command still has some to write when its reader goes away.
    folder = workdir / "many"
    folder.mkdir()
    for n in range(200):
        (folder / f"{n:03}.pdf").write_bytes(NOT_COMPLIANT)
    process = subprocess.Popen([sys.executable, str(SCRIPT), "many"], cwd=workdir,
                               env=command_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        process.stdout.readline()
        process.stdout.close()
        stderr = process.stderr.read().decode()
        process.wait(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 141
    assert "Traceback" not in stderr and "BrokenPipe" not in stderr
