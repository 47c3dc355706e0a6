"""Hostile files (hostile_pdfs.py) validated whole, each in a child process
under an address-space cap: every one must end in a report or a
ValidationError, never a crash, a hang or a memory error. The timeout only
catches hangs; speed and memory goals live in bench/hostile_bench.py."""
import os
import resource
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

import pytest

import _tessora
import hostile_pdfs
from hostile_pdfs import CASES, Doc, fan_stream, refs
from pdf_fixtures import icc_profile, pdfa_xmp, stream

HERE = os.path.dirname(os.path.abspath(__file__))
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
# An unoptimised sanitizer build runs many times slower and reserves far more
# address space than it uses, so it gets a longer timeout and no cap, smaller
# counts and depths (still past every cap), a step budget of 100000 instead
# of a million, and leaves out the one file whose cost is the full default
# content limit.
TIMEOUT = 900 if SANITIZED else 120
ADDRESS_SPACE = None if SANITIZED else 4 << 30
OBJECT_COUNT = 100_000 if SANITIZED else _tessora.SafetyLimits.DEFAULT_MAX_OBJECT_COUNT
PROFILES = ("PDF_A_2B", "PDF_UA_1", "PDF_A_1B")
CHILD_SCALE = int(os.environ.get("TESSORA_HOSTILE_SCALE", "100" if SANITIZED else "1"))


def profiles_of(name):
    """PDF/A-1b too where it is cheap: not for the huge files."""
    return PROFILES[:2] if name.startswith("many_") or name == "bomb_content_shared" else PROFILES

# The child prints one line per profile: "report <verdict>" or "error <text>".
# The fan-out and Flate files are validated with the decoded-size limits
# they were scaled to (the defaults unless the sanitizers shrink them).
CHILD = """
import sys
import _tessora
from hostile_pdfs import CASES, FAN_OUT_LIMITS
data = CASES[sys.argv[1]]()
limits = _tessora.SafetyLimits(max_object_count=int(sys.argv[2]))
if sys.argv[1].startswith(("fan_out_", "flate_")):
    for field, value in FAN_OUT_LIMITS.items():
        setattr(limits, field, value)
for name in sys.argv[3:]:
    try:
        report = _tessora.validate_pdf_bytes(data, getattr(_tessora.ValidationProfile, name), limits)
        print(name, "report", report.is_compliant, flush=True)
    except _tessora.ValidationError as error:
        print(name, "error", str(error).encode("ascii", "replace").decode(), flush=True)
"""


def cap_address_space():
    if ADDRESS_SPACE:
        resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def run(name):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([HERE, os.environ.get("PYTHONPATH", "")]))
    if SANITIZED:
        # Counts and depths shrink under the sanitizers (hostile_pdfs.SCALE).
        env["TESSORA_HOSTILE_SCALE"] = str(CHILD_SCALE)
    try:
        done = subprocess.run([sys.executable, "-c", CHILD, name, str(OBJECT_COUNT), *profiles_of(name)], env=env, capture_output=True,
                              timeout=TIMEOUT, preexec_fn=cap_address_space)
    except subprocess.TimeoutExpired:
        return None, "", f"no outcome within {TIMEOUT} s"
    return done.returncode, done.stdout.decode(), done.stderr.decode(errors="replace")


@pytest.fixture(scope="module")
def outcomes(request):
    """Every selected case starts at once, as many in parallel as there are CPUs."""
    names = [item.callspec.params["name"] for item in request.session.items
             if item.module is request.module and hasattr(item, "callspec") and "name" in item.callspec.params]
    workers = max(1, min(4, len(os.sched_getaffinity(0))))
    with ThreadPoolExecutor(workers) as pool:
        yield {name: pool.submit(run, name) for name in dict.fromkeys(names)}


@pytest.mark.parametrize("name", [name for name in CASES if not (SANITIZED and name == "bomb_content_shared")])
def test_hostile_file_ends_in_a_report_or_a_validation_error(name, outcomes):
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, f"exit {returncode}\n{err[-3000:]}"
    lines = out.splitlines()
    assert [line.split()[0] for line in lines] == list(profiles_of(name)), out + err[-3000:]


