"""Hostile PDF files built at test time: decompression bombs, fan-out of
many streams each under the per-stream limit, deep nesting, reference
cycles, exponential sharing, huge counts, broken cross-reference data,
truncation and endless embedding. Each case is a function without
arguments returning the file's bytes; CASES lists them by name. `SCALE`
divides the huge counts and the depths for slow builds, the depths never
below 2000, past every depth cap."""
import functools
import os
import zlib

from pdf_fixtures import build_pdf, icc_profile, pdfa_xmp, stream

SCALE = int(os.environ.get("TESSORA_HOSTILE_SCALE", "1"))
DEEP = max(100_000 // SCALE, 2_000)  # past every depth cap
FORMS_DEEP = max(DEEP // 10, 1_000)  # chains whose levels cost more, still past every cap
MIB = 1 << 20
ID = b"/ID [<0102> <0102>] "


def count(n):
    return max(n // SCALE, 1)


def refs(numbers):
    return b" ".join(b"%d 0 R" % n for n in numbers)


def flate(entries, data):
    return stream(entries + b" /Filter /FlateDecode", zlib.compress(data, 1))


@functools.lru_cache(maxsize=None)
def bomb_data(size, unit=b" "):
    """Deflate data that inflates to `size` bytes of `unit`, built in chunks."""
    packer = zlib.compressobj(9)
    chunk = unit * (MIB // len(unit))
    parts = [packer.compress(chunk) for _ in range(size // len(chunk))]
    return b"".join(parts) + packer.flush()


def bomb(entries=b"", size=64 * MIB, unit=b" "):
    """A stream past the default 32 MiB decoded-size limit."""
    return stream(entries + b" /Filter /FlateDecode", bomb_data(size, unit))


class Doc:
    """Catalog 1, page tree 2, page 3, metadata 4, output intent 5 and its
    profile 6; objects added from 7 on. `catalog`, `page` and `resources`
    are extra entries; `content` the page's content stream."""

    def __init__(self, catalog=b"", page=b"", resources=b"", content=None, tagged=False):
        self.objects = [None] * 6
        self.catalog, self.page, self.resources = catalog, page, resources
        self.pages = None
        self.page_box = b"/MediaBox [0 0 612 792] "
        self.metadata = stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(b"2", b"B"))
        self.output_profile = stream(b"/N 3", icc_profile())
        self.output_intents = b"5 0 R"
        if tagged:
            self.catalog += b"/MarkInfo << /Marked true >> /Lang (en) "
        if content is not None:
            self.page += b"/Contents %d 0 R " % self.add(stream(b"", content))

    def add(self, body):
        self.objects.append(body)
        return len(self.objects)

    def reserve(self):
        return self.add(None)

    def set(self, number, body):
        self.objects[number - 1] = body

    def build(self, trailer=ID, packed=False):
        """With `packed`, every object that is not a stream is a member of one object stream."""
        objects = list(self.objects)
        objects[0] = (b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [" + self.output_intents
                      + b"] " + self.catalog + b">>")
        objects[1] = self.pages or b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
        objects[2] = (b"<< /Type /Page /Parent 2 0 R " + self.page_box + b"/Resources << "
                      + self.resources + b">> " + self.page + b">>")
        objects[3] = self.metadata
        objects[4] = b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>"
        objects[5] = self.output_profile
        return (build_packed if packed else build_pdf)(objects, trailer_extra=trailer)


def build_packed(objects, trailer_extra=ID):
    """Like build_pdf, but the objects that are not streams are members of one
    object stream (its number the first after them), which a cross-reference
    stream (the next number) lists."""
    members = [number for number, body in enumerate(objects, start=1) if not body.endswith(b"endstream")]
    header, bodies = [], bytearray()
    for number in members:
        header.append(b"%d %d" % (number, len(bodies)))
        bodies += objects[number - 1] + b"\n"
    header = b" ".join(header) + b"\n"
    object_stream = len(objects) + 1
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    rows = [b"\0" + bytes(4) + b"\xff\xff\xff\xff"] + [None] * (len(objects) + 2)
    for index, number in enumerate(members):
        rows[number] = b"\x02" + object_stream.to_bytes(4, "big") + index.to_bytes(4, "big")
    plain = [(n, body) for n, body in enumerate(objects, start=1) if rows[n] is None]
    plain.append((object_stream, flate(b"/Type /ObjStm /N %d /First %d" % (len(members), len(header)),
                                       header + bodies)))
    for number, body in plain:
        rows[number] = b"\x01" + len(out).to_bytes(4, "big") + bytes(4)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    rows[object_stream + 1] = b"\x01" + xref.to_bytes(4, "big") + bytes(4)
    data = zlib.compress(b"".join(rows))
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /Root 1 0 R /W [1 4 4] /Filter /FlateDecode " % (
        object_stream + 1, object_stream + 2) + trailer_extra + b"/Length %d >>\nstream\n" % len(data) + data
        + b"\nendstream\nendobj\n")
    return bytes(out) + b"startxref\n%d\n%%%%EOF\n" % xref


def page_with(content, resources=b"", **extra):
    return Doc(content=content, resources=resources, **extra).build()


# ---------------------------------------------------------------- fonts

def truetype_font(doc, file_entry=b""):
    """A simple TrueType font dictionary, its descriptor carrying `file_entry`."""
    descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /F /Flags 32 /FontBBox [0 0 1000 1000] "
                         b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " + file_entry + b">>")
    return doc.add(b"<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 126 "
                   b"/Widths [" + b"500 " * 95 + b"] /FontDescriptor %d 0 R >>" % descriptor)


def type0_font(doc, encoding=b"/Identity-H", extra=b""):
    descendant = doc.add(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDToGIDMap /Identity "
                         b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>")
    return doc.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + encoding +
                   b" /DescendantFonts [%d 0 R] " % descendant + extra + b">>")


def text_page(font_of, shown=b"<0001> Tj"):
    doc = Doc(content=b"BT /F1 12 Tf 72 700 Td " + shown + b" ET")
    doc.resources = b"/Font << /F1 %d 0 R >> " % font_of(doc)
    return doc.build()


def cmap_text(body, name=b"Hostile", extra=b""):
    return (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap " + extra +
            b"/CMapName /" + name + b" def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
            body + b"\nendcmap CMapName currentdict /CMap defineresource pop end end")


def cmap_stream(body, entries=b"", name=b"Hostile", extra=b""):
    return flate(b"/Type /CMap /CMapName /" + name + b" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                 b"/Supplement 0 >> " + entries, cmap_text(body, name, extra))


# ---------------------------------------------------------------- bombs

def bomb_content():
    doc = Doc()
    doc.page = b"/Contents %d 0 R " % doc.add(bomb())
    return doc.build()


def bomb_content_double_flate():
    inner = zlib.compress(bomb_data(256 * MIB), 9)
    doc = Doc()
    doc.page = b"/Contents %d 0 R " % doc.add(stream(b"/Filter [/FlateDecode /FlateDecode]", inner))
    return doc.build()


def bomb_content_shared():
    """One 30 MiB content stream, under the per-stream limit, drawn 40
    times by one page and by 40 pages: it counts once towards the total
    content limit, and drawn again it is replayed, not run."""
    doc = Doc()
    shared = doc.add(stream(b"/Filter /FlateDecode", bomb_data(30 * MIB, b"q Q ")))
    doc.page = b"/Contents [" + refs([shared] * 40) + b"] "
    pages = [doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents %d 0 R >>" % shared)
             for _ in range(40)]
    doc.pages = b"<< /Type /Pages /Kids [3 0 R " + refs(pages) + b"] /Count 41 >>"
    return doc.build()


def bomb_font_program(key):
    def build():
        return text_page(lambda doc: truetype_font(doc, key + b" %d 0 R" % doc.add(bomb(b"/Length1 100"))),
                         b"(abc) Tj")
    return build


def bomb_cmap():
    return text_page(lambda doc: type0_font(doc, b"%d 0 R" % doc.add(bomb(b"/Type /CMap"))))


def bomb_tounicode():
    return text_page(lambda doc: type0_font(doc, extra=b"/ToUnicode %d 0 R" % doc.add(bomb())))


def bomb_icc_output_intent():
    doc = Doc()
    doc.output_profile = bomb(b"/N 3", unit=icc_profile())
    return doc.build()


def bomb_icc_colour_space():
    doc = Doc(content=b"/CS0 cs 0.5 0.5 0.5 sc 0 0 9 9 re f")
    doc.resources = b"/ColorSpace << /CS0 [/ICCBased %d 0 R] >> " % doc.add(bomb(b"/N 3"))
    return doc.build()


def bomb_xmp():
    doc = Doc()
    doc.metadata = bomb(b"/Type /Metadata /Subtype /XML", unit=pdfa_xmp(b"2", b"B"))
    return doc.build()


def embedding_doc(streams, catalog=b""):
    """A document embedding each stream body of `streams` by a file specification."""
    doc = Doc(catalog=catalog)
    specifications = []
    for body in streams:
        data = doc.add(body)
        specifications.append(doc.add(b"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data "
                                      b"/EF << /F %d 0 R /UF %d 0 R >> >>" % (data, data)))
    named = b" ".join(b"(f%d) %d 0 R" % (n, n) for n in specifications)
    doc.catalog += b"/Names << /EmbeddedFiles << /Names [" + named + b"] >> >> /AF [" + refs(specifications) + b"] "
    return doc.build()


def embedded_pdf(data, compress=True):
    entries = b"/Type /EmbeddedFile /Subtype /application#2Fpdf"
    return flate(entries, data) if compress else stream(entries, data)


def bomb_embedded_file():
    return embedding_doc([bomb(b"/Type /EmbeddedFile /Subtype /application#2Fpdf")])


def bomb_image():
    doc = Doc(content=b"q 9 0 0 9 0 0 cm /Im0 Do Q")
    doc.resources = b"/XObject << /Im0 %d 0 R >> " % doc.add(bomb(
        b"/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8",
        unit=b"\0"))
    return doc.build()


def bomb_type3_glyph():
    def font(doc):
        glyph = doc.add(bomb())
        return doc.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                       b"/CharProcs << /a %d 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                       b"/LastChar 97 /Widths [1] >>" % glyph)
    return text_page(font, b"(a) Tj")


def bomb_object_stream():
    data = bomb_data(64 * MIB, b"0 ")
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>",
               stream(b"/Type /ObjStm /N 2 /First 8 /Filter /FlateDecode", data)]
    return build_pdf(objects, trailer_extra=ID)


# ---------------------------------------------------------------- fan-out

# Many distinct streams of one kind, each decoding to just under the
# per-stream limit: only the total of streams other than content and fonts
# stops them. Under the sanitizers the sizes shrink with SCALE, and the files
# are validated with FAN_OUT_LIMITS, the default limits shrunk alike.
def fan_out_limits(scale):
    return {"max_decoded_stream_size": (32 * MIB) // scale, "max_total_decoded_content_size": (256 * MIB) // scale}


FAN_OUT_LIMITS = fan_out_limits(SCALE)
FAN_OUT_SIZE = FAN_OUT_LIMITS["max_decoded_stream_size"] - 1
FAN_OUT_COUNT = 40


@functools.lru_cache(maxsize=None)
def fan_data(size, head=b"", unit=b" ", fails=False):
    """Deflate data that inflates to exactly `size` bytes: `head`, then `unit` repeated;
    with `fails`, an invalid block follows them, so that decoding fails at the end."""
    packer = zlib.compressobj(9)
    parts = [packer.compress(head)]
    left = size - len(head)
    chunk = unit * (MIB // len(unit))
    while left > 0:
        step = min(left, len(chunk))
        parts.append(packer.compress(chunk[:step]))
        left -= step
    if fails:
        return b"".join(parts) + packer.flush(zlib.Z_SYNC_FLUSH) + b"\xff"  # block type 3 does not exist
    return b"".join(parts) + packer.flush()


def fan_stream(entries=b"", size=None, head=b"", fails=False):
    return stream(entries + b" /Filter /FlateDecode", fan_data(FAN_OUT_SIZE if size is None else size, head,
                                                                 fails=fails))


def fan_out_xfa(count=FAN_OUT_COUNT, size=None):
    doc = Doc()
    packets = b" ".join(b"(p%d) %d 0 R" % (i, doc.add(fan_stream(size=size))) for i in range(count))
    doc.catalog += b"/AcroForm << /Fields [] /XFA [" + packets + b"] >> "
    return doc.build()


def fan_out_icc_colour_spaces(count=FAN_OUT_COUNT, size=None):
    doc = Doc()
    doc.resources = b"/ColorSpace << " + b"".join(
        b"/CS%d [/ICCBased %d 0 R] " % (i, doc.add(fan_stream(b"/N 3", size))) for i in range(count)) + b">> "
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"".join(b"/CS%d cs " % i for i in range(count))))
    return doc.build()


def fan_out_output_intents(count=FAN_OUT_COUNT, size=None, ascii_hex=False):
    doc = Doc()
    def profile():
        if ascii_hex:
            return stream(b"/N 3 /Filter /ASCIIHexDecode", b"20" * (FAN_OUT_SIZE if size is None else size) + b">")
        return fan_stream(b"/N 3", size)
    doc.output_intents = b" ".join(
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile %d 0 R >>"
        % doc.add(profile()) for _ in range(count))
    return doc.build()


def fan_out_embedded_files(count=FAN_OUT_COUNT, size=None, fails=False):
    """Embedded files that begin as PDF files do, so that each is decoded whole;
    with `fails`, each fails to decode at its very end, after all its bytes."""
    entries = b"/Type /EmbeddedFile /Subtype /application#2Fpdf"
    return embedding_doc([fan_stream(entries, size, b"%PDF-1.4\n", fails) for _ in range(count)])


def fan_out_failing_embedded_files(count=FAN_OUT_COUNT, size=None):
    return fan_out_embedded_files(count, size, fails=True)


def fan_out_images(count=FAN_OUT_COUNT, size=None):
    """JPEG 2000 images whose filters before JPXDecode inflate."""
    doc = Doc()
    images = [doc.add(stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /Filter [/FlateDecode /JPXDecode]",
                             fan_data(FAN_OUT_SIZE if size is None else size))) for _ in range(count)]
    doc.resources = b"/XObject << " + b"".join(b"/Im%d %d 0 R " % (i, n) for i, n in enumerate(images)) + b">> "
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"".join(b"/Im%d Do " % i for i in range(count))))
    return doc.build()


def fan_out_tint_transforms(count=FAN_OUT_COUNT, size=None):
    """Separation spaces of one name whose tint transforms differ only in
    their decoding parameters: each is decoded to be compared with the first."""
    doc = Doc()
    spaces = [doc.add(b"[/Separation /Spot /DeviceGray %d 0 R]" % doc.add(
        fan_stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1] /DecodeParms << /Columns %d >>" % (i + 1), size)))
        for i in range(count)]
    doc.resources = b"/ColorSpace << " + b"".join(b"/CS%d %d 0 R " % (i, n) for i, n in enumerate(spaces)) + b">> "
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"".join(b"/CS%d cs 1 sc " % i for i in range(count))))
    return doc.build()


