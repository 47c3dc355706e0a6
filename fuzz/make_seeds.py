"""Writes the seeds of the fuzz targets that read whole documents with content
and fonts, content streams, ToUnicode CMaps, sfnt fonts, JPEG 2000 images and
XFA, from the document builders of the Python tests. Run after a build, so
that the test modules can import the extension:

    PYTHONPATH=build/src/python .venv/bin/python fuzz/make_seeds.py
"""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "python"))

from pdf_fixtures import PDFUA_XMP, UA_TAGGED, document, stream, structure  # noqa: E402
from test_colour import painting_document  # noqa: E402
from test_embedded_files import CONFORMING_1B, embedding  # noqa: E402
from test_font_unicode import COMPLETE, type0_document  # noqa: E402
from test_interactive import DYNAMIC, ua_form  # noqa: E402
from test_type3 import type3_document  # noqa: E402

# The profile byte of validate_fuzzer: 1 is PDF/A-1b, 3 PDF/A-2b, 9 PDF/UA-1.
A1B, A2B, UA1 = b"\x01", b"\x03", b"\x09"

# Structure root 7 and paragraph 8 own the page's marked content.
STRUCTURE = document(PDFUA_XMP, UA_TAGGED, page_extra=b"/Contents 9 0 R /StructParents 0 ",
                     more_objects=(*structure(), stream(b"", b"/P << /MCID 0 >> BDC 0 g 0 0 10 10 re f EMC")))

VALIDATE = {
    "type0_tounicode": UA1 + type0_document(COMPLETE),
    "type3": A1B + type3_document(b"500 0 d0 0 0 10 10 re f"),
    "device_rgb": A1B + painting_document(output_intent=True),
    "tagged_content": UA1 + STRUCTURE,
    "form_widget": UA1 + ua_form(b"/TU (name) "),
    "embedded_pdf": A2B + embedding(CONFORMING_1B),
}

# The profile byte of content_fuzzer picks PDF/A-1b, 2u, 3a or UA-1; the
# page offers fonts F1 (simple), F2 (Type 3) and F3 (Type 0), forms X1 and
# Im1, patterns P1 and P2, shading Sh1, colour spaces CS1 to CS3, graphics
# state G1 and properties OC1 and MC1.
CONTENT = {
    "text": b"\x00BT /F1 12 Tf 72 700 Td (Hello) Tj [(a) -20 (b)] TJ T* (c) ' 1 2 (d) \" ET",
    "type3_type0": b"\x01BT /F2 10 Tf (ab) Tj /F3 10 Tf <00010002> Tj 3 Tr ET",
    "xobjects": b"\x02q /G1 gs 1 0 0 1 10 10 cm /X1 Do /Im1 Do Q",
    "colour": b"\x03/CS1 cs 1 sc /CS2 CS 0.5 SCN /CS3 cs 1 0 0 /P1 scn 0 0 9 9 re f /Pattern cs /P2 scn /Sh1 sh",
    "marked": b"\x03/P <</MCID 0>> BDC /Span /MC1 BDC EMC EMC /OC /OC1 BDC /Artifact BMC 0 0 m 9 9 l S EMC EMC",
    "inline_image": b"\x01q BI /W 2 /H 1 /CS /RGB /BPC 8 /F /AHx ID 00FF00FF0000> EI Q 0.5 g 1 j 2 w [1 2] 0 d",
}

TOUNICODE = {
    # The offset byte points at the codes looked up: here the CMap's own text.
    "complete": b"\x00" + COMPLETE,
    "ranges": b"\x30" + b"2 beginbfchar <41> <0041> <4142> <D83DDE00> endbfchar\n"
                        b"2 beginbfrange <00> <FF> <0100> <0000> <0010> [<0041> <0042>] endbfrange",
}


def sfnt(tables, version=0x00010000, base=0):
    """An sfnt face over `tables` (tag to bytes), records in tag order, for a
    file in which the face starts at `base`."""
    tags = sorted(tables)
    out = struct.pack(">IHHHH", version, len(tags), 16, 0, 0)
    offset = base + 12 + 16 * len(tags)
    data = b""
    for tag in tags:
        body = tables[tag] + b"\0" * (-len(tables[tag]) % 4)
        out += struct.pack(">4sIII", tag, 0, offset + len(data), len(tables[tag]))
        data += body
    return out + data