FAN_OUT_ERROR = ("error streams other than content and fonts exceed the total decoded-size limit of "
                 f"{hostile_pdfs.fan_out_limits(CHILD_SCALE)['max_total_decoded_content_size']} bytes")


@pytest.mark.parametrize("name", [name for name in CASES if name.startswith("fan_out_")])
def test_fan_out_files_stop_at_a_total(name, outcomes):
    """Many distinct streams of one kind stop at the total of streams other
    than content and fonts; many heavy embedded PDF files stop at the totals
    the nested validations share, and only fail the outer's embedded-file rule."""
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, err[-3000:]
    expected = "report False" if name == "fan_out_embedded_pages" else FAN_OUT_ERROR
    assert [line.split(maxsplit=1)[1] for line in out.splitlines()] == [expected] * len(profiles_of(name)), out


@pytest.mark.parametrize("runs", [2, 40])
def test_content_drawn_again_counts_once_towards_the_total_content_limit(runs):
    """A 1 MiB stream drawn `runs` times by one page and once by a second
    page counts once as decoded content: drawn again, it is replayed."""
    content = b"0 0 m " * ((1 << 20) // 6)
    size = len(content)
    doc = Doc()
    shared = doc.add(stream(b"", content))
    doc.page = b"/Contents [" + refs([shared] * runs) + b"] "
    other = doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents %d 0 R >>" % shared)
    doc.pages = b"<< /Type /Pages /Kids [3 0 R %d 0 R] /Count 2 >>" % other
    pdf = doc.build()
    _tessora.validate_pdf_bytes(pdf, _tessora.ValidationProfile.PDF_A_2B,
                                _tessora.SafetyLimits(max_total_decoded_content_size=size + 100))
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(pdf, _tessora.ValidationProfile.PDF_A_2B,
                                    _tessora.SafetyLimits(max_total_decoded_content_size=size - 1))
    assert str(raised.value) == f"content streams exceed the total decoded-size limit of {size - 1} bytes"


SHARED_PART_CASES = ([] if SANITIZED else ["bomb_content_shared"]) + [name for name in CASES
                                                                     if name.startswith("fonts_sharing_")]


@pytest.mark.parametrize("name", SHARED_PART_CASES)
def test_parts_shared_many_times_end_in_a_report(name, outcomes):
    """The shared-content bomb counts its stream once and replays it. Fonts
    sharing one CMap, ToUnicode CMap, descendant, /Encoding or program: a
    shared stream decoded once per font would pass the font total."""
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, err[-3000:]
    assert [line.split()[1] for line in out.splitlines()] == ["report"] * len(profiles_of(name)), out


@pytest.mark.parametrize("name", [
    "many_type0_fonts_form_on_many_pages", "many_type0_fonts_untagged_form_on_many_pages",
    "many_simple_fonts_form_on_many_pages", "many_pages_sharing_one_content_stream",
])
def test_content_drawn_again_ends_in_its_report(name, outcomes):
    """A form of ten thousand fonts drawn on every page of a thousand, its
    text tagged or not, and a tagged content stream that three thousand
    pages share: drawn again, the content merges the record of its first
    run, so each ends in its report rather than in the step budget's error."""
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, err[-3000:]
    assert [line.split(maxsplit=1)[1] for line in out.splitlines()] == ["report False"] * len(profiles_of(name)), out


@pytest.mark.parametrize("name", [name for name in CASES if name.startswith("object_stream_shared_offset_")])
def test_object_stream_members_at_one_offset_are_refused(name, outcomes):
    """Members listed at the offset of another overlap it: the load is
    refused at once instead of giving every member the one value."""
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, err[-3000:]
    expected = "error PDF parser rejected the input: object 6 starts inside another object of object stream 3"
    assert out.splitlines() == [f"{profile} {expected}" for profile in profiles_of(name)], out


@pytest.mark.parametrize("name", [name for name in CASES if name.startswith("absent_")])
def test_objects_that_exist_nowhere_end_in_a_report(name, outcomes):
    """A million in-use entries at offset 0, and references to such objects
    from pages, fonts and the structure tree: the objects are absent."""
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, err[-3000:]
    assert [line.split()[1] for line in out.splitlines()] == ["report"] * len(profiles_of(name)), out


SCALED_TOTAL = hostile_pdfs.fan_out_limits(CHILD_SCALE)["max_total_decoded_content_size"]
FILLER = max(100_000 // CHILD_SCALE, 1)  # members after the six objects of the fixture, then the object stream
NOT_AN_OBJECT = "error PDF parser rejected the input: object {} in object stream {} does not parse: unexpected '>>'"


@pytest.mark.parametrize("name, expected", [
    ("flate_content_parts_failing_late", f"error content streams exceed the total decoded-size limit of {SCALED_TOTAL} bytes"),
    ("flate_content_parts_truncated", f"error content streams exceed the total decoded-size limit of {SCALED_TOTAL} bytes"),
    ("flate_font_programs_failing_late", f"error font streams exceed the total decoded-size limit of {SCALED_TOTAL} bytes"),
    ("object_stream_first_member_not_an_object", NOT_AN_OBJECT.format(7, FILLER + 7)),
    ("object_stream_last_member_not_an_object", NOT_AN_OBJECT.format(FILLER + 6, FILLER + 7)),
    ("object_stream_members_through_many_paths", "report False"),
    ("content_event_storm", "report False"),
])
def test_hostile_file_outcome(name, expected, outcomes):
    """Content failing late or cut short after a long valid prefix counts
    the output decoded so far (not the stored bytes it then runs as), font
    programs failing late what they decoded, so each stops at its total. A member of an object stream that is not an object ends the load,
    wherever it stands and though nothing refers to it; members reached along
    many paths, and every content event a million times, end in a report."""
    returncode, out, err = outcomes[name].result()
    assert returncode == 0, err[-3000:]
    assert [line.split(maxsplit=1)[1] for line in out.splitlines()] == [expected] * len(profiles_of(name)), out


OTHER_SIZE = 100_000
OTHER_TOTAL = 350_000  # three streams and the fixture's own metadata and profile
OTHER_LIMITS = _tessora.SafetyLimits(max_total_decoded_content_size=OTHER_TOTAL)
OTHER_TOTAL_ERROR = f"streams other than content and fonts exceed the total decoded-size limit of {OTHER_TOTAL} bytes"


def validate_other(data):
    return _tessora.validate_pdf_bytes(data, _tessora.ValidationProfile.PDF_A_2B, OTHER_LIMITS)


@pytest.mark.parametrize("build", [
    hostile_pdfs.fan_out_xfa, hostile_pdfs.fan_out_icc_colour_spaces, hostile_pdfs.fan_out_output_intents,
    lambda count, size: hostile_pdfs.fan_out_output_intents(count, size, ascii_hex=True),
    hostile_pdfs.fan_out_embedded_files, hostile_pdfs.fan_out_failing_embedded_files, hostile_pdfs.fan_out_images,
    hostile_pdfs.fan_out_tint_transforms, lambda count, size: hostile_pdfs.fan_out_xmp(size * count),
    hostile_pdfs.fan_out_truncated_embedded_files,
], ids=["xfa", "icc", "output_intents", "output_intents_ascii_hex", "embedded_files", "failing_embedded_files",
        "jpx_filters", "tint_transforms", "xmp", "truncated_embedded_files"])
def test_streams_other_than_content_and_fonts_share_one_decoded_total(build):
    """Two streams of a kind fit in the total; four pass it and end the run."""
    validate_other(build(2, OTHER_SIZE))
    with pytest.raises(_tessora.ValidationError) as raised:
        validate_other(build(4, OTHER_SIZE))
    assert str(raised.value) == OTHER_TOTAL_ERROR


# Past the room each thread keeps for inflating, so that libdeflate's second,
# larger call fails too and zlib decodes each stream again.
LARGE = 1 << 20
OWN_STREAMS = len(pdfa_xmp(b"2", b"B")) + len(icc_profile())  # the fixture's metadata and output profile


def truncated_output(size):
    """What zlib inflates of a truncated fan_out stream: the output before the cut."""
    data = hostile_pdfs.fan_data(size, b"%PDF-1.4\n")
    return len(zlib.decompressobj().decompress(data[:len(data) * 9 // 10]))


@pytest.mark.parametrize("build, counted, short_by", [
    # A breach counts the limit's worth; the last stream decoded only needs
    # room for the limit itself, so only two bytes short always ends the run.
    (lambda n: hostile_pdfs.fan_out_embedded_file_bombs(n, 2 * LARGE), LARGE + 1, 2),
    (lambda n: hostile_pdfs.fan_out_failing_embedded_files(n, LARGE), LARGE, 1),
    (lambda n: hostile_pdfs.fan_out_truncated_embedded_files(n, LARGE), truncated_output(LARGE), 1),
], ids=["bombs", "failing_late", "truncated"])
def test_streams_that_zlib_decodes_again_count_once(build, counted, short_by):
    """Three large embedded files that libdeflate does not decode whole fit a
    total of exactly what zlib's decoding of each counts; counted for both
    decoders, they would pass it."""
    pdf = build(3)
    total = OWN_STREAMS + 3 * counted
    limits = _tessora.SafetyLimits(max_decoded_stream_size=LARGE, max_total_decoded_content_size=total)
    _tessora.validate_pdf_bytes(pdf, _tessora.ValidationProfile.PDF_A_2B, limits)
    limits.max_total_decoded_content_size = total - short_by
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(pdf, _tessora.ValidationProfile.PDF_A_2B, limits)
    assert str(raised.value) == ("streams other than content and fonts exceed the total decoded-size limit of "
                                 f"{total - short_by} bytes")


def test_a_stream_decoded_again_counts_once():
    """One profile named by four output intents and four ICCBased spaces."""
    doc = Doc()
    profile = doc.add(fan_stream(b"/N 3", OTHER_SIZE))
    intent = b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile %d 0 R >>"
    doc.output_intents = b" ".join([intent % profile] * 4)
    doc.resources = b"/ColorSpace << " + b"".join(b"/CS%d [/ICCBased %d 0 R] " % (i, profile) for i in range(4)) + b">> "
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"".join(b"/CS%d cs " % i for i in range(4))))
    validate_other(doc.build())


@pytest.mark.parametrize("head, ends_the_run", [(b"%PDF-1.7\n", True), (b"PK\x03\x04", False), (b"%PDF", False)])
def test_only_an_embedded_file_that_opens_as_a_pdf_is_decoded_whole(head, ends_the_run):
    """An embedded file larger than the other-streams total: decoded whole,
    it ends the run; any other is not conforming from its first bytes."""
    entries = b"/Type /EmbeddedFile /Subtype /application#2Fpdf"
    data = hostile_pdfs.embedding_doc([fan_stream(entries, 2 * OTHER_TOTAL, head)])
    if not ends_the_run:
        report = validate_other(data)
        assert "PDFA2B-EMBEDDED-FILE-PDFA-001" in {failure.rule_id for failure in report.failures}
        return
    with pytest.raises(_tessora.ValidationError) as raised:
        validate_other(data)
    assert str(raised.value) == OTHER_TOTAL_ERROR


@pytest.mark.parametrize("total, fails", [(10_000_000, False), (100_000, True)])
def test_an_embedded_cmap_encoding_counts_towards_the_font_total(total, fails):
    """A Type 0 font's /Encoding CMap stream (one without /CMapName, which the
    scan of embedded CMaps does not read) is a font stream like any other:
    about 200 KB of decoded CMap text passes a font total of 100,000 bytes."""
    padding = b"%" + b"x" * 98 + b"\n"
    text = hostile_pdfs.cmap_text(b"1 begincidrange <0000> <FFFF> 0 endcidrange\n" + padding * 2000)
    pdf = hostile_pdfs.text_page(lambda doc: hostile_pdfs.type0_font(
        doc, b"%d 0 R" % doc.add(hostile_pdfs.flate(b"/Type /CMap", text))))
    limits = _tessora.SafetyLimits(max_total_decoded_content_size=total)
    if not fails:
        _tessora.validate_pdf_bytes(pdf, _tessora.ValidationProfile.PDF_A_2B, limits)
        return
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(pdf, _tessora.ValidationProfile.PDF_A_2B, limits)
    assert str(raised.value) == f"font streams exceed the total decoded-size limit of {total} bytes"