def fan_out_embedded_pages(count=FAN_OUT_COUNT, size=None):
    """Distinct small embedded PDF files, each with one page whose content
    decodes to just under the per-stream limit."""
    content = fan_data(FAN_OUT_SIZE if size is None else size, unit=b"q Q\n")
    files = []
    for index in range(count):
        inner = Doc(content=b"")
        inner.page = b"/Contents %d 0 R " % inner.add(stream(b"/Filter /FlateDecode", content))
        files.append(embedded_pdf(inner.build(b"/ID [<%08x> <%08x>] " % (index, index))))
    return embedding_doc(files)


def fan_out_xmp(size=None):
    """One metadata stream: it counts towards the same total."""
    doc = Doc()
    doc.metadata = fan_stream(b"/Type /Metadata /Subtype /XML", size, pdfa_xmp(b"2", b"B"))
    return doc.build()


# ---------------------------------------------------------------- the Flate path

# Whatever libdeflate does not decode whole (a breach of the limit, data cut
# short or failing) zlib decodes again: at most twice the limit's work per
# stream, counted once towards the totals.
def fan_out_embedded_file_bombs(count=FAN_OUT_COUNT, size=None):
    """Embedded PDF files that each inflate to twice the per-stream limit: each
    counts the limit's worth."""
    return fan_out_embedded_files(count, 2 * FAN_OUT_LIMITS["max_decoded_stream_size"] if size is None else size)


def truncated_fan_stream(entries, size, head=b"", unit=b" "):
    """The deflate data of `size` bytes, cut after nine tenths of it: no last block, no checksum."""
    data = fan_data(size, head, unit)
    return stream(entries + b" /Filter /FlateDecode", data[:len(data) * 9 // 10])


def fan_out_truncated_embedded_files(count=FAN_OUT_COUNT, size=None):
    """Embedded PDF files cut short after a long valid prefix: each counts the output so far."""
    entries = b"/Type /EmbeddedFile /Subtype /application#2Fpdf"
    return embedding_doc([truncated_fan_stream(entries, FAN_OUT_SIZE if size is None else size, b"%PDF-1.4\n")
                          for _ in range(count)])


def content_parts_failing_late(truncate=False):
    """A page whose content is 40 distinct parts, each inflating to just under
    the per-stream limit and then failing (or cut short): only the total
    content limit stops them."""
    def build():
        doc = Doc()
        if truncate:
            parts = [doc.add(truncated_fan_stream(b"", FAN_OUT_SIZE, unit=b"q Q\n")) for _ in range(FAN_OUT_COUNT)]
        else:
            parts = [doc.add(stream(b"/Filter /FlateDecode", fan_data(FAN_OUT_SIZE, unit=b"q Q\n", fails=True)))
                     for _ in range(FAN_OUT_COUNT)]
        doc.page += b"/Contents [" + refs(parts) + b"] "
        return doc.build()
    return build


def font_programs_failing_late():
    """40 TrueType fonts, each program inflating to just under the per-stream limit and then failing."""
    doc = Doc()
    program = fan_data(FAN_OUT_SIZE, fails=True)
    fonts = [truetype_font(doc, b"/FontFile2 %d 0 R" % doc.add(stream(b"/Length1 100 /Filter /FlateDecode", program)))
             for _ in range(FAN_OUT_COUNT)]
    doc.resources = b"/Font << " + b"".join(b"/F%d %d 0 R " % (i, n) for i, n in enumerate(fonts)) + b">> "
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"BT " + b"".join(
        b"/F%d 12 Tf (a) Tj " % i for i in range(FAN_OUT_COUNT)) + b"ET"))
    return doc.build()


# ---------------------------------------------------------------- deep nesting

def nest_object(opening, closing):
    def build():
        return Doc(catalog=b"/Hostile " + opening * DEEP + closing * DEEP + b" ").build()
    return build


def nest_content(opening, closing, resources=b"", depth=DEEP):
    def build():
        return page_with(opening * depth + b"(a) Tj " + closing * depth, resources)
    return build


def links(first, count, cycle, step=1):
    """(number, next) along `count` levels `step` numbers apart from `first`;
    the last level's next is the first when `cycle`, else None."""
    for index in range(count):
        number = first + index * step
        yield number, (number + step if index + 1 < count else (first if cycle else None))


def chain(doc, count, body_of):
    """Objects n_0 .. n_count-1; body_of(next number or None) builds each."""
    first = len(doc.objects) + 1
    for index in range(count):
        doc.add(body_of(first + index + 1 if index + 1 < count else None))
    return first


def node_chain(doc, count, cycle, node):
    """`count` objects added to `doc`, each linking to the next; the last
    links to the first when `cycle`. `node(index, number, next number or
    None)` gives each body. Answers the first object's number."""
    first = len(doc.objects) + 1
    for index, (number, target) in enumerate(links(first, count, cycle)):
        doc.add(node(index, number, target))
    return first


def form(content, resources=b""):
    return stream(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << " + resources + b">>", content)


def form_chain(doc, count, draws, loop_to=None):
    """Forms each drawing the next `draws` times; the last draws `loop_to`."""
    def body(next_number):
        target = next_number or loop_to
        if target is None:
            return form(b"0 0 1 1 re f")
        return form(b"/X Do " * draws, b"/XObject << /X %d 0 R >> " % target)
    return chain(doc, count, body)


def nest_forms(count=FORMS_DEEP, draws=1, cycle=False):
    def build():
        doc = Doc(content=b"/X Do")
        first = len(doc.objects) + 1
        form_chain(doc, count, draws, loop_to=first if cycle else None)
        doc.resources = b"/XObject << /X %d 0 R >> " % first
        return doc.build()
    return build


def share_forms_in_contexts(count, body_around, last=b"0 0 1 1 re f"):
    """Forms each drawing the next twice, as `body_around` places the draws,
    the last with content `last`: content drawn again is replayed only in a
    context seen before."""
    def build():
        doc = Doc(content=b"/X Do")
        font = doc.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")

        def body(next_number):
            if next_number is None:
                return form(last)
            return form(body_around(b"/X Do"), b"/XObject << /X %d 0 R >> /Font << /F %d 0 R >> " % (next_number, font))
        first = chain(doc, count, body)
        doc.resources = b"/XObject << /X %d 0 R >> " % first
        return doc.build()
    return build


def drawing_chain(use, names, level, count, draws, cycle, step=1):
    """Levels of `step` objects each: a level's content draws the next level
    `draws` times with the operators `use`, under the resources `names` % the
    next level's number, and the page draws the first; the last level paints
    a rectangle, or draws the first when `cycle`. `level(number, content,
    resources)` gives the objects of the level at `number`."""
    def build():
        doc = Doc(content=use + b" 0 0 9 9 re f")
        first = len(doc.objects) + 1
        for number, target in links(first, count, cycle, step):
            content = (use + b" 0 0 1 1 re f ") * draws if target else b"0 0 1 1 re f"
            for body in level(number, content, names % target if target else b""):
                doc.add(body)
        doc.resources = names % first
        return doc.build()
    return build


def pattern_chain(count, draws, cycle=False):
    """Tiling patterns whose cell paints with the next pattern."""
    def level(number, content, resources):
        return [stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] "
                       b"/XStep 9 /YStep 9 /Resources << " + resources + b">>", content)]
    return drawing_chain(b"/Pattern cs /P sc", b"/Pattern << /P %d 0 R >> ", level, count, draws, cycle)


def soft_mask_chain(count, draws, cycle=False):
    """Graphics states whose soft-mask group sets the next graphics state."""
    def level(state, content, resources):
        return [b"<< /Type /ExtGState /SMask << /S /Luminosity /G %d 0 R >> >>" % (state + 1),
                stream(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Group << /S /Transparency "
                       b"/CS /DeviceGray >> /Resources << " + resources + b">>", content)]
    return drawing_chain(b"/G gs", b"/ExtGState << /G %d 0 R >> ", level, count, draws, cycle, step=2)


def type3_chain(count, draws, cycle=False):
    """Type 3 fonts whose glyph shows a glyph of the next font."""
    def build():
        doc = Doc(content=b"BT /T 12 Tf (a) Tj ET")
        first = len(doc.objects) + 1
        for font, target in links(first, count, cycle, step=2):
            glyph = doc.reserve() + 1
            doc.reserve()
            if target:
                proc = b"1 0 d0 BT /T 1 Tf " + b"(a) Tj " * draws + b"ET"
                resources = b"/Resources << /Font << /T %d 0 R >> >> " % target
            else:
                proc, resources = b"1 0 d0 0 0 1 1 re f", b""
            doc.set(glyph, stream(b"", proc))
            doc.set(font, b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                          b"/CharProcs << /a %d 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                          b"/LastChar 97 /Widths [1] " % glyph + resources + b">>")
        doc.resources = b"/Font << /T %d 0 R >> " % first
        return doc.build()
    return build


def tagged(root_extra, build_elements):
    """Root 7 then the elements `build_elements(doc)` adds; it answers the root's /K."""
    doc = Doc(tagged=True, catalog=b"/StructTreeRoot 7 0 R /ViewerPreferences << /DisplayDocTitle true >> ")
    root = doc.reserve()
    doc.page += b"/StructParents 0 /Contents %d 0 R " % doc.add(stream(b"", b"/P << /MCID 0 >> BDC 0 0 9 9 re f EMC"))
    kids = build_elements(doc)
    doc.set(root, b"<< /Type /StructTreeRoot /K " + kids + b" " + root_extra + b">>")
    return doc.build()


def element(type_name, parent, kids, extra=b""):
    return b"<< /Type /StructElem /S /" + type_name + b" /P %d 0 R /K " % parent + kids + b" " + extra + b">>"


def structure_chain(count, draws, cycle=False):
    def node(index, number, target):
        parent = number - 1 if index else 7
        kids = b"[" + refs([target] * draws) + b"]" if target else b"<< /Type /MCR /Pg 3 0 R /MCID 0 >>"
        return element(b"Div", parent, kids, b"/Pg 3 0 R")

    def build_elements(doc):
        return b"%d 0 R" % node_chain(doc, count, cycle, node)
    return lambda: tagged(b"", build_elements)


def outline_chain(count, link, cycle=False):
    """Outline items each reaching the next through `link` (/First or /Next)."""
    def build():
        doc = Doc()
        outlines = doc.reserve()

        def node(index, number, target):
            parent = number - 1 if (link == b"/First" and index) else outlines
            reach = link + b" %d 0 R " % target if target else b""
            if link == b"both" and target:
                reach = b"/First %d 0 R /Last %d 0 R /Next %d 0 R " % (target, target, target)
            return b"<< /Title (o) /Parent %d 0 R " % parent + reach + b"/Dest [3 0 R /Fit] >>"

        first = node_chain(doc, count, cycle, node)
        doc.set(outlines, b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>"
                % (first, first + count - 1, count))
        doc.catalog += b"/Outlines %d 0 R " % outlines
        return doc.build()
    return build


def outline_siblings():
    return outline_chain(count(900_000), b"/Next")()


def tree_chain(count, draws, kind, cycle=False):
    """A name tree (kind b"names") or number tree (b"nums") of intermediate
    nodes each with `draws` kids that are the next node."""
    def node(index, number, target):
        if target:
            limits = b"/Limits [(a) (z)] " if kind == b"names" else b"/Limits [0 9] "
            return b"<< /Kids [" + refs([target] * draws) + b"] " + (limits if index else b"") + b">>"
        if kind == b"names":
            return b"<< /Limits [(a) (a)] /Names [(a) [3 0 R /Fit]] >>"
        return b"<< /Limits [0 0] /Nums [0 [3 0 R]] >>"

    def build():
        doc = Doc()
        first = node_chain(doc, count, cycle, node)
        if kind == b"names":
            doc.catalog += b"/Names << /Dests %d 0 R >> " % first
        else:
            doc.catalog += b"/PageLabels %d 0 R " % first
        return doc.build()
    return build


def parent_tree_chain(count, draws, cycle=False):
    def build_elements(doc):
        paragraph = doc.add(element(b"P", 7, b"0", b"/Pg 3 0 R"))
        first = node_chain(doc, count, cycle, lambda index, number, target:
                           b"<< /Kids [" + refs([target] * draws) + b"] >>" if target
                           else b"<< /Limits [0 0] /Nums [0 [%d 0 R]] >>" % paragraph)
        return b"%d 0 R /ParentTree %d 0 R" % (paragraph, first)
    return lambda: tagged(b"", build_elements)


def field_chain(count, draws, cycle=False):
    def node(index, number, target):
        parent = b"/Parent %d 0 R " % (number - 1) if index else b""
        if target:
            return b"<< /T (f) " + parent + b"/Kids [" + refs([target] * draws) + b"] >>"
        return b"<< /T (f) /FT /Tx " + parent + b"/Type /Annot /Subtype /Widget /Rect [0 0 9 9] /P 3 0 R >>"

    def build():
        doc = Doc()
        first = node_chain(doc, count, cycle, node)
        doc.catalog += b"/AcroForm << /Fields [%d 0 R] >> " % first
        doc.page += b"/Annots [%d 0 R] " % (first + count - 1)
        return doc.build()
    return build


def action_chain(count, draws, cycle=False, as_array=True):
    def node(index, number, target):
        if target is None:
            following = b""
        elif as_array:
            following = b"/Next [" + refs([target] * draws) + b"] "
        else:
            following = b"/Next %d 0 R " % target
        return b"<< /Type /Action /S /GoTo /D [3 0 R /Fit] " + following + b">>"

    def build():
        doc = Doc()
        first = node_chain(doc, count, cycle, node)
        doc.catalog += b"/OpenAction %d 0 R " % first
        return doc.build()
    return build


def page_tree_chain(count, draws, cycle=False):
    def node(index, number, target):
        parent = number - 1 if index else 2
        kids = refs([target] * draws) if target else b"3 0 R"
        return b"<< /Type /Pages /Parent %d 0 R /Kids [" % parent + kids + b"] /Count 1 >>"

    def build():
        doc = Doc()
        first = node_chain(doc, count, cycle, node)
        doc.pages = b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % first
        doc.page = b"/Parent %d 0 R " % (first + count - 1)
        return doc.build()
    return build


def reference_chain(count, cycle=False):
    """/Pages reached through a chain of references to references."""
    def build():
        doc = Doc()
        first = len(doc.objects) + 1
        for index in range(count):
            target = first + index + 1 if index + 1 < count else (first if cycle else 2)
            doc.add(b"%d 0 R" % target)
        doc.catalog += b"/Hostile %d 0 R " % first
        return doc.build().replace(b"/Pages 2 0 R", b"/Pages %d 0 R" % first, 1)
    return build


def nest_xmp():
    doc = Doc()
    packet = pdfa_xmp(b"2", b"B")
    deep = b"<dc:x>" * DEEP + b"</dc:x>" * DEEP
    doc.metadata = flate(b"/Type /Metadata /Subtype /XML",
                         packet.replace(b"</rdf:Description>", deep + b"</rdf:Description>"))
    return doc.build()


def nest_colour_space(wrapper):
    def build():
        space = b"/DeviceRGB"
        for _ in range(FORMS_DEEP):
            space = wrapper(space)
        doc = Doc(content=b"/CS0 cs 0 sc 0 0 9 9 re f")
        doc.resources = b"/ColorSpace << /CS0 %d 0 R >> " % doc.add(space)
        return doc.build()
    return build


def nest_embedded(levels, compress=True):
    def build():
        data = Doc().build()
        for _ in range(levels):
            data = embedding_doc([embedded_pdf(data, compress)])
        return data
    return build


def embedded_fan_out(copies=100, levels=4):
    """Each level embeds `copies` streams of the level below: compressed,
    the file stays small while naive nested validation grows as copies**levels."""
    data = Doc().build()
    for _ in range(levels):
        data = embedding_doc([embedded_pdf(data)] * copies)
    return data


# ---------------------------------------------------------------- cycles

def self_cycle(build_body, use):
    """An object whose body names itself; `use(doc, number)` puts it to use."""
    def build():
        doc = Doc()
        number = doc.reserve()
        doc.set(number, build_body(number))
        use(doc, number)
        return doc.build()
    return build


def use_colour_space(doc, number):
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"/CS0 cs 0 sc 0 0 9 9 re f"))
    doc.resources += b"/ColorSpace << /CS0 %d 0 R >> " % number


