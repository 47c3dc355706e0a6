"""The documents of the Python tests: a small PDF writer (objects in order,
offsets and the cross-reference table computed) and the builders of the
documents, metadata and structure trees that the test modules share."""
import functools
import zlib

from pdf_encryption import Aes256Encryption


def build_pdf(objects, version="1.4", trailer_extra=b"", encryption=None):
    """`objects` is a list of object bodies (bytes), numbered from 1; object 1
    is the catalog. With `encryption` (an Aes256Encryption) every body is
    encrypted and the encryption dictionary, the last object, is the
    trailer's /Encrypt."""
    if encryption:
        objects = [encryption.encrypt_body(body) for body in objects] + [encryption.dictionary()]
        trailer_extra += b"/Encrypt %d 0 R " % len(objects)
    out = bytearray(b"%PDF-" + version.encode() + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n" % (len(objects) + 1)
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(objects) + 1) + trailer_extra + b">>\n"
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def simple_pdf(pages=1, version="1.4"):
    kids = b" ".join(b"%d 0 R" % (3 + i) for i in range(pages))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages,
    ]
    for _ in range(pages):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
    return build_pdf(objects, version=version, trailer_extra=b"/ID [<0102> <0102>] ")


def icc_profile(device_class=b"mntr", color_space=b"RGB ", major=2):
    header = bytearray(128)
    header[3] = 128
    header[8] = major
    header[9] = 0x10
    header[12:16] = device_class
    header[16:20] = color_space
    header[20:24] = b"XYZ "
    header[36:40] = b"acsp"
    return bytes(header)


def xmp(properties, namespaces):
    return (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
            b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" ' + namespaces + b'>\n'
            b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Minimal</rdf:li></rdf:Alt></dc:title>\n'
            + properties + b'\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end="w"?>')


def pdfa_xmp(part, conformance):
    return xmp(b"<pdfaid:part>" + part + b"</pdfaid:part><pdfaid:conformance>" + conformance +
               b"</pdfaid:conformance>", b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"')


PDFUA_XMP = xmp(b"<pdfuaid:part>1</pdfuaid:part>", b'xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/"')


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def document(metadata, catalog_extra=b"", trailer_id=b"/ID [<0102> <0102>] ", more_objects=(), page_extra=b"",
             output_intent=True, compress_metadata=False, version="1.4", encryption=None):
    """Objects 1 to 6 as below, 5 and 6 empty dictionaries that the catalog
    does not name without `output_intent`; `more_objects` are numbered from 7."""
    metadata_entries = b"/Type /Metadata /Subtype /XML"
    if compress_metadata:
        metadata, metadata_entries = zlib.compress(metadata), metadata_entries + b" /Filter /FlateDecode"
    if output_intent:
        intents = b"/OutputIntents [5 0 R] "
        intent_objects = (b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
                          b"/DestOutputProfile 6 0 R >>", stream(b"/N 3", icc_profile()))
    else:
        intents, intent_objects = b"", (b"<< >>", b"<< >>")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + intents + catalog_extra + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra + b">>",
        stream(metadata_entries, metadata),
        *intent_objects,
        *more_objects,
    ]
    return build_pdf(objects, version=version, trailer_extra=trailer_id, encryption=encryption)


# A marked catalog with a structure tree root (object 7) holding one
# paragraph (object 8) on the page.
TAGGED = b"/Lang (en) /MarkInfo << /Marked true >> /StructTreeRoot 7 0 R "
UA_TAGGED = TAGGED + b"/ViewerPreferences << /DisplayDocTitle true >> "


def structure(root_extra=b"", paragraph_extra=b""):
    return (b"<< /Type /StructTreeRoot /K [8 0 R] " + root_extra + b">>",
            b"<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 " + paragraph_extra + b">>")


@functools.cache
def encrypted_ua_document(user_password):
    """The minimal conforming PDF/UA-1 document encrypted as a PDF library
    writes one for PDF/UA: AES-256 (revision 6), the accessibility bit of /P
    set, the XMP encrypted and the catalog's entries in the clear. Built once
    per password, as deriving the keys in Python takes seconds."""
    return document(PDFUA_XMP, UA_TAGGED, more_objects=structure(), encryption=Aes256Encryption(user_password))


def one_font_document(metadata, font, text, more_objects=(), catalog_extra=b"", fonts=b"/F1 9 0 R",
                      output_intent=True, page_extra=b"", root_extra=b"", paragraph_extra=b""):
    """Page 3 shows `text`, the operators of one text object, in the marked
    content of paragraph 8 (content stream 10); `fonts` is the page's /Font
    dictionary, by default `font` (object 9) as /F1. `more_objects` are
    numbered from 11."""
    content = b"/P << /MCID 0 >> BDC BT " + text + b"ET EMC"
    page = b"/Resources << /Font << " + fonts + b" >> >> /Contents 10 0 R /StructParents 0 " + page_extra
    return document(metadata, catalog_extra, page_extra=page, output_intent=output_intent,
                    more_objects=(*structure(root_extra, paragraph_extra), font, stream(b"", content), *more_objects))
