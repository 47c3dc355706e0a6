#!/usr/bin/env python3
"""Writes a folder of one document for content_bench whose pages each hold a
/Contents array of several streams, as writers that add a header, a footer
and a layer of their own to every page leave them: a tagged page of text and
paths divided between its streams at operation boundaries, deflated.

    content_arrays.py FOLDER [--pages 2000] [--streams 6]

then `build/bench/content_bench FOLDER 7`.
"""
import argparse
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))
from pdf_fixtures import build_pdf, stream  # noqa: E402  the tests' PDF writer

WORDS = b"Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore"


def body(page, part, lines):
    """Lines of tagged text and a ruled box, as one stream of a page."""
    out = [b"q 0 0 0 rg BT /F1 10 Tf 14 TL 72 %d Td" % (720 - 200 * part)]
    for line in range(lines):
        mcid = part * lines + line
        out.append(b"/P <</MCID %d>> BDC [(%s) -250 (%d.%d)] TJ T* EMC" % (mcid, WORDS[line % 7:], page, line))
    out.append(b"ET Q /Artifact BMC q 0.2 0.4 0.6 RG 0.5 w 70 %d 470 %d re S Q EMC" % (700 - 200 * part, 14 * lines))
    return b"\n".join(out)


def document(pages, streams):
    """Catalog 1, pages 2, font 3, then each page and its streams."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"", b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for page in range(pages):
        parts = [b"q 1 0 0 1 0 0 cm /Artifact BMC 0.9 g 0 0 612 24 re f EMC"]
        parts += [body(page, part, 12) for part in range(streams - 2)]
        parts.append(b"Q /Artifact BMC BT /F1 8 Tf 300 12 Td (%d) Tj ET EMC" % (page + 1))
        first = len(objects) + 2
        kids.append(len(objects) + 1)
        refs = b" ".join(b"%d 0 R" % (first + i) for i in range(len(parts)))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                       b"/Contents [" + refs + b"] >>")
        objects += [stream(b"/Filter /FlateDecode", zlib.compress(part, 6)) for part in parts]
    objects[1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % kid for kid in kids) +
                  b"] /Count %d >>" % len(kids))
    return build_pdf(objects)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", type=Path)
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--streams", type=int, default=6, help="streams in each page's /Contents array, at least 3")
    args = parser.parse_args()
    args.folder.mkdir(parents=True, exist_ok=True)
    path = args.folder / f"content_arrays_{args.pages}x{args.streams}.pdf"
    path.write_bytes(document(args.pages, max(args.streams, 3)))
    print(path)


if __name__ == "__main__":
    main()