def use_image(doc, number):
    doc.page += b"/Contents %d 0 R " % doc.add(stream(b"", b"/Im0 Do"))
    doc.resources += b"/XObject << /Im0 %d 0 R >> " % number


def image(extra):
    return stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                  b"/BitsPerComponent 8 " + extra, b"\0")


def role_map_cycle(role_map):
    def build_elements(doc):
        return b"%d 0 R" % doc.add(element(b"A", 7, b"<< /Type /MCR /Pg 3 0 R /MCID 0 >>", b"/Pg 3 0 R"))
    return lambda: tagged(b"/RoleMap " + role_map, build_elements)


def usecmap_cycle(through_stream):
    def font(doc):
        number = doc.reserve()
        if through_stream:
            doc.set(number, cmap_stream(b"", b"/UseCMap %d 0 R" % number))
        else:
            doc.set(number, cmap_stream(b"", extra=b"/Hostile usecmap "))
        return type0_font(doc, b"%d 0 R" % number)
    return lambda: text_page(font)


def two_step_usecmap():
    def font(doc):
        a, b = doc.reserve(), doc.reserve()
        doc.set(a, cmap_stream(b"", b"/UseCMap %d 0 R" % b, b"A"))
        doc.set(b, cmap_stream(b"", b"/UseCMap %d 0 R" % a, b"B"))
        return type0_font(doc, b"%d 0 R" % a)
    return text_page(font)


def descendant_cycle():
    def font(doc):
        number = doc.reserve()
        doc.set(number, b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                        b"/DescendantFonts [%d 0 R] >>" % number)
        return number
    return text_page(font)


def annotation_appearance_cycle():
    doc = Doc()
    appearance = doc.reserve()
    doc.set(appearance, form(b"/X Do", b"/XObject << /X %d 0 R >> " % appearance))
    doc.page += b"/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 /AP << /N %d 0 R >> >>] " % appearance
    return doc.build()


def annotation_popup_cycle():
    doc = Doc()
    a, b = doc.reserve(), doc.reserve()
    doc.set(a, b"<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /F 4 /Popup %d 0 R /IRT %d 0 R /P 3 0 R >>" % (b, b))
    doc.set(b, b"<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent %d 0 R /IRT %d 0 R /P 3 0 R >>" % (a, a))
    doc.page += b"/Annots [%d 0 R %d 0 R] " % (a, b)
    return doc.build()


def page_tree_self_cycle():
    doc = Doc()
    doc.pages = b"<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>"
    return doc.build()


def inherited_parent_cycle():
    doc = Doc()
    node = doc.reserve()
    doc.set(node, b"<< /Type /Pages /Parent %d 0 R /Kids [3 0 R] /Count 1 >>" % node)
    # The page's /MediaBox is looked up through the looping /Parent.
    doc.page, doc.page_box = b"/Parent %d 0 R " % node, b""
    return doc.build()


def structure_parent_cycle():
    def build_elements(doc):
        a = doc.reserve()
        b = doc.reserve()
        doc.set(a, element(b"Div", b, b"[%d 0 R]" % b))
        doc.set(b, element(b"P", a, b"[%d 0 R 7 0 R]" % a))
        return b"%d 0 R" % a
    return tagged(b"", build_elements)


def outline_loop_back():
    doc = Doc()
    outlines, a, b = doc.reserve(), doc.reserve(), doc.reserve()
    doc.set(outlines, b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 2 >>" % (a, b))
    doc.set(a, b"<< /Title (a) /Parent %d 0 R /Next %d 0 R /Prev %d 0 R /First %d 0 R /Last %d 0 R >>"
            % (outlines, b, b, outlines, outlines))
    doc.set(b, b"<< /Title (b) /Parent %d 0 R /Next %d 0 R /Prev %d 0 R >>" % (a, a, a))
    doc.catalog += b"/Outlines %d 0 R " % outlines
    return doc.build()


def thread_bead_cycle():
    doc = Doc()
    thread, bead = doc.reserve(), doc.reserve()
    doc.set(thread, b"<< /Type /Thread /F %d 0 R >>" % bead)
    doc.set(bead, b"<< /Type /Bead /T %d 0 R /N %d 0 R /V %d 0 R /P 3 0 R /R [0 0 9 9] >>" % (thread, bead, bead))
    doc.catalog += b"/Threads [%d 0 R] " % thread
    doc.page += b"/B [%d 0 R] " % bead
    return doc.build()


# ---------------------------------------------------------------- huge counts

def many_annotations():
    annotation = b"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 /C [1 0 0] >>"
    return Doc(page=b"/Annots [" + annotation * count(1_000_000) + b"] ").build()


def many_quiet_annotations():
    """A million annotations that make no finding under any profile (links
    need no appearance, and outside the crop box no tagging): the cost of the
    walk alone."""
    annotation = b"<< /Type /Annot /Subtype /Link /Rect [700 900 709 909] /F 4 >>"
    return Doc(page=b"/Annots [" + annotation * count(1_000_000) + b"] ").build()


def annotations_on_many_pages():
    """One array of a thousand annotations shared by a thousand pages."""
    doc = Doc()
    annotation = b"<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /F 4 /A << /S /URI /URI (u) >> >>"
    shared = doc.add(b"[" + annotation * 1000 + b"]")
    pages = [doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots %d 0 R >>" % shared)
             for _ in range(count(1000))]
    doc.pages = b"<< /Type /Pages /Kids [" + refs(pages) + b"] /Count %d >>" % len(pages)
    return doc.build()


def many_direct_pages():
    page = b"<< /Type /Page /MediaBox [0 0 9 9] >>"
    n = count(1_000_000)
    doc = Doc()
    doc.pages = b"<< /Type /Pages /Kids [" + page * n + b"] /Count %d >>" % n
    return doc.build()


def many_table_cells(rows, columns, direct):
    def build_elements(doc):
        table = doc.reserve()
        row_numbers = []
        for _ in range(rows):
            row = doc.reserve()
            if direct:
                cells = b"[" + b"<< /Type /StructElem /S /TD /P %d 0 R /K [] >>" % row * columns + b"]"
            else:
                cells = b"[" + refs(doc.add(element(b"TD", row, b"[]")) for _ in range(columns)) + b"]"
            doc.set(row, element(b"TR", table, cells))
            row_numbers.append(row)
        doc.set(table, element(b"Table", 7, b"[" + refs(row_numbers) + b"]"))
        return b"%d 0 R" % table
    return lambda: tagged(b"", build_elements)


def many_tounicode_ranges():
    n = count(1_000_000)
    body = b"%d beginbfrange\n" % n + b"".join(
        b"<%04X> <%04X> <%04X>\n" % (i & 0xFFFF, i & 0xFFFF, i & 0xFFFF) for i in range(n)) + b"endbfrange"
    return text_page(lambda doc: type0_font(doc, extra=b"/ToUnicode %d 0 R" % doc.add(flate(b"", cmap_text(body)))))


def wide_tounicode_ranges():
    """Ranges spanning every four-byte code, kept as ranges, never expanded."""
    body = (b"1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
            b"2 beginbfrange <00000000> <FFFFFFFF> <0041> <00000000> <FFFFFFFF> [<0041>] endbfrange")
    return text_page(lambda doc: type0_font(doc, extra=b"/ToUnicode %d 0 R" % doc.add(flate(b"", cmap_text(body)))),
                     b"<00000001> Tj")


def tounicode_long_destination():
    """One bfrange of 1 MiB destinations over 45,000 shown codes. The range
    runs on into the surrogates, so it is not valid as a whole and each shown
    code is judged for itself: at a cost that must not grow with the destination."""
    body = b"1 beginbfrange\n<0000> <FFFF> <" + b"0041" * (MIB // 2) + b">\nendbfrange"
    shown = b"<" + b"".join(b"%04X" % code for code in range(45_000)) + b"> Tj"
    return text_page(lambda doc: type0_font(doc, extra=b"/ToUnicode %d 0 R" % doc.add(flate(b"", cmap_text(body)))),
                     shown)


def many_cmap_ranges():
    n = count(1_000_000)
    body = b"%d begincidrange\n" % n + b"".join(b"<%04X> <%04X> %d\n" % (i & 0xFFFF, i & 0xFFFF, i) for i in range(n)) \
        + b"endcidrange"
    return text_page(lambda doc: type0_font(doc, b"%d 0 R" % doc.add(cmap_stream(body))))


def many_cid_widths():
    def font(doc):
        number = type0_font(doc)
        widths = b"/W [0 [" + b"500 " * count(1_000_000) + b"] " + b"1 65535 400 " * count(100_000) + b"]"
        doc.objects[number - 2] = doc.objects[number - 2].replace(b"/CIDToGIDMap", widths + b" /CIDToGIDMap")
        return number
    return text_page(font)


def many_operators():
    return page_with(b"0 0 m 1 1 l S " * count(2_000_000))


def many_marked_content():
    return page_with(b"".join(b"/P << /MCID %d >> BDC EMC " % i for i in range(count(1_000_000))), tagged=True)


def many_dictionary_keys(repeated):
    def build():
        n = count(300_000)
        keys = b"/K 1 " * n if repeated else b"".join(b"/K%d 1 " % i for i in range(n))
        return Doc(catalog=b"/Hostile << " + keys + b">> ", resources=keys).build()
    return build


def many_embedded_names():
    """A million direct file specifications naming one embedded PDF."""
    doc = Doc()
    data = doc.add(embedded_pdf(Doc().build()))
    spec = b"<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data /EF << /F %d 0 R >> >>" % data
    names = b"".join(b"(f%07d) " % i + spec for i in range(count(1_000_000)))
    doc.catalog += b"/Names << /EmbeddedFiles << /Names [" + names + b"] >> >> "
    return doc.build()


def many_parent_tree_entries():
    n = count(1_000_000)

    def elements(doc):
        paragraph = doc.add(element(b"P", 7, b"0", b"/Pg 3 0 R"))
        nums = b"/ParentTree << /Nums [" + b"".join(b"%d [%d 0 R] " % (i, paragraph) for i in range(n)) + b"] >>"
        return b"%d 0 R " % paragraph + nums
    return tagged(b"", elements)


def many_fields():
    field = b"<< /T (f) /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /F 4 >>"
    return Doc(catalog=b"/AcroForm << /Fields [" + field * count(1_000_000) + b"] >> ").build()


def many_inline_images():
    return page_with(b"BI /W 1 /H 1 /CS /G /BPC 8 ID \0 EI " * count(500_000))


# ---------------------------------------------------------------- aggregated text

def tagged_text(numbers, shown=b"(a) Tj"):
    """Text shown once inside each of the marked-content sequences with these MCIDs."""
    return b"BT /F1 12 Tf " + b"".join(b"/P <</MCID %d>> BDC " % n + shown + b" EMC\n" for n in numbers) + b"ET"


def packed(entries, data):
    return stream(entries + b" /Filter /FlateDecode", zlib.compress(data, 9))


def many_mcids_simple_font():
    """A simple font shown in a million distinct MCIDs: one tagged place each."""
    n, parts = count(1_000_000), 4
    doc = Doc(tagged=True)
    contents = [doc.add(packed(b"", tagged_text(range(part, n, parts)))) for part in range(parts)]
    doc.page += b"/Contents [" + refs(contents) + b"] "
    doc.resources = b"/Font << /F1 %d 0 R >> " % truetype_font(doc)
    return doc.build()


def many_mcids_form_on_many_pages():
    """A form showing a simple font in ten thousand MCIDs, drawn on a thousand
    pages: its tagged places are rekeyed to each page, ten million in all."""
    doc = Doc(tagged=True, content=b"/X Do")
    font = truetype_font(doc)
    drawn = doc.add(packed(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F1 %d 0 R >> >>"
                           % font, tagged_text(range(count(10_000)))))
    doc.resources = b"/XObject << /X %d 0 R >> " % drawn
    resources = b"/Resources << " + doc.resources + b">> "
    pages = [doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] " + resources + b"/Contents 7 0 R >>")
             for _ in range(count(1_000))]
    doc.pages = b"<< /Type /Pages /Kids [3 0 R " + refs(pages) + b"] /Count %d >>" % (len(pages) + 1)
    return doc.build()


def pages_drawing(doc, pages, content, resources):
    """`pages` pages, each drawing the content stream `content` under the
    resource dictionary `resources`, both one object that all of them share."""
    numbers = [doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Resources %d 0 R /Contents %d 0 R >>"
                       % (resources, content)) for _ in range(pages)]
    doc.pages = b"<< /Type /Pages /Kids [" + refs(numbers) + b"] /Count %d >>" % len(numbers)


