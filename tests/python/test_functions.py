"""The four functions: argument conversion, errors, threads."""
import os
import pathlib
import subprocess
import sys
import textwrap
import threading

import pytest

import _tessora

Profile = _tessora.ValidationProfile
# What the object reader says about the truncated inputs these tests use.
NO_HEADER = "PDF parser rejected the input: no PDF header found"
NO_XREF = "PDF parser rejected the input: startxref not found"
PATH_FUNCTIONS = [_tessora.validate_pdf, _tessora.is_pdf_compliant]
BYTES_FUNCTIONS = [_tessora.validate_pdf_bytes, _tessora.is_pdf_compliant_bytes]
ALL_FUNCTIONS = PATH_FUNCTIONS + BYTES_FUNCTIONS
MISSING = "/nonexistent/tessora/file.pdf"


def error_text(call):
    with pytest.raises(_tessora.ValidationError) as raised:
        call()
    assert type(raised.value) is _tessora.ValidationError
    assert isinstance(raised.value, Exception)
    assert len(raised.value.args) == 1
    return str(raised.value)


class FsPath:
    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        return self.value


@pytest.mark.parametrize("function", PATH_FUNCTIONS)
def test_path_forms(function, tmp_path):
    expected = "could not read input: No such file or directory"
    assert error_text(lambda: function(MISSING)) == expected
    assert error_text(lambda: function(pathlib.Path(MISSING))) == expected
    assert error_text(lambda: function(FsPath(MISSING))) == expected
    assert error_text(lambda: function(path=MISSING, profile=None, limits=None)) == expected
    # Undecodable file-name bytes travel as surrogates and come back as bytes.
    odd = tmp_path / os.fsdecode(b"\xff\xfe.pdf")
    odd.write_bytes(b"%PDF-1.4\n")
    assert error_text(lambda: function(str(odd), Profile.PDF_A_1B)) == NO_XREF


@pytest.mark.parametrize("function", PATH_FUNCTIONS)
@pytest.mark.parametrize("path, got", [(MISSING.encode(), "bytes"), (FsPath(MISSING.encode()), "bytes"), (5, "int"),
                                       (None, "NoneType"), (bytearray(b"x"), "bytearray")])
def test_paths_that_are_not_text_are_refused(function, path, got):
    with pytest.raises(TypeError) as raised:
        function(path)
    assert str(raised.value) == f"argument 'path': expected str or a path-like object returning str, got {got}"


@pytest.mark.parametrize("function", PATH_FUNCTIONS)
def test_error_of_a_path_object_comes_through(function):
    class Broken:
        def __fspath__(self):
            raise TypeError("no path here")

    with pytest.raises(TypeError, match="^argument 'path': no path here$"):
        function(Broken())


@pytest.mark.parametrize("function", BYTES_FUNCTIONS)
@pytest.mark.parametrize("data", [bytearray(b"%PDF"), memoryview(b"%PDF"), "%PDF", None, 5])
def test_data_must_be_bytes(function, data):
    with pytest.raises(TypeError, match="'data'"):
        function(data)


@pytest.mark.parametrize("function", BYTES_FUNCTIONS)
def test_bytes_subclass_and_empty_bytes(function):
    class Blob(bytes):
        pass

    assert error_text(lambda: function(Blob(b"%PDF-1.4"), Profile.PDF_A_1B)) == NO_XREF
    # Empty input is an error, never a plain False.
    assert error_text(lambda: function(b"")) == NO_HEADER


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
@pytest.mark.parametrize("profile", [0, "PDF_A_1B", _tessora.FailureCategory.OPERATIONAL, Profile])
def test_profile_must_be_a_profile(function, profile):
    subject = b"%PDF" if function in BYTES_FUNCTIONS else MISSING
    with pytest.raises(TypeError, match="'profile'"):
        function(subject, profile)


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
@pytest.mark.parametrize("limits", [{}, 5, _tessora.SafetyLimits])
def test_limits_must_be_safety_limits(function, limits):
    subject = b"%PDF" if function in BYTES_FUNCTIONS else MISSING
    with pytest.raises(TypeError, match="'limits'"):
        function(subject, None, limits)


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
def test_argument_count_and_keywords(function):
    with pytest.raises(TypeError):
        function()
    with pytest.raises(TypeError):
        function(MISSING, None, None, None)
    with pytest.raises(TypeError):
        function(MISSING, strict=True)


@pytest.mark.parametrize("function", ALL_FUNCTIONS)
@pytest.mark.parametrize("profile, name", [(Profile.PDF_A_4, "PDF/A-4"), (Profile.PDF_A_4E, "PDF/A-4e"),
                                           (Profile.PDF_A_4F, "PDF/A-4f"), (Profile.PDF_UA_2, "PDF/UA-2")])
def test_unimplemented_profile_is_refused_first(function, profile, name):
    subject = b"" if function in BYTES_FUNCTIONS else MISSING
    assert error_text(lambda: function(subject, profile)) == f"validation profile {name} is not implemented yet"


def test_limits_reach_the_core(tmp_path):
    limits = _tessora.SafetyLimits(max_input_size=3)
    expected = "input is 8 bytes, exceeding the 3-byte limit"
    for function in BYTES_FUNCTIONS:
        assert error_text(lambda: function(b"%PDF-1.4", Profile.PDF_A_1B, limits)) == expected
    path = tmp_path / "big.pdf"
    path.write_bytes(b"%PDF-1.4")
    for function in PATH_FUNCTIONS:
        assert error_text(lambda: function(path, limits=limits)) == expected
    exact = _tessora.SafetyLimits(max_input_size=8)
    assert error_text(lambda: _tessora.validate_pdf(path, limits=exact)) == NO_XREF