def cmap_table(subtables):
    out = struct.pack(">HH", 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    data = b""
    for platform, encoding, body in subtables:
        out += struct.pack(">HHI", platform, encoding, offset + len(data))
        data += body
    return out + data


FORMAT_4 = struct.pack(">7H", 4, 32, 0, 4, 4, 1, 0) + struct.pack(">2H", 0x5A, 0xFFFF) + b"\0\0" + \
    struct.pack(">2H", 0x41, 0xFFFF) + struct.pack(">2h", -0x40, 1) + struct.pack(">2H", 0, 0)
FORMAT_12 = struct.pack(">HHIII", 12, 0, 28, 0, 1) + struct.pack(">III", 0x1F600, 0x1F60F, 2)
FORMAT_0 = struct.pack(">HHH", 0, 262, 0) + bytes(range(256))
FORMAT_6 = struct.pack(">5H", 6, 16, 0, 0x20, 3) + struct.pack(">3H", 1, 2, 3)
HEAD = struct.pack(">IIIIHH", 0x10000, 0, 0, 0x5F0F3CF5, 0, 1000) + b"\0" * 34
MAXP = struct.pack(">IH", 0x5000, 40)
HHEA = struct.pack(">I", 0x10000) + b"\0" * 30 + struct.pack(">H", 3)
HMTX = struct.pack(">6H", 500, 0, 600, 0, 700, 0) + b"\0\0" * 37
TABLES = {b"head": HEAD, b"hhea": HHEA, b"maxp": MAXP, b"hmtx": HMTX,
          b"cmap": cmap_table([(3, 1, FORMAT_4), (3, 10, FORMAT_12), (1, 0, FORMAT_0), (0, 3, FORMAT_6)])}
FACE = sfnt(TABLES)
# Two faces sharing one directory at offset 20.
COLLECTION = b"ttcf" + struct.pack(">IIII", 0x10000, 2, 20, 20) + sfnt(TABLES, base=20)

SFNT = {
    "truetype": FACE,
    "opentype": b"OTTO" + FACE[4:],
    "collection": COLLECTION,
    "cmap_table": cmap_table([(3, 1, FORMAT_4), (1, 0, FORMAT_0)]),
}


def box(kind, content):
    return struct.pack(">I", 8 + len(content)) + kind + content


SIZ = b"\xff\x51" + struct.pack(">HHIIIIIIIIH", 47, 0, 1, 1, 0, 0, 1, 1, 0, 0, 3) + b"\x07\x01\x01" * 3
CODESTREAM = b"\xff\x4f" + SIZ + b"\xff\xd9"
JPX = {
    "jp2": box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 \0\0\0\0jp2 ") +
    box(b"jp2h", box(b"ihdr", struct.pack(">IIHBBBB", 1, 1, 3, 7, 7, 0, 0)) + box(b"colr", b"\x01\x00\x00" +
                                                                                    struct.pack(">I", 16))) +
    box(b"jp2c", CODESTREAM),
    "codestream": CODESTREAM,
}

XFA = {
    # The shape byte: 0 the stream alone, 1 the config packet of an array, 2 other packets only.
    "dynamic": b"\x01" + DYNAMIC,
    "xdp": b"\x00<?xml version=\"1.0\"?><xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><config><present>"
           b"<pdf><dynamicRender>required</dynamicRender></pdf></present></config><template/></xdp:xdp>",
    "static": b"\x02<template><subform/></template>",
}


def write(target, seeds, suffix):
    folder = HERE / "seeds" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / (name + suffix)).write_bytes(data)


if __name__ == "__main__":
    write("validate", VALIDATE, ".bin")
    write("content", CONTENT, ".bin")
    write("tounicode", TOUNICODE, ".bin")
    write("sfnt", SFNT, ".ttf")
    write("jpx", JPX, ".jp2")
    write("xfa", XFA, ".bin")