def form_of_many_fonts_on_many_pages(font_kind, tagged):
    """A form showing text in ten thousand fonts, each in marked content of
    its own, drawn once on each of a thousand pages: the fonts Type 0 with
    /Identity-H or simple TrueType, the marked content with an MCID each when
    `tagged`, else /Span without one."""
    def build():
        doc = Doc(tagged=tagged)
        if font_kind == "type0":
            descendant = cid_font(doc)
            fonts = type0_fonts(doc, count(10_000), descendant)
            shown = b"<%04X> Tj"
        else:
            descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /F /Flags 32 /FontBBox [0 0 1000 1000] "
                                 b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>")
            fonts = [doc.add(b"<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 126 /Widths ["
                             + b"500 " * 95 + b"] /FontDescriptor %d 0 R >>" % descriptor) for _ in range(count(10_000))]
            shown = b"<%02X> Tj"
        opening = b"/P <</MCID %d>> BDC " if tagged else b"/Span BMC "
        text = b"BT " + b"".join((opening % index if tagged else opening) + b"/F%d 12 Tf " % index
                                 + (shown % (0x21 + index % 94)) + b" EMC\n" for index in range(len(fonts))) + b"ET"
        font_names = doc.add(b"<< " + b"".join(b"/F%d %d 0 R " % (index, font) for index, font in enumerate(fonts))
                             + b">>")
        drawn = doc.add(packed(b"/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font %d 0 R >>"
                               % font_names, text))
        pages_drawing(doc, count(1_000), doc.add(packed(b"", b"/X Do")),
                      doc.add(b"<< /XObject << /X %d 0 R >> >>" % drawn))
        return doc.build(packed=True)
    return build


def pages_sharing_one_content_stream():
    """Three thousand pages whose /Contents is one tagged content stream of
    1 MiB (text and paths, each in marked content with an MCID) under one
    shared resource dictionary."""
    doc = Doc(tagged=True)
    font = truetype_font(doc)
    unit = (b"q 1 0 0 1 10 10 cm 0.5 g /P <</MCID %d>> BDC 0 0 9 9 re f EMC Q "
            b"/Span <</MCID %d>> BDC BT /F1 12 Tf 72 700 Td (Hello) Tj ET EMC /Artifact BMC 0 0 m 9 9 l S EMC\n")
    units = MIB // len(unit % (0, 0))
    content = doc.add(packed(b"", b"".join(unit % (2 * index, 2 * index + 1) for index in range(units))))
    pages_drawing(doc, count(3_000), content, doc.add(b"<< /Font << /F1 %d 0 R >> >>" % font))
    return doc.build(packed=True)


def type0_distinct_text_per_page():
    """A Type 0 font showing text of about a thousand bytes on each of ten
    thousand pages, different on every page: nothing to keep once."""
    doc = Doc()
    font = type0_font(doc)
    resources = b"/Resources << /Font << /F1 %d 0 R >> >> " % font
    pages = [doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] " + resources + b"/Contents %d 0 R >>"
                     % doc.add(packed(b"", b"BT /F1 12 Tf <%08X" % index + b"0041" * 500 + b"> Tj ET")))
             for index in range(count(10_000))]
    doc.pages = b"<< /Type /Pages /Kids [" + refs(pages) + b"] /Count %d >>" % len(pages)
    return doc.build()


def deflated(head, unit, repeats, tail):
    """Deflate data of `head`, `unit` `repeats` times and `tail`, built in chunks."""
    packer = zlib.compressobj(9)
    parts = [packer.compress(head)]
    chunk = MIB // len(unit)
    for start in range(0, repeats, chunk):
        parts.append(packer.compress(unit * min(chunk, repeats - start)))
    return b"".join(parts) + packer.compress(tail) + packer.flush()


def type0_huge_text():
    """A Type 0 font showing 90 MiB of text, a string of 30 MiB in each of
    three content streams: the font inspection decodes it once."""
    doc = Doc()
    doc.resources = b"/Font << /F1 %d 0 R >> " % type0_font(doc)
    repeats = (15 * MIB) // SCALE
    contents = [doc.add(stream(b"/Filter /FlateDecode", deflated(b"BT /F1 12 Tf (%c" % first, b"AA", repeats,
                                                                  b") Tj ET"))) for first in b"BCD"]
    doc.page += b"/Contents [" + refs(contents) + b"] "
    return doc.build()


# ---------------------------------------------------------------- fonts sharing their parts

# Many fonts, each its own dictionary, sharing one large part (a CMap, a
# ToUnicode CMap, a descendant, an /Encoding, a program): what is shared is
# decoded and parsed once, so together they cost what one font costs plus a
# little per font. Decoded once per font instead, the streams would pass the
# font total; read once per font, they would multiply the time.
FONTS_PER_PAGE = 10


def sfnt_face(glyphs, size=0, cmap=None, advances=None):
    """A TrueType face of `glyphs` glyphs, each 500 units of 1000 wide unless
    `advances` gives their widths, that the checks can read, with `cmap` as
    its cmap table; a table of zeros makes it decode to `size` bytes."""
    advances = advances or [500] * glyphs
    tables = [(b"cmap", cmap)] if cmap is not None else []
    tables += [(b"head", bytes(18) + (1000).to_bytes(2, "big") + bytes(34)),
              (b"hhea", bytes(34) + glyphs.to_bytes(2, "big")),
              (b"hmtx", b"".join(advance.to_bytes(2, "big") + bytes(2) for advance in advances)),
              (b"maxp", (0x5000).to_bytes(4, "big") + glyphs.to_bytes(2, "big"))]
    directory = 12 + 16 * (len(tables) + 1)
    padding = max(size - directory - sum((len(data) + 3) // 4 * 4 for _, data in tables), 0) // 4 * 4
    tables.append((b"zpad", bytes(padding)))
    head = (0x00010000).to_bytes(4, "big") + len(tables).to_bytes(2, "big") + bytes(6)
    body, offset = b"", directory
    for tag, data in tables:
        head += tag + bytes(4) + offset.to_bytes(4, "big") + len(data).to_bytes(4, "big")
        padded = data + bytes(-len(data) % 4)
        body += padded
        offset += len(padded)
    return head + body


def font_pages(doc, fonts, shown_of):
    """The fonts over pages of FONTS_PER_PAGE each; every page draws one
    shared content stream, which shows each of its fonts with `shown_of(slot)`."""
    content = doc.add(packed(b"", b"BT " + b"".join(b"/F%d 12 Tf " % slot + shown_of(slot) + b"\n"
                                                    for slot in range(FONTS_PER_PAGE)) + b"ET"))
    pages = []
    for first in range(0, len(fonts), FONTS_PER_PAGE):
        names = b"".join(b"/F%d %d 0 R " % (slot, font) for slot, font in enumerate(fonts[first:first + FONTS_PER_PAGE]))
        pages.append(doc.add(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Resources << /Font << " + names
                             + b">> >> /Contents %d 0 R >>" % content))
    doc.pages = b"<< /Type /Pages /Kids [" + refs(pages) + b"] /Count %d >>" % len(pages)


def type0_fonts(doc, n, descendant, extra=b"", encoding=b"/Identity-H"):
    return [doc.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /F%d /Encoding " % index + encoding
                    + b" /DescendantFonts [%d 0 R] " % descendant + extra + b">>") for index in range(n)]


def cid_font(doc, extra=b"", program=None):
    """A CIDFontType2 descendant; with `program`, embedded with an Identity /CIDToGIDMap."""
    if program is not None:
        descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /F /Flags 4 /FontBBox [0 0 1000 1000] "
                             b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
                             b"/FontFile2 %d 0 R >>" % program)
        extra += b" /FontDescriptor %d 0 R /CIDToGIDMap /Identity" % descriptor
    return doc.add(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDSystemInfo << /Registry (Adobe) "
                   b"/Ordering (Identity) /Supplement 0 >> " + extra + b" >>")


def hex_codes(codes, width=2):
    return b"<" + b"".join(b"%0*X" % (2 * width, code) for code in codes) + b"> Tj"