def test_directory_is_an_io_error(tmp_path):
    assert error_text(lambda: _tessora.validate_pdf(tmp_path)) == "could not read input: Is a directory"


def test_embedded_nul_in_path_does_not_open_a_shorter_path(tmp_path):
    real = tmp_path / "a.pdf"
    real.write_bytes(b"%PDF-1.4\n")
    text = error_text(lambda: _tessora.validate_pdf(str(real) + "\0.txt"))
    assert text.startswith("could not read input: ")


def test_many_threads_at_once():
    cases = [
        (lambda: _tessora.validate_pdf_bytes(b"%PDF-1.4", Profile.PDF_A_1B), NO_XREF),
        (lambda: _tessora.is_pdf_compliant(MISSING), "could not read input: No such file or directory"),
        (lambda: _tessora.is_pdf_compliant_bytes(b"x", Profile.PDF_UA_2),
         "validation profile PDF/UA-2 is not implemented yet"),
        (lambda: _tessora.validate_pdf_bytes(b"12345", None, _tessora.SafetyLimits(max_input_size=4)),
         "input is 5 bytes, exceeding the 4-byte limit"),
    ]
    shared_limits = _tessora.SafetyLimits()
    failures = []
    start = threading.Barrier(32)

    def worker(index):
        start.wait()
        for round_ in range(50):
            call, expected = cases[(index + round_) % len(cases)]
            try:
                call()
                failures.append("no error")
            except _tessora.ValidationError as error:
                if str(error) != expected:
                    failures.append(str(error))
            try:
                _tessora.validate_pdf_bytes(b"%PDF", None, shared_limits)
            except _tessora.ValidationError:
                pass

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(32)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def run_isolated(code):
    # Run in a child process: a held interpreter lock would deadlock it, and
    # the timeout turns that into a failure instead of a hung suite.
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_validation_runs_without_the_interpreter_lock(tmp_path):
    # The validating thread blocks reading a FIFO. The main thread can only
    # run Python code after its open() returns (and so feed the FIFO) when the
    # validating thread has let go of the lock.
    fifo = tmp_path / "input.pdf"
    os.mkfifo(fifo)
    output = run_isolated(f"""
        import threading, _tessora
        result = []
        def run():
            try:
                _tessora.validate_pdf({str(fifo)!r}, _tessora.ValidationProfile.PDF_A_1B)
            except _tessora.ValidationError as error:
                result.append(str(error))
        t = threading.Thread(target=run)
        t.start()
        with open({str(fifo)!r}, "wb") as writer:
            writer.write(b"%PDF-1.4\\n")
        t.join()
        print(result[0])
    """)
    assert output == NO_XREF + "\n"


@pytest.mark.parametrize("function", ["validate_pdf", "is_pdf_compliant"])
def test_ctrl_c_ends_a_validation_blocked_on_its_input(tmp_path, function):
    # No writer opens the FIFO, so open() blocks until a signal. One sent
    # before the call reaches open() only trips Python's flag, so the signal
    # comes again until its handler has raised once. A writer opens the FIFO
    # after a long delay, so that a validation that ignores the signal ends
    # with an error line instead of hanging the test.
    fifo = tmp_path / "input.pdf"
    os.mkfifo(fifo)
    output = run_isolated(f"""
        import os, signal, threading, _tessora
        raised = threading.Event()
        def interrupt_once(signum, frame):
            if not raised.is_set():
                raised.set()
                raise KeyboardInterrupt
        signal.signal(signal.SIGINT, interrupt_once)
        def press_ctrl_c():
            while not raised.wait(0.25):
                os.kill(os.getpid(), signal.SIGINT)
        threading.Thread(target=press_ctrl_c, daemon=True).start()
        unblock = threading.Timer(20, lambda: open({str(fifo)!r}, "wb").close())
        unblock.daemon = True
        unblock.start()
        try:
            _tessora.{function}({str(fifo)!r}, _tessora.ValidationProfile.PDF_A_1B)
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
        except _tessora.ValidationError as error:
            print("ValidationError", error)
    """)
    assert output == "KeyboardInterrupt\n"


def test_limits_in_use_refuse_assignment(tmp_path):
    fifo = tmp_path / "input.pdf"
    os.mkfifo(fifo)
    output = run_isolated(f"""
        import threading, time, _tessora
        limits = _tessora.SafetyLimits(max_object_count=7)
        def run():
            try:
                _tessora.validate_pdf({str(fifo)!r}, _tessora.ValidationProfile.PDF_A_1B, limits)
            except _tessora.ValidationError:
                pass
        t = threading.Thread(target=run)
        t.start()
        deadline = time.monotonic() + 30
        while True:  # until the validating thread holds its borrow
            try:
                limits.max_object_count = 7
            except RuntimeError as error:
                print(type(error).__name__, error)
                break
            assert time.monotonic() < deadline
            time.sleep(0.001)
        print(repr(limits).count("max_object_count=7"))  # readers share the borrow
        try:
            _tessora.validate_pdf_bytes(b"x", None, limits)
        except _tessora.ValidationError as error:
            print(error)
        with open({str(fifo)!r}, "wb") as writer:
            writer.write(b"%PDF")
        t.join()
        limits.max_object_count = 9
        print(limits.max_object_count)
    """)
    assert output.splitlines() == ["RuntimeError Already borrowed", "1", NO_HEADER, "9"]