def type0_sharing_cmaps(through_references=False):
    """Two thousand Type 0 fonts sharing one /Encoding CMap stream of 4,096
    ranges that decodes to 8 MiB, one ToUnicode CMap and one descendant.
    With `through_references`, each font names the CMap through an object of
    its own that holds a reference to it."""
    doc = Doc()
    ranges = b"256 begincidrange\n" + b"".join(b"<%04X> <%04X> %d\n" % (code, code, code) for code in range(256)) \
        + b"endcidrange\n"
    padding = b"%" + b"x" * 1022 + b"\n"
    cmap = doc.add(flate(b"/Type /CMap /CMapName /Hostile /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                         b"/Supplement 0 >>", cmap_text(ranges * 16 + padding * 8000)))
    to_unicode = doc.add(flate(b"", cmap_text(b"256 beginbfrange\n" + b"".join(
        b"<%04X> <%04X> <%04X>\n" % (code, code, 0x41 + code % 26) for code in range(256)) + b"endbfrange")))
    descendant = cid_font(doc)
    fonts = [font for _ in range(count(2000))
             for font in type0_fonts(doc, 1, descendant, b"/ToUnicode %d 0 R" % to_unicode,
                                     b"%d 0 R" % (doc.add(b"%d 0 R" % cmap) if through_references else cmap))]
    font_pages(doc, fonts, lambda slot: hex_codes(range(slot, 4096, 7)))
    return doc.build()


def type0_sharing_cid_widths():
    """Two thousand Type 0 fonts whose one embedded CIDFontType2 descendant
    has a /W array of 32,767 groups, each font rendering a few hundred CIDs."""
    doc = Doc()
    glyphs = 0xFFFF
    program = doc.add(flate(b"", sfnt_face(glyphs)))
    widths = b"/W [" + b"".join(b"%d %d %d " % (cid, cid + 1, 500 + cid % 3) for cid in range(1, glyphs - 1, 2)) \
        + b"]"
    fonts = type0_fonts(doc, count(2000), cid_font(doc, widths, program))
    font_pages(doc, fonts, lambda slot: hex_codes(range(1 + slot, glyphs, 97)))
    return doc.build()


def type0_descendant_chain_of(doc, length, cycle=False):
    """Type 0 fonts each the descendant of the one before, the first returned;
    the last has a CIDFont descendant, or with `cycle` the first."""
    last = None if cycle else cid_font(doc)
    start = len(doc.objects) + 1
    for _, target in links(start, length, cycle):
        doc.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                b"/DescendantFonts [%d 0 R] >>" % (target or last))
    return start


def type0_descendant_chain(length, cycle=False, in_appearance=False):
    """The chain's first font shown by the page, or `in_appearance` by an
    annotation's appearance, whose resources the walk over the pages'
    resources does not reach: there the font inspection meets the chain first."""
    def build():
        doc = Doc()
        first = type0_descendant_chain_of(doc, length, cycle)
        if not in_appearance:
            font_pages(doc, [first], lambda slot: b"<0001> Tj")
            return doc.build()
        appearance = doc.add(form(b"BT /F0 12 Tf <0001> Tj ET", b"/Font << /F0 %d 0 R >> " % first))
        doc.page += b"/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 /AP << /N %d 0 R >> >>] " \
            % appearance
        return doc.build()
    return build


def type0_sharing_type0_descendant():
    """Five thousand Type 0 fonts whose descendant is one Type 0 font heading
    a chain of fifty Type 0 fonts: within the reference depth of the walk over
    the resources, which takes three levels for each font of the chain."""
    doc = Doc()
    chain = type0_descendant_chain_of(doc, 50)
    font_pages(doc, type0_fonts(doc, count(5000), chain), lambda slot: b"<0001> Tj")
    return doc.build()


def difference_names(entries):
    """/Differences entries restarting at code 0 every 256 names."""
    names = [b"/g%02x" % code for code in range(256)]
    return b"".join((b"0 " if index % 256 == 0 else b"") + names[index % 256] + b" " for index in range(entries))


ALL_CODES = hex_codes(range(256), width=1)


def simple_fonts(doc, n, encoding_of, subtype=b"/Type1"):
    widths = doc.add(b"[" + b"500 " * 256 + b"]")
    return [doc.add(b"<< /Type /Font /Subtype " + subtype + b" /BaseFont /Helvetica /FirstChar 0 /LastChar 255 "
                    b"/Widths %d 0 R /Encoding " % widths + encoding_of(index) + b" >>") for index in range(n)]


def simple_fonts_sharing_differences():
    """Two thousand simple fonts sharing, by reference, one /Encoding
    dictionary whose /Differences holds 150,000 entries, each font showing
    all 256 codes."""
    doc = Doc()
    encoding = doc.add(b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences ["
                       + difference_names(150_000) + b"] >>")
    font_pages(doc, simple_fonts(doc, count(2000), lambda index: b"%d 0 R" % encoding), lambda slot: ALL_CODES)
    return doc.build()


def truetype_fonts_sharing_differences():
    """Two thousand TrueType fonts sharing one /Encoding whose /Differences
    holds 150,000 names, all glyph names the encoding rules accept: each is
    read before the font's program is asked about."""
    doc = Doc()
    encoding = doc.add(b"<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [0 " + b"/A " * 150_000
                       + b"] >>")
    fonts = simple_fonts(doc, count(2000), lambda index: b"%d 0 R" % encoding, subtype=b"/TrueType")
    font_pages(doc, fonts, lambda slot: ALL_CODES)
    return doc.build()


def simple_fonts_with_distinct_differences():
    """A hundred simple fonts, each with its own /Differences of 2,000
    entries, each showing all 256 codes."""
    doc = Doc()
    fonts = simple_fonts(doc, count(100), lambda index: b"<< /Differences [" + difference_names(2000) + b"] >>")
    font_pages(doc, fonts, lambda slot: ALL_CODES)
    return doc.build()


def type0_sharing_tounicode():
    """Two thousand Type 0 fonts sharing one ToUnicode CMap of 65,536 bfrange
    entries and one range over every two-byte code, each font showing a
    thousand distinct codes."""
    doc = Doc()
    body = b"".join(b"100 beginbfrange\n" + b"".join(b"<%04X> <%04X> <%04X>\n" % (code, code, 0x41 + code % 26)
                                                      for code in range(block, min(block + 100, 0x10000)))
                    + b"endbfrange\n" for block in range(0, 0x10000, 100))
    body += b"1 beginbfrange\n<0000> <FFFF> <0041>\nendbfrange"
    to_unicode = doc.add(flate(b"", cmap_text(body)))
    fonts = type0_fonts(doc, count(2000), cid_font(doc), b"/ToUnicode %d 0 R" % to_unicode)
    font_pages(doc, fonts, lambda slot: hex_codes(range(slot, 0x10000, 65)))
    return doc.build()


@functools.lru_cache(maxsize=None)
def large_face_data(size):
    return zlib.compress(sfnt_face(256, size), 9)


LATIN_TEXT = b"(" + bytes(range(32, 127)).replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b") Tj"


def unmapping_cmap(records):
    """A cmap table of `records` Windows Unicode encoding records, all naming
    one subtable that maps every code to the missing glyph: a lookup that
    finds no glyph asks every record."""
    first = 4 + 8 * records
    record = (3).to_bytes(2, "big") + (1).to_bytes(2, "big") + first.to_bytes(4, "big")
    return bytes(2) + records.to_bytes(2, "big") + record * records + bytes(2) + (262).to_bytes(2, "big") + bytes(258)


@functools.lru_cache(maxsize=None)
def unmapping_face():
    return zlib.compress(sfnt_face(256, cmap=unmapping_cmap(0xFFFF)), 9)


def type3_text_sharing_differences():
    """A Type 3 font whose /Encoding holds 100,000 /Differences entries,
    shown by 100,000 text operations: each runs the glyph procedures its codes
    select through that encoding."""
    doc = Doc(content=b"BT /F1 12 Tf " + b"(a) Tj " * count(100_000) + b"ET")
    encoding = doc.add(b"<< /Type /Encoding /Differences [0 " + b"/a " * 100_000 + b"] >>")
    procedure = doc.add(stream(b"", b"0 0 d0"))
    font = doc.add(b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                   b"/FirstChar 97 /LastChar 97 /Widths [0] /Encoding %d 0 R /CharProcs << /a %d 0 R >> >>"
                   % (encoding, procedure))
    doc.resources = b"/Font << /F1 %d 0 R >> " % font
    return doc.build()


def fonts_sharing_program(key, subtype=b"", fonts=2000, program_data=lambda: large_face_data(FAN_OUT_SIZE),
                          shared=True):
    """Simple fonts, each with its own descriptor, sharing one embedded
    program, by default one that decodes to just under the per-stream limit;
    unless `shared`, each font has a copy of its own."""
    def build():
        doc = Doc()
        shared_program = doc.add(stream(subtype + b" /Filter /FlateDecode", program_data()))
        widths = doc.add(b"[" + b"500 " * 95 + b"]")

        def font(index):
            program = shared_program if shared or index == 0 else doc.add(
                stream(subtype + b" /Filter /FlateDecode", program_data()))
            descriptor = doc.add(b"<< /Type /FontDescriptor /FontName /F%d /Flags 32 /FontBBox [0 0 1000 1000] "
                                 b"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 " % index
                                 + key + b" %d 0 R >>" % program)
            kind = b"/TrueType" if key == b"/FontFile2" else b"/Type1"
            return doc.add(b"<< /Type /Font /Subtype " + kind + b" /BaseFont /F%d /FirstChar 32 /LastChar 126 "
                           b"/Encoding /WinAnsiEncoding /Widths %d 0 R "
                           b"/FontDescriptor %d 0 R >>" % (index, widths, descriptor))
        font_pages(doc, [font(index) for index in range(count(fonts))], lambda slot: LATIN_TEXT)
        return doc.build()
    return build


# ---------------------------------------------------------------- interned keys

def many_keys_in_many_dictionaries():
    """A million distinct keys over a thousand dictionaries: one name table grows to hold them all."""
    dictionaries = b"".join(b"<< " + b"".join(b"/K%d_%d 1 " % (d, k) for k in range(1000)) + b">> "
                            for d in range(count(1000)))
    return Doc(catalog=b"/Hostile [" + dictionaries + b"] ").build()


# Two 8-byte blocks whose values after the block mix of libstdc++'s
# std::hash<std::string_view> (64-bit MurmurHash2, fixed seed) differ only in
# the top bit. The state takes each block's mixed value by xor and is then
# multiplied by an odd constant, which keeps a top-bit difference a top-bit
# difference: so a unit of one block twice, A A or B B, leaves the state the
# same whatever it was, and n units chosen freely give 2**n keys of one hash.
# Found by searching mixed values for preimages of name-friendly bytes.
COLLIDING_BLOCKS = (bytes.fromhex("5564394c6036215a"), bytes.fromhex("55647c32c55079cb"))


def std_hash(data, seed=0xC70F6907):
    """libstdc++'s _Hash_bytes for a 64-bit size_t."""
    mask, mul = (1 << 64) - 1, 0xC6A4A7935BD1E995

    def shift_mix(value):
        return value ^ (value >> 47)
    aligned = len(data) & ~7
    state = seed ^ (len(data) * mul & mask)
    for at in range(0, aligned, 8):
        state = (state ^ (shift_mix(int.from_bytes(data[at:at + 8], "little") * mul & mask) * mul & mask)) * mul & mask
    if len(data) & 7:
        state = (state ^ int.from_bytes(data[aligned:], "little")) * mul & mask
    return shift_mix(shift_mix(state) * mul & mask)


# Two blocks of the same kind that are also UTF-8 text of XML name
# characters ("Tax5\u010d\u013d", "Ta5O_slL"), for keys that must survive
# text decoding: names and namespaces of XML, text strings. The mixing makes
# the second block the first plus one of two fixed differences, so only a few
# first blocks lead to text; a random search over them finds one quickly.
COLLIDING_TEXT_BLOCKS = (bytes.fromhex("54617835c48dc4bd"), bytes.fromhex("5461354f5f736c4c"))


def colliding_keys(units, blocks=COLLIDING_BLOCKS):
    """2**units distinct keys of one std::hash value."""
    keys = [b""]
    for _ in range(units):
        keys = [key + block * 2 for key in keys for block in blocks]
    return keys


def name(key):
    return b"/" + b"".join(b"#%02X" % byte if byte > 0x7E else bytes([byte]) for byte in key)


def colliding_dictionary_keys():
    """Sixteen thousand keys of one hash: open addressing on it would probe
    past every key before for each new one."""
    keys = colliding_keys(14 if SCALE == 1 else 9)
    return Doc(catalog=b"/Hostile << " + b"".join(name(key) + b" 1 " for key in keys) + b">> ").build()


def colliding_role_map_keys():
    """A role map of sixteen thousand names of one hash, each mapped to P."""
    role_map = b"/RoleMap << " + b"".join(name(key) + b" /P " for key in colliding_keys(14 if SCALE == 1 else 9)) + b">>"
    return tagged(role_map, lambda doc: b"%d 0 R" % doc.add(
        element(b"P", 7, b"<< /Type /MCR /Pg 3 0 R /MCID 0 >>", b"/Pg 3 0 R")))


def colliding_type0_runs():
    """A Type 0 font showing sixteen thousand distinct strings of one hash:
    the distinct operations a font keeps are found by hashing their bytes."""
    shown = b"".join(b"<" + key.hex().encode() + b"> Tj\n" for key in colliding_keys(14 if SCALE == 1 else 9))
    doc = Doc()
    doc.page += b"/Contents %d 0 R " % doc.add(packed(b"", b"BT /F1 12 Tf " + shown + b"ET"))
    doc.resources = b"/Font << /F1 %d 0 R >> " % type0_font(doc)
    return doc.build()


def literal(key):
    return b"(" + key.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def colliding_class_names():
    """A Form element naming sixteen thousand classes of one hash: whether a
    class carries a role is remembered by its name."""
    classes = b"[" + b" ".join(name(key) for key in colliding_keys(14 if SCALE == 1 else 9)) + b"]"
    return tagged(b"/ClassMap << /Other << /O /Layout >> >> ", lambda doc: b"%d 0 R" % doc.add(
        element(b"Form", 7, b"<< /Type /MCR /Pg 3 0 R /MCID 0 >>", b"/Pg 3 0 R /C " + classes)))


def header_table(doc, parent, header_ids, data_cells=0):
    """A one-row table of header cells with these /ID strings, then data cells."""
    table, row = doc.reserve(), doc.reserve()
    cells = [doc.add(element(b"TH", row, b"[]", b"/ID " + literal(key))) for key in header_ids]
    cells += [doc.add(element(b"TD", row, b"[]")) for _ in range(data_cells)]
    doc.set(row, element(b"TR", table, b"[" + refs(cells) + b"]"))
    doc.set(table, element(b"Table", parent, b"[%d 0 R]" % row))
    return table


def colliding_table_header_ids():
    """One table of sixteen thousand header cells whose identifiers share one
    hash: the table's identifiers are gathered in one set."""
    return tagged(b"", lambda doc: b"%d 0 R" % header_table(doc, 7, colliding_keys(14 if SCALE == 1 else 9)))


def colliding_table_header_sets():
    """Sixteen thousand tables, each with one header identifier, whose sets of
    identifiers share one hash: the sets are numbered by their text, the
    identifier after its length and a colon ("228:"), so four bytes in front
    of each key keep its blocks aligned."""
    keys = [b"pad:" + key for key in colliding_keys(14 if SCALE == 1 else 9)]
    return tagged(b"", lambda doc: b"[" + refs(header_table(doc, 7, [key], 1) for key in keys) + b"]")


def colliding_text_keys():
    return colliding_keys(14 if SCALE == 1 else 9, COLLIDING_TEXT_BLOCKS)


def xmp_with(namespaces, properties):
    doc = Doc()
    packet = pdfa_xmp(b"2", b"B").replace(b"xmlns:pdfaid=", namespaces + b" xmlns:pdfaid=", 1)
    packet = packet.replace(b"<pdfaid:part>", properties + b"<pdfaid:part>", 1)
    doc.metadata = flate(b"/Type /Metadata /Subtype /XML", packet)
    return doc.build()


def colliding_xmp_namespaces():
    """Metadata declaring sixteen thousand namespace URIs of one hash, each
    used by one property: the parser interns URIs and the RDF walk keeps one
    view of each."""
    keys = colliding_text_keys()
    return xmp_with(b" ".join(b'xmlns:p%d="%s"' % (i, key) for i, key in enumerate(keys)),
                    b"".join(b"<p%d:a>1</p%d:a>" % (i, i) for i in range(len(keys))))


def colliding_xmp_prefixes():
    """Metadata declaring sixteen thousand prefixes of one hash: the parser
    keeps the bindings in force by prefix."""
    return xmp_with(b" ".join(b'xmlns:%s="u:a"' % key for key in colliding_text_keys()), b"")


def colliding_optional_content_names():
    """Sixteen thousand optional-content configurations whose names share one
    hash once read as text: duplicates are found by the names seen."""
    doc = Doc()
    configurations = b"".join(b"<< /Name " + literal(key) + b" >> " for key in colliding_text_keys())
    group = doc.add(b"<< /Type /OCG /Name (g) >>")
    doc.catalog += b"/OCProperties << /OCGs [%d 0 R] /D << /Name (d) >> /Configs [" % group + configurations + b"] >> "
    return doc.build()


def colliding_embedded_files():
    """Sixteen thousand small embedded "PDF" files whose bytes share one hash:
    each is validated once, its verdict kept by its bytes. Each fails at
    once (no cross-reference data), so the lookups are all that grows."""
    return embedding_doc([embedded_pdf(b"%PDF-1.7" + key + b"\n%%EOF\n", compress=False)
                          for key in colliding_keys(14 if SCALE == 1 else 9)])


def colliding_colour_space_names(pad=b""):
    """Content selecting sixteen thousand colour spaces the resources do not
    define, by names of one hash: the names are kept once each. With `pad`
    the keys of the selections ("kind, name, location") share the hash."""
    def build():
        shown = b"".join(name(pad + key) + b" cs\n" for key in colliding_keys(14 if SCALE == 1 else 9))
        doc = Doc()
        doc.page += b"/Contents %d 0 R " % doc.add(packed(b"", shown))
        return doc.build()
    return build


def colliding_role_map_chain():
    """An annotation whose element's type leads through a role map chain of
    sixteen thousand names of one hash: each name on the way is remembered
    with what it leads to."""
    keys = colliding_keys(14 if SCALE == 1 else 9)
    role_map = b"/RoleMap << " + b"".join(name(a) + b" " + name(b) + b" " for a, b in zip(keys, keys[1:]))
    annotation, type_element = 9, 10  # after the root (7) and the page's marked content (8)
    role_map += name(keys[-1]) + b" /Link >> /ParentTree << /Nums [1 %d 0 R] >> " % type_element

    def build_elements(doc):
        assert doc.add(b"<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /StructParent 1 /F 4 /Contents (x) >>") \
            == annotation
        doc.page += b"/Annots [%d 0 R] " % annotation
        return b"%d 0 R" % doc.add(element(name(keys[0])[1:], 7, b"<< /Type /OBJR /Obj %d 0 R >>" % annotation,
                                           b"/Pg 3 0 R"))
    return tagged(role_map, build_elements)


# ---------------------------------------------------------------- the content syntax check

def page_of(content_stream):
    doc = Doc()
    doc.page += b"/Contents %d 0 R " % doc.add(content_stream)
    return doc.build()


def unbalanced_at_the_end(opening):
    """30 MiB of content whose one unbalanced bracket or string comes at the
    very end, or opens at the very start: the check reads it all and refuses it."""
    def build():
        repeats = (30 * MIB // 4) // SCALE
        head, tail = (b"", b"]") if opening is None else (opening, b"")
        return page_of(stream(b"/Filter /FlateDecode", deflated(head, b"q Q ", repeats, tail)))
    return build


def huge_inline_images(unbalanced):
    """Thirty inline images of a million bytes each, full of what looks like
    the end of the data (EI not followed by white space), with or without an
    unbalanced bracket after them."""
    def build():
        image = b"BI /W 1000000 /H 1 /CS /G /BPC 8 ID " + b" EIx" * 250_000 + b" EI\n"
        return page_of(packed(b"", image * count(30) + (b"] " if unbalanced else b"")))
    return build


# ---------------------------------------------------------------- broken files

def base_file():
    """A document with fonts, colour, annotations and structure to cut."""
    doc = Doc(tagged=True, catalog=b"/StructTreeRoot 7 0 R ")
    root = doc.reserve()
    doc.page += b"/Contents %d 0 R " % doc.add(stream(
        b"", b"/P << /MCID 0 >> BDC BT /F1 12 Tf (abc) Tj ET EMC /CS0 cs 0.5 sc 0 0 9 9 re f"))
    paragraph = doc.add(element(b"P", root, b"0", b"/Pg 3 0 R"))
    doc.set(root, b"<< /Type /StructTreeRoot /K %d 0 R >>" % paragraph)
    icc = doc.add(flate(b"/N 3", icc_profile()))
    doc.resources = b"/Font << /F1 %d 0 R >> /ColorSpace << /CS0 [/ICCBased %d 0 R] >> " % (truetype_font(doc), icc)
    doc.page += b"/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 >>] "
    return doc.build()


def truncated(fraction):
    def build():
        data = base_file()
        return data[:int(len(data) * fraction)]
    return build


def lengths_into_white_space(count=count(20_000), run=4 * MIB):
    """Streams whose /Length all reach into one run of white space that no
    endstream follows, before the table."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = [len(out)]
    out += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    offsets.append(len(out))
    out += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    head = b"%d 0 obj\n<< /Length %010d >>\nstream\n"
    tail = b"x\nendstream\nendobj\n"
    run_start = len(out) + sum(len(head % (n, 0)) + len(tail) for n in range(3, count + 3))
    for n in range(3, count + 3):
        offsets.append(len(out))
        data_start = len(out) + len(head % (n, 0))
        out += head % (n, run_start + 10 - data_start) + tail
    out += b" " * run + b"\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R " % (len(offsets) + 1) + ID + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def length_objects_at_one_broken_header(count=count(30_000), run=8 * MIB):
    """Streams whose distinct /Length objects are all listed at one header
    broken by a long run of white space: the objects stand nowhere, so each
    length is unknown, and the run behind the header is read once, not once
    per length object."""
    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    broken = len(data)
    data += b"1" + b" " * run + b"x\n"
    offsets = {}
    offsets[1] = len(data)
    data += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    offsets[2] = len(data)
    data += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    first_length = 3 + count
    for n in range(3, 3 + count):
        offsets[n] = len(data)
        data += b"%d 0 obj\n<< /Length %d 0 R >>\nstream\nx\nendstream\nendobj\n" % (n, first_length + n - 3)
    size = first_length + count
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % size
    data += b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, first_length))
    data += b"%010d 00000 n \n" % broken * count
    data += b"trailer\n<< /Size %d /Root 1 0 R " % size + ID + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(data)


def pages_sharing_a_stream_of_their_arrays(pages=count(3_000), size=MIB):
    """Pages whose /Contents arrays each hold one 1 MiB stream that every
    page shares and a small stream of their own: the shared stream is read
    once, not once per page."""
    unit = b"1 0 0 1 0 0 cm 0 0 10 10 re f\n"
    shared = zlib.compress(unit * (size // len(unit)), 9)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"",
               stream(b"/Filter /FlateDecode", shared)]
    kids = []
    for _ in range(pages):
        objects.append(stream(b"", b"0 0 5 5 re f"))
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [3 0 R %d 0 R] >>"
                       % len(objects))
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + refs(kids) + b"] /Count %d >>" % pages
    return build_pdf(objects, trailer_extra=ID)


def entries_into_white_space(count=count(100_000), run=4 * MIB):
    """A table whose entries all point at one header broken by a long run of
    white space, so that the file needs the repair."""
    data = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    broken = len(data)
    data += b"1" + b" " * run + b"x\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    data += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (count + 1)
    data += b"%010d 00000 n \n" % broken * count
    data += b"trailer\n<< /Size %d /Root 1 0 R " % (count + 1) + ID + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(data)


def replace_xref(old, new):
    def build():
        return base_file().replace(old, new, 1)
    return build


def with_startxref(value):
    def build():
        data = base_file()
        cut = data.rindex(b"startxref")
        return data[:cut] + b"startxref\n" + value + b"\n%%EOF\n"
    return build


def prev_chain(revisions, loop=False):
    """`revisions` incremental updates each with its own xref section and /Prev."""
    def build():
        data = bytearray(base_file())
        previous = int(data[data.rindex(b"startxref") + 10:].split()[0])
        first_section = previous
        for index in range(revisions):
            offset = len(data)
            data += b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            xref = len(data)
            target = first_section if not loop else xref
            data += b"xref\n1 1\n%010d 00000 n \ntrailer\n<< /Size 30 /Root 1 0 R /Prev %d " % (offset, target) \
                + ID + b">>\nstartxref\n%d\n%%%%EOF\n" % xref
            first_section = xref if not loop else first_section
        return bytes(data)
    return build


def xref_stream_file(entries, index=b"", widths=b"[1 4 2]", extra=b""):
    """Catalog and pages, then a cross-reference stream with the given raw data."""
    def build():
        head = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
        one = len(head)
        body = head + b"1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        two = len(body)
        body += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        xref = len(body)
        data = entries(one, two, xref)
        body += (b"3 0 obj\n<< /Type /XRef /Size 4 /Root 1 0 R /W " + widths + b" " + index + extra + b" "
                 + ID + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\n")
        return body + b"startxref\n%d\n%%%%EOF\n" % xref
    return build


def plain_xref_entries(one, two, xref):
    return (b"\0\0\0\0\0\xff\xff" + b"\x01" + one.to_bytes(4, "big") + b"\0\0"
            + b"\x01" + two.to_bytes(4, "big") + b"\0\0" + b"\x01" + xref.to_bytes(4, "big") + b"\0\0")


def object_stream_file(object_stream, extra_objects=()):
    """Catalog 1 inside object stream 3; pages 2 a plain object."""
    def build():
        head = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
        body = bytearray(head)
        two = len(body)
        body += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
        three = len(body)
        body += b"3 0 obj\n" + object_stream + b"\nendobj\n"
        xref = len(body)
        rows = [b"\0\0\0\0\xff\xff", b"\x02\0\0\0\x03\0\0", b"\x01" + two.to_bytes(4, "big") + b"\0\0",
                b"\x01" + three.to_bytes(4, "big") + b"\0\0"]
        rows[0] = b"\0\0\0\0\0\xff\xff"
        data = b"".join(rows) + b"\x01" + xref.to_bytes(4, "big") + b"\0\0"
        body += (b"4 0 obj\n<< /Type /XRef /Size 5 /Root 1 0 R /W [1 4 2] " + ID
                 + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\n")
        return bytes(body) + b"startxref\n%d\n%%%%EOF\n" % xref
    return build


def hostile_encryption():
    return Doc().build(trailer=ID + b"/Encrypt << /Filter /Standard /V 5 /R 6 /Length 99999999 /O <00> /U <00> "
                                    b"/OE <00> /UE <00> /Perms <00> /P -1 /CF << /StdCF << /CFM /AESV3 "
                                    b"/Length 99999999 >> >> /StmF /StdCF /StrF /StdCF >> ")


def huge_numbers():
    big = b"9" * 400
    doc = Doc(catalog=b"/Hostile [" + big + b" -" + big + b" " + big + b".5 -" + big + b".5 0." + b"0" * 400 + b"1] ",
              page=b"/Rotate " + big + b" /UserUnit " + big + b".0 ",
              content=big + b" 0 0 " + big + b".0 0 0 cm " + big + b" 1 m 1 " + big + b" l S " + big + b" Tz")
    doc.pages = b"<< /Type /Pages /Kids [3 0 R] /Count 99999999999999999999 >>"
    return doc.build()


def length_self_reference():
    """Content whose /Length is an object that refers to itself."""
    doc = Doc()
    length = len(doc.objects) + 2
    doc.page = b"/Contents %d 0 R " % doc.add(b"<< /Length %d 0 R >>\nstream\n0 0 m\nendstream" % length)
    doc.add(b"%d 0 R" % length)
    return doc.build()


# ---------------------------------------------------------------- CMap text

def in_cmap(text):
    """A page showing text in a Type 0 font whose embedded CMap is `text()`."""
    return lambda: text_page(lambda doc: type0_font(doc, b"%d 0 R" % doc.add(
        flate(b"/Type /CMap /CMapName /Hostile /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
              b"/Supplement 0 >>", text()))))


def in_tounicode(text):
    """A page showing text in a Type 0 font whose ToUnicode CMap is `text()`."""
    return lambda: text_page(lambda doc: type0_font(doc, extra=b"/ToUnicode %d 0 R" % doc.add(flate(b"", text()))))


@functools.lru_cache(maxsize=None)
def cmap_hex_white_space():
    """A hexadecimal string of 30 MiB of white space with its digits at the end."""
    return cmap_text(b"1 begincidrange\n<" + b" \n\t" * (10 * MIB) + b"0000> <FFFF> 0\nendcidrange")


@functools.lru_cache(maxsize=None)
def cmap_unclosed_string():
    """A '(' that never closes, over 30 MiB of ranges."""
    lines = b"<0000> <FFFF> 0\n" * (30 * MIB // 16)
    return cmap_text(b"1 begincidrange\n(" + lines + b"endcidrange")


@functools.lru_cache(maxsize=None)
def cmap_nested_arrays():
    """'[' nested a million deep where a range's destination stands."""
    return cmap_text(b"1 beginbfrange\n<0000> <FFFF> " + b"[" * count(1_000_000) + b"\nendbfrange")


@functools.lru_cache(maxsize=None)
def cmap_only_delimiters():
    """30 MiB of nothing but delimiters, unbalanced and balanced."""
    return b"[]{}<>()/<<>>)]}>[{<(" * (30 * MIB // 21)


def bfrange_array(entries):
    return b"<0000> <%04X> [" % (entries - 1) + b"".join(b"<%04X>" % (0x41 + k % 26) for k in range(entries)) + b"]\n"


@functools.lru_cache(maxsize=None)
def tounicode_long_bfrange_array():
    """One bfrange whose array names a destination for each of the 65,536 two-byte codes."""
    return cmap_text(b"1 beginbfrange\n" + bfrange_array(0x10000) + b"endbfrange")


@functools.lru_cache(maxsize=None)
def tounicode_array_ranges_at_the_limit():
    """Array ranges filling the per-stream decoded-size limit: about 4.8 million entries."""
    whole = bfrange_array(0x10000)
    ranges = [whole] * ((32 * MIB - 4096) // len(whole))
    rest = 32 * MIB - 4096 - len(whole) * len(ranges)
    ranges.append(bfrange_array(max((rest - 20) // 6, 1)))
    text = b"".join(b"%d beginbfrange\n" % len(block) + b"".join(block) + b"endbfrange\n"
                    for block in (ranges[k:k + 100] for k in range(0, len(ranges), 100)))
    return cmap_text(text)


# ---------------------------------------------------------------- absent objects

def with_absent_objects(data, first, n):
    """`data`'s table extended by `n` in-use entries at offset 0 from object
    `first` on, for objects whose header stands nowhere: they are absent."""
    size = int(data[data.rindex(b"/Size ") + 6:].split(None, 1)[0])
    assert first == size, (first, size)
    data = data.replace(b"xref\n0 %d\n" % size, b"xref\n0 %d\n" % (size + n), 1)
    data = data.replace(b"/Size %d " % size, b"/Size %d " % (size + n), 1)
    start = data.rindex(b"trailer\n")
    xref = data.rindex(b"xref\n0 ")
    data = data[:start] + b"0000000000 00000 n \n" * n + data[start:]
    return data[:data.rindex(b"startxref\n")] + b"startxref\n%d\n%%%%EOF\n" % xref


def absent_table_entries():
    """A table of a million in-use entries (the default object limit) at
    offset 0, none of them a written object."""
    data = Doc().build()
    return with_absent_objects(data, 7, count(1_000_000) - 7)


def absent_references():
    """Pages, fonts and structure elements referring to objects that exist nowhere."""
    n = count(10_000)
    doc = Doc(tagged=True, catalog=b"/StructTreeRoot 7 0 R ")
    root, content = doc.reserve(), doc.reserve()
    # Objects 9 to 11: a Type 0 font with its descendant, then a simple font.
    absent = [len(doc.objects) + 4 + k for k in range(n)]
    font_refs = refs(absent[:1000])
    descendant = doc.add(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDToGIDMap %d 0 R "
                         b"/CIDSystemInfo %d 0 R /FontDescriptor %d 0 R /W %d 0 R >>" % tuple(absent[:4]))
    type0 = doc.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding %d 0 R /DescendantFonts [%d 0 R %s] "
                    b"/ToUnicode %d 0 R >>" % (absent[4], descendant, font_refs, absent[5]))
    simple = doc.add(b"<< /Type /Font /Subtype /Type1 /BaseFont %d 0 R /Widths %d 0 R /FirstChar 32 /LastChar 32 "
                     b"/FontDescriptor %d 0 R /Encoding %d 0 R >>" % tuple(absent[6:10]))
    assert simple + 1 == absent[0]
    doc.resources = (b"/Font << /F1 %d 0 R /F2 %d 0 R " % (type0, simple) + b"".join(
        b"/A%d %d 0 R " % (k, a) for k, a in enumerate(absent[:1000])) + b">> /XObject %d 0 R " % absent[10])
    doc.set(content, stream(b"", b"/P << /MCID 0 >> BDC BT /F1 12 Tf <0001> Tj /F2 12 Tf (a) Tj /A1 1 Tf (b) Tj ET EMC"))
    doc.page += b"/StructParents 0 /Annots [" + refs(absent) + b"] /Contents %d 0 R " % content
    doc.pages = b"<< /Type /Pages /Kids [3 0 R " + refs(absent) + b"] /Count %d >>" % (n + 1)
    doc.set(root, b"<< /Type /StructTreeRoot /K [" + refs(absent) + b"] /ParentTree %d 0 R /RoleMap %d 0 R "
            b"/ClassMap %d 0 R /IDTree %d 0 R >>" % tuple(absent[11:15]))
    data = doc.build()
    return with_absent_objects(data, absent[0], n)


# ---------------------------------------------------------------- object-stream members

def object_stream_shared_offset(members, body):
    """Catalog 1 and pages 2, then `members` objects from 5 on, all listed
    in object stream 3 at offset 0 of one body; cross-reference stream 4."""
    def build():
        header = b"".join(b"%d 0 " % (5 + k) for k in range(members))
        objects = flate(b"/Type /ObjStm /N %d /First %d" % (members, len(header)), header + body)
        out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, text in ((1, b"<< /Type /Catalog /Pages 2 0 R >>"),
                             (2, b"<< /Type /Pages /Kids [] /Count 0 >>"), (3, objects)):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % number + text + b"\nendobj\n"
        xref = len(out)
        rows = [b"\0" + bytes(4) + b"\xff\xff\xff\xff"]
        rows += [b"\x01" + offset.to_bytes(4, "big") + bytes(4) for offset in offsets + [xref]]
        rows += [b"\x02" + (3).to_bytes(4, "big") + k.to_bytes(4, "big") for k in range(members)]
        data = zlib.compress(b"".join(rows))
        out += (b"4 0 obj\n<< /Type /XRef /Size %d /Root 1 0 R /W [1 4 4] /Filter /FlateDecode " % (5 + members)
                + ID + b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\n")
        return bytes(out) + b"startxref\n%d\n%%%%EOF\n" % xref
    return build


def object_stream_members_through_many_paths():
    """Every object but the streams a member of one object stream: 1,000 pages
    share one resource dictionary, its 20 fonts and graphics states, one
    content stream and 20 annotations, and the catalog names every member a
    thousand times."""
    doc = Doc()
    fonts = [truetype_font(doc) for _ in range(20)]
    states = [doc.add(b"<< /Type /ExtGState /CA 1 /ca 1 >>") for _ in range(20)]
    resources = doc.add(b"<< /Font << " + b"".join(b"/F%d %d 0 R " % (i, n) for i, n in enumerate(fonts)) + b">> "
                        b"/ExtGState << " + b"".join(b"/G%d %d 0 R " % (i, n) for i, n in enumerate(states)) + b">> >>")
    content = doc.add(stream(b"", b"".join(b"/G%d gs BT /F%d 12 Tf (a) Tj ET " % (i, i) for i in range(20))))
    annotations = [doc.add(b"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /F 4 >>") for _ in range(20)]
    page = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Resources %d 0 R /Contents %d 0 R /Annots ["
            % (resources, content) + refs(annotations) + b"] >>")
    pages = [doc.add(page) for _ in range(count(1000))]
    doc.pages = b"<< /Type /Pages /Kids [3 0 R " + refs(pages) + b"] /Count %d >>" % (len(pages) + 1)
    doc.page += b"/Contents %d 0 R " % content
    doc.resources = b"/Font << /F0 %d 0 R >> " % fonts[0]
    members = [n for n in range(1, len(doc.objects) + 1) if n != content and n not in (4, 6)]
    doc.catalog += b"/Hostile [" + b" ".join([refs(members)] * count(1000)) + b"] "
    return doc.build(packed=True)


def object_stream_member_that_does_not_parse(where, broken=b"<< /A [1 2 >>"):
    """100,000 members of one object stream that nothing refers to, the first
    or the last of them not an object."""
    def build():
        doc = Doc()
        filler = [doc.add(b"[%d]" % i) for i in range(count(100_000))]
        doc.set(filler[0] if where == "first" else filler[-1], broken)
        return doc.build(packed=True)
    return build


# ---------------------------------------------------------------- content events

def content_event_storm():
    """Every kind of event the content interpreter hands on (state, colour
    spaces and colours, paths, graphics states, rendering intents, text,
    marked content and points, image and form XObjects, shadings, inline
    images, an unknown operator), a million times each, in content parts that
    each stay under the per-stream limit."""
    doc = Doc()
    font = truetype_font(doc)
    image = doc.add(stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                           b"/BitsPerComponent 8", b"\0"))
    form_xobject = doc.add(form(b"0 0 1 1 re f"))
    doc.resources = (b"/ColorSpace << /C [/ICCBased 6 0 R] >> /ExtGState << /E << /CA 1 >> >> /Font << /F %d 0 R >> "
                     b"/XObject << /I %d 0 R /X %d 0 R >> /Properties << /M << /A 1 >> >> /Shading << /S "
                     b"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] /Function << /FunctionType 2 "
                     b"/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> " % (font, image, form_xobject))
    cycle = (b"q 1 0 0 1 0 0 cm /C cs 0.5 0.5 0.5 sc /C CS 0.5 0.5 0.5 SC 0 0 1 1 re B Q /E gs /Perceptual ri "
             b"BT /F 1 Tf (a) Tj ET /P /M BDC /P BMC EMC /Q MP /R /M DP EMC /I Do /X Do /S sh "
             b"BI /W 1 /H 1 /CS /G /BPC 8 ID \0 EI zz\n")
    per_part = (FAN_OUT_LIMITS["max_decoded_stream_size"] - 1) // len(cycle)
    left, parts = count(1_000_000), []
    while left:
        repeats = min(left, per_part)
        parts.append(doc.add(flate(b"", cycle * repeats)))
        left -= repeats
    doc.page += b"/Contents [" + refs(parts) + b"] "
    return doc.build()


# ---------------------------------------------------------------- the table


def _cases():
    cases = {
        # decompression bombs
        "bomb_content": bomb_content,
        "bomb_content_double_flate": bomb_content_double_flate,
        "bomb_content_shared": bomb_content_shared,
        "bomb_font_truetype": bomb_font_program(b"/FontFile2"),
        "bomb_font_type1": bomb_font_program(b"/FontFile"),
        "bomb_font_cff": bomb_font_program(b"/FontFile3"),
        "bomb_cmap": bomb_cmap,
        "bomb_tounicode": bomb_tounicode,
        "bomb_icc_output_intent": bomb_icc_output_intent,
        "bomb_icc_colour_space": bomb_icc_colour_space,
        "bomb_xmp": bomb_xmp,
        "bomb_embedded_file": bomb_embedded_file,
        "bomb_image": bomb_image,
        "bomb_type3_glyph": bomb_type3_glyph,
        "bomb_object_stream": bomb_object_stream,
        # deep nesting
        "nest_arrays": nest_object(b"[", b"]"),
        "nest_dictionaries": nest_object(b"<< /A ", b">>"),
        "nest_content_arrays": nest_content(b"[", b"] pop "),
        "nest_content_dictionaries": nest_content(b"/P << /A ", b">> BDC EMC"),
        "nest_q": nest_content(b"q ", b"Q "),
        "nest_bmc": nest_content(b"/P BMC ", b"EMC "),
        # Ten times deeper: a walk over the open sequences per operator would hang.
        "nest_bdc": nest_content(b"/P << /MCID 0 >> BDC ", b"EMC ", depth=10 * DEEP),
        "nest_text_objects": nest_content(b"BT ", b"ET "),
        "nest_compatibility": nest_content(b"BX ", b"EX "),
        "nest_forms": nest_forms(),
        "nest_patterns": pattern_chain(FORMS_DEEP, 1),
        "nest_soft_masks": soft_mask_chain(FORMS_DEEP, 1),
        "nest_type3": type3_chain(max(FORMS_DEEP // 10, 600), 1),
        "nest_structure": structure_chain(DEEP, 1),
        "nest_outlines": outline_chain(DEEP, b"/First"),
        "nest_name_tree": tree_chain(DEEP, 1, b"names"),
        "nest_number_tree": tree_chain(DEEP, 1, b"nums"),
        "nest_parent_tree": parent_tree_chain(DEEP, 1),
        "nest_fields": field_chain(DEEP, 1),
        "nest_actions": action_chain(DEEP, 1, as_array=False),
        "nest_page_tree": page_tree_chain(DEEP, 1),
        "nest_references": reference_chain(DEEP),
        "nest_type0_descendants": type0_descendant_chain(2000),
        "nest_type0_in_appearance": type0_descendant_chain(2000, in_appearance=True),
        "nest_xmp": nest_xmp,
        "nest_indexed": nest_colour_space(lambda base: b"[/Indexed " + base + b" 0 <000000>]"),
        "nest_pattern_space": nest_colour_space(lambda base: b"[/Pattern " + base + b"]"),
        "nest_embedded": nest_embedded(40),
        "nest_embedded_uncompressed": nest_embedded(12, compress=False),
        # reference cycles
        "cycle_page_tree": page_tree_self_cycle,
        "cycle_page_tree_long": page_tree_chain(1000, 1, cycle=True),
        "cycle_inherited_parent": inherited_parent_cycle,
        "cycle_references": reference_chain(2, cycle=True),
        "cycle_self_reference": reference_chain(1, cycle=True),
        "cycle_forms": nest_forms(1, cycle=True),
        "cycle_forms_long": nest_forms(1000, cycle=True),
        "cycle_patterns": pattern_chain(3, 1, cycle=True),
        "cycle_soft_masks": soft_mask_chain(3, 1, cycle=True),
        "cycle_type3": type3_chain(2, 1, cycle=True),
        "cycle_image_soft_mask": self_cycle(lambda n: image(b"/SMask %d 0 R /Mask %d 0 R" % (n, n)), use_image),
        "cycle_indexed_base": self_cycle(lambda n: b"[/Indexed %d 0 R 0 <000000>]" % n, use_colour_space),
        "cycle_icc_alternate": self_cycle(
            lambda n: b"[/ICCBased << /N 3 /Alternate %d 0 R /Length 0 >>]" % n, use_colour_space),
        "cycle_icc_alternate_stream": self_cycle(
            lambda n: stream(b"/N 3 /Alternate [/ICCBased %d 0 R]" % n, icc_profile()), use_colour_space),
        "cycle_separation_alternate": self_cycle(
            lambda n: b"[/Separation /S %d 0 R << /FunctionType 2 /Domain [0 1] /N 1 >>]" % n, use_colour_space),
        "cycle_devicen_alternate": self_cycle(
            lambda n: b"[/DeviceN [/A /B] %d 0 R << /FunctionType 2 /Domain [0 1] /N 1 >> "
                      b"<< /Colorants << /A %d 0 R >> >>]" % (n, n), use_colour_space),
        "cycle_pattern_space": self_cycle(lambda n: b"[/Pattern %d 0 R]" % n, use_colour_space),
        "cycle_role_map": role_map_cycle(b"<< /A /B /B /A >>"),
        "cycle_role_map_self": role_map_cycle(b"<< /A /A >>"),
        "cycle_actions": action_chain(1, 1, cycle=True, as_array=False),
        "cycle_action_arrays": action_chain(3, 1, cycle=True),
        "cycle_usecmap_stream": usecmap_cycle(True),
        "cycle_usecmap_operator": usecmap_cycle(False),
        "cycle_usecmap_two_step": two_step_usecmap,
        "cycle_descendant_fonts": descendant_cycle,
        "cycle_type0_descendants_long": type0_descendant_chain(50, cycle=True),
        "cycle_type0_in_appearance": type0_descendant_chain(200, cycle=True, in_appearance=True),
        "cycle_structure": structure_chain(3, 1, cycle=True),
        "cycle_structure_parent": structure_parent_cycle,
        "cycle_outlines": outline_chain(3, b"/Next", cycle=True),
        "cycle_outline_children": outline_chain(3, b"/First", cycle=True),
        "cycle_outline_loop_back": outline_loop_back,
        "cycle_name_tree": tree_chain(2, 1, b"names", cycle=True),
        "cycle_number_tree": tree_chain(2, 1, b"nums", cycle=True),
        "cycle_parent_tree": parent_tree_chain(2, 1, cycle=True),
        "cycle_fields": field_chain(2, 1, cycle=True),
        "cycle_annotation_appearance": annotation_appearance_cycle,
        "cycle_annotation_popup": annotation_popup_cycle,
        "cycle_thread_beads": thread_bead_cycle,
        # exponential sharing: each level draws or lists the next twice
        "share_forms": nest_forms(64, draws=2),
        # Every level doubles the text its replayed records add.
        "share_forms_text": share_forms_in_contexts(64, lambda draw: draw + b" " + draw + b" BT /F 1 Tf (abcdefgh) Tj ET"),
        # Every level draws again inside one more marked-content sequence: a
        # new context each time, past the contexts a stream keeps records for.
        "share_forms_marked": share_forms_in_contexts(64, lambda draw: draw + b" /P BMC " + draw + b" EMC"),
        # The same, drawing last a large form that never runs: a string that
        # never closes, or a word the content reader cannot read at its end.
        # Drawn again, it is not read again.
        "share_forms_unbalanced": share_forms_in_contexts(
            64, lambda draw: draw + b" /P BMC " + draw + b" EMC", b"0 0 1 1 re f (" + b"x" * MIB),
        "share_forms_unreadable": share_forms_in_contexts(
            64, lambda draw: draw + b" /P BMC " + draw + b" EMC", b"0 0 1 1 re f " + b"1 " * (MIB // 2) + b"<0g>"),
        "share_patterns": pattern_chain(64, 2),
        "share_soft_masks": soft_mask_chain(64, 2),
        "share_type3": type3_chain(64, 2),
        "share_next_arrays": action_chain(64, 2),
        "share_page_kids": page_tree_chain(64, 2),
        "share_name_tree_kids": tree_chain(64, 2, b"names"),
        "share_number_tree_kids": tree_chain(64, 2, b"nums"),
        "share_parent_tree_kids": parent_tree_chain(64, 2),
        "share_field_kids": field_chain(64, 2),
        "share_structure": structure_chain(64, 2),
        "share_outlines": outline_chain(64, b"both"),
        "share_embedded_files": embedded_fan_out,
        # fan-out: many distinct streams of one kind, each just under the per-stream limit
        "fan_out_xfa": fan_out_xfa,
        "fan_out_icc_colour_spaces": fan_out_icc_colour_spaces,
        "fan_out_output_intents": fan_out_output_intents,
        "fan_out_embedded_files": fan_out_embedded_files,
        "fan_out_failing_embedded_files": fan_out_failing_embedded_files,
        "fan_out_images": fan_out_images,
        "fan_out_tint_transforms": fan_out_tint_transforms,
        "fan_out_embedded_pages": fan_out_embedded_pages,
        # the Flate path: limit breaches, cut data and late failures decoded again by zlib
        "fan_out_embedded_file_bombs": fan_out_embedded_file_bombs,
        "fan_out_truncated_embedded_files": fan_out_truncated_embedded_files,
        "flate_content_parts_failing_late": content_parts_failing_late(),
        "flate_content_parts_truncated": content_parts_failing_late(truncate=True),
        "flate_font_programs_failing_late": font_programs_failing_late,
        # huge counts
        "many_annotations": many_annotations,
        "many_quiet_annotations": many_quiet_annotations,
        "many_annotations_shared": annotations_on_many_pages,
        "many_direct_pages": many_direct_pages,
        "many_outline_siblings": outline_siblings,
        "many_table_cells_direct": many_table_cells(1000, count(1000), True),
        "many_table_cells": many_table_cells(300, count(300), False),
        "many_tounicode_ranges": many_tounicode_ranges,
        "many_tounicode_codes": wide_tounicode_ranges,
        "tounicode_long_destination": tounicode_long_destination,
        "many_cmap_ranges": many_cmap_ranges,
        "many_cid_widths": many_cid_widths,
        "many_operators": many_operators,
        "many_marked_content": many_marked_content,
        "many_dictionary_keys": many_dictionary_keys(False),
        "many_repeated_keys": many_dictionary_keys(True),
        "many_embedded_names": many_embedded_names,
        "many_parent_tree_entries": many_parent_tree_entries,
        "many_fields": many_fields,
        "many_inline_images": many_inline_images,
        # text kept aggregated: tagged places per MCID, and per page when a form is replayed
        "many_mcids_simple_font": many_mcids_simple_font,
        "many_mcids_form_on_many_pages": many_mcids_form_on_many_pages,
        # content drawn again: a form of many fonts on every page, one content stream shared by every page
        "many_type0_fonts_form_on_many_pages": form_of_many_fonts_on_many_pages("type0", tagged=True),
        "many_type0_fonts_untagged_form_on_many_pages": form_of_many_fonts_on_many_pages("type0", tagged=False),
        "many_simple_fonts_form_on_many_pages": form_of_many_fonts_on_many_pages("simple", tagged=True),
        "many_pages_sharing_one_content_stream": pages_sharing_one_content_stream,
        # a Type 0 font's text kept as shown, and decoded once by the font inspection
        "many_pages_distinct_type0_text": type0_distinct_text_per_page,
        "huge_type0_text": type0_huge_text,
        # fonts sharing one large part: each shared part decoded and read once
        "fonts_sharing_cmap": type0_sharing_cmaps,
        "fonts_sharing_cmap_indirectly": lambda: type0_sharing_cmaps(through_references=True),
        "fonts_sharing_cid_widths": type0_sharing_cid_widths,
        "fonts_sharing_type0_descendant": type0_sharing_type0_descendant,
        "fonts_sharing_differences": simple_fonts_sharing_differences,
        "fonts_sharing_truetype_differences": truetype_fonts_sharing_differences,
        "fonts_sharing_tounicode": type0_sharing_tounicode,
        "fonts_sharing_truetype_program": fonts_sharing_program(b"/FontFile2"),
        "fonts_sharing_opentype_program": fonts_sharing_program(b"/FontFile3", b"/Subtype /OpenType"),
        # a program whose cmap finds no glyph for any code after asking each of 65,535 records
        "fonts_sharing_truetype_cmap": fonts_sharing_program(
            b"/FontFile2", fonts=1000, program_data=unmapping_face),
        "fonts_with_distinct_truetype_cmaps": fonts_sharing_program(
            b"/FontFile2", fonts=400, program_data=unmapping_face, shared=False),
        # the Type 3 glyph runs of many text operations, all through one long /Differences
        "type3_text_sharing_differences": type3_text_sharing_differences,
        "fonts_with_distinct_differences": simple_fonts_with_distinct_differences,
        # the name table of dictionary keys
        "many_keys_in_many_dictionaries": many_keys_in_many_dictionaries,
        "colliding_dictionary_keys": colliding_dictionary_keys,
        "colliding_type0_runs": colliding_type0_runs,
        "colliding_role_map_keys": colliding_role_map_keys,
        # content the syntax check refuses only at its end
        "unbalanced_bracket_at_the_end": unbalanced_at_the_end(None),
        "unbalanced_string_from_the_start": unbalanced_at_the_end(b"("),
        "huge_inline_images": huge_inline_images(False),
        "huge_inline_images_unbalanced": huge_inline_images(True),
        # broken cross-reference data and truncated files
        "empty_file": lambda: b"",
        "header_only": lambda: b"%PDF-1.7\n",
        "truncated_10": truncated(0.1),
        "truncated_50": truncated(0.5),
        "truncated_90": truncated(0.9),
        "truncated_99": truncated(0.99),
        "startxref_missing": with_startxref(b""),
        "startxref_past_end": with_startxref(b"99999999"),
        "startxref_huge": with_startxref(b"99999999999999999999999999"),
        "startxref_negative": with_startxref(b"-5"),
        "startxref_zero": with_startxref(b"0"),
        "xref_huge_subsection": replace_xref(b"xref\n0 ", b"xref\n0 4294967295\n0 "),
        "xref_offsets_past_end": replace_xref(b" 00000 n \n", b"9999999999 00000 n \n"[-20:]),
        "xref_prev_loop": prev_chain(2, loop=True),
        "stream_lengths_into_white_space": lengths_into_white_space,
        "xref_entries_into_white_space": entries_into_white_space,
        "length_objects_at_one_broken_header": length_objects_at_one_broken_header,
        "pages_sharing_a_stream_of_their_arrays": pages_sharing_a_stream_of_their_arrays,
        "xref_long_prev_chain": prev_chain(2000),
        "xref_stream_huge_index": xref_stream_file(plain_xref_entries, b"/Index [0 4000000000]"),
        "xref_stream_wide_fields": xref_stream_file(plain_xref_entries, widths=b"[255 255 255]"),
        "xref_stream_negative_widths": xref_stream_file(plain_xref_entries, widths=b"[-1 -4 2]"),
        "xref_stream_bomb": xref_stream_file(lambda *_: bomb_data(64 * MIB, b"\0"), extra=b"/Filter /FlateDecode"),
        "xref_stream_self_prev": xref_stream_file(plain_xref_entries, extra=b"/Prev 0 /XRefStm 0"),
        "object_stream_huge_count": object_stream_file(stream(b"/Type /ObjStm /N 4000000000 /First 4", b"1 0 << >>")),
        "object_stream_first_past_end": object_stream_file(stream(b"/Type /ObjStm /N 1 /First 99999999", b"1 0 <<>>")),
        "object_stream_self": object_stream_file(stream(b"/Type /ObjStm /N 2 /First 8 /Extends 3 0 R",
                                                        b"1 0 3 9 << /Type /Catalog /Pages 2 0 R >> 3 0 R")),
        # object-stream members listed at one offset: refused, never walked once per member
        "object_stream_shared_offset_large_body": object_stream_shared_offset(
            2000, b"[" + b"1234567 " * 800_000 + b"]"),
        "object_stream_shared_offset_many_members": object_stream_shared_offset(
            count(200_000), b"[" + b"12 " * 5000 + b"]"),
        # object-stream members reached along many paths, or not objects at all
        "object_stream_members_through_many_paths": object_stream_members_through_many_paths,
        "object_stream_first_member_not_an_object": object_stream_member_that_does_not_parse("first"),
        "object_stream_last_member_not_an_object": object_stream_member_that_does_not_parse("last"),
        # the content interpreter: every event kind a million times
        "content_event_storm": content_event_storm,
        # the CMap tokeniser
        "cmap_hex_string_of_white_space": in_cmap(cmap_hex_white_space),
        "tounicode_hex_string_of_white_space": in_tounicode(cmap_hex_white_space),
        "cmap_unclosed_string": in_cmap(cmap_unclosed_string),
        "tounicode_unclosed_string": in_tounicode(cmap_unclosed_string),
        "cmap_nested_arrays": in_cmap(cmap_nested_arrays),
        "tounicode_nested_arrays": in_tounicode(cmap_nested_arrays),
        "cmap_only_delimiters": in_cmap(cmap_only_delimiters),
        "tounicode_only_delimiters": in_tounicode(cmap_only_delimiters),
        "tounicode_long_bfrange_array": in_tounicode(tounicode_long_bfrange_array),
        "tounicode_array_ranges_at_the_limit": in_tounicode(tounicode_array_ranges_at_the_limit),
        # objects listed in use that exist nowhere
        "absent_table_entries": absent_table_entries,
        "absent_references": absent_references,
        "length_self_reference": length_self_reference,
        "hostile_encryption": hostile_encryption,
        "huge_numbers": huge_numbers,
        # input-keyed tables of the structure checks, fed keys of one hash
        "colliding_class_names": colliding_class_names,
        "colliding_table_header_ids": colliding_table_header_ids,
        "colliding_table_header_sets": colliding_table_header_sets,
        # the same with keys that are text
        "colliding_xmp_namespaces": colliding_xmp_namespaces,
        "colliding_xmp_prefixes": colliding_xmp_prefixes,
        "colliding_optional_content_names": colliding_optional_content_names,
        "colliding_embedded_files": colliding_embedded_files,
        "colliding_colour_space_names": colliding_colour_space_names(),
        # seven bytes after the one of the kind keep the blocks aligned
        "colliding_colour_space_selections": colliding_colour_space_names(b"1234567"),
        "colliding_role_map_chain": colliding_role_map_chain,
    }
    return cases


CASES = _cases()
