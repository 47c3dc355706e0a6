"""Whole validations of documents with annotations, actions, outlines and
interactive forms."""
import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, UA_TAGGED, build_pdf, document, icc_profile, pdfa_xmp, stream, structure

Profile = _tessora.ValidationProfile


def failures(data, profile=None):
    return [(f.rule_id, f.message, f.object_id.object_number if f.object_id else None)
            for f in _tessora.validate_pdf_bytes(data, profile).failures]


def with_annotation(annotation, part=b"2"):
    """A PDF/A-2b (or another part's level B) document whose page carries annotation 7."""
    return build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [5 0 R] >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [7 0 R] >>",
        stream(b"/Type /Metadata /Subtype /XML", pdfa_xmp(part, b"B")),
        b"<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>",
        stream(b"/N 3", icc_profile()),
        annotation,
    ], trailer_extra=b"/ID [<0102> <0102>] ")


LINK = b"<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /Border [0 0 0] %s/A << /S /URI /URI (http://a.b) >> >>"


INVALID_PDFA2_FLAGS = ("PDFA2B-ANNOTATION-FLAGS-001", "annotation 0 on page 1 has invalid PDF/A-2/3 annotation flags", 7)


@pytest.mark.parametrize("flags, expected", [
    (b"/F 4 ", []),
    # Print with ToggleNoView: PDF/A-2 forbids ToggleNoView as it does NoView.
    (b"/F 260 ", [INVALID_PDFA2_FLAGS]),
    (b"", [("PDFA2B-ANNOTATION-FLAGS-PRESENT-001", "annotation 0 on page 1 has no required /F annotation flags", 7)]),
    (b"/F 0 ", [INVALID_PDFA2_FLAGS]),
    (b"/F 6 ", [INVALID_PDFA2_FLAGS]),
])
def test_a_visible_link_and_its_print_flag(flags, expected):
    assert failures(with_annotation(LINK % flags)) == expected


@pytest.mark.parametrize("flags", [b"/F 4 ", b"/F 260 "])
def test_toggle_no_view_is_no_pdfa1_flag(flags):
    # PDF 1.4, which PDF/A-1 is built on, has no ToggleNoView flag.
    assert failures(with_annotation(LINK % flags, part=b"1")) == []


def open_action(action):
    return document(pdfa_xmp(b"2", b"B"), b"/OpenAction 7 0 R ", more_objects=(action,))


def test_a_javascript_action_fails_the_action_rule():
    data = open_action(b"<< /S /JavaScript /JS (app.alert(1);) >>")
    assert failures(data) == [("PDFA2B-ACTION-TYPE-001", "catalog /OpenAction has a missing or forbidden /S", 7)]
    assert _tessora.is_pdf_compliant_bytes(data) is False
    assert failures(open_action(b"<< /S /Named /N /NextPage >>")) == []


def outline(items):
    """An outline dictionary (object 7) over `items` siblings (objects 8 on)."""
    objects = [b"<< /Type /Outlines /First 8 0 R /Last %d 0 R /Count %d >>" % (7 + items, items)]
    for item in range(items):
        number = 8 + item
        following = b" /Next %d 0 R" % (number + 1) if item + 1 < items else b""
        objects.append(b"<< /Title (Chapter) /Parent 7 0 R /Dest [3 0 R /Fit]" + following + b" >>")
    return tuple(objects)


def test_a_long_flat_outline_validates():
    data = document(pdfa_xmp(b"2", b"B"), b"/Outlines 7 0 R ", more_objects=outline(100_000))
    assert failures(data) == []


def test_outline_entries_need_a_document_language_under_pdfua():
    def tagged(catalog):
        return document(PDFUA_XMP, catalog + b"/Outlines 9 0 R ",
                        more_objects=structure() + (
                            b"<< /Type /Outlines /First 10 0 R /Count 2 >>",
                            b"<< /Title (One) /Parent 9 0 R /Next 11 0 R >>",
                            b"<< /Title (Two) /Parent 9 0 R >>"))
    assert failures(tagged(UA_TAGGED)) == []
    untitled = tagged(UA_TAGGED.replace(b"/Lang (en) ", b""))
    outline_rules = [f for f in failures(untitled) if f[0] == "PDFUA1-OUTLINE-LANGUAGE-001"]
    assert outline_rules == [("PDFUA1-OUTLINE-LANGUAGE-001", "outline item is an outline entry", None)]


def test_a_next_array_shared_at_every_level_is_a_limit_error():
    levels = []
    for level in range(200):
        after = b"%d 0 R" % (9 + level)
        levels.append(b"[<< /S /GoTo /D [3 0 R /Fit] /Next " + after + b" >> "
                      b"<< /S /URI /URI (x) /Next " + after + b" >>]")
    levels.append(b"[]")
    data = document(pdfa_xmp(b"2", b"B"), b"/OpenAction << /S /GoTo /D [3 0 R /Fit] /Next 8 0 R >> ",
                    more_objects=(b"<< >>",) + tuple(levels))
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(data)
    assert str(raised.value) == "PDF contains 1000001 objects, exceeding the 1000000-object limit"


DYNAMIC = b"<config><acrobat><dynamicRender>required</dynamicRender></acrobat></config>"


def test_dynamic_xfa_fails_pdfua():
    def with_config(config):
        objects = structure() + (b"<< /Fields [] /XFA [(config) 10 0 R] >>", stream(b"", config))
        return document(PDFUA_XMP, UA_TAGGED + b"/AcroForm 9 0 R ", more_objects=objects)
    assert failures(with_config(DYNAMIC)) == [
        ("PDFUA1-DYNAMIC-XFA-001", "the catalog AcroForm contains dynamic XFA", 9)]
    assert failures(with_config(DYNAMIC.replace(b"required", b"forbidden"))) == []


def test_an_xfa_packet_beyond_the_stream_limit_is_an_error():
    # Larger than the metadata stream, which is held to the same limit.
    packet = DYNAMIC + b" " * 4000
    objects = structure() + (b"<< /Fields [] /XFA 10 0 R >>", stream(b"", packet))
    data = document(PDFUA_XMP, UA_TAGGED + b"/AcroForm 9 0 R ", more_objects=objects)
    limit = len(packet) - 1
    with pytest.raises(_tessora.ValidationError) as raised:
        _tessora.validate_pdf_bytes(data, None, _tessora.SafetyLimits(max_decoded_stream_size=limit))
    assert str(raised.value) == "an XFA stream exceeds the decoded-size limit of %d bytes" % limit
    assert failures(data) == [("PDFUA1-DYNAMIC-XFA-001", "the catalog AcroForm contains dynamic XFA", 9)]


def test_need_appearances_fails_every_profile():
    data = document(pdfa_xmp(b"1", b"B"), b"/AcroForm << /Fields [] /NeedAppearances true >> ")
    assert failures(data) == [("PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                               "the catalog AcroForm has /NeedAppearances true or a non-boolean value", None)]


def ua_page(annotation, struct_parent_tree=b"", element=b"/Form", catalog_extra=b"", tabs=b"/Tabs /S "):
    """A tagged PDF/UA-1 document whose page carries annotation 9; element 8 is
    a structure element of the given type, and object 10 an empty appearance."""
    return build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + UA_TAGGED + catalog_extra + b">>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + tabs + b"/Annots [9 0 R] >>",
        stream(b"/Type /Metadata /Subtype /XML", PDFUA_XMP),
        b"null",
        b"null",
        b"<< /Type /StructTreeRoot /K [8 0 R] " + struct_parent_tree + b">>",
        b"<< /Type /StructElem /S " + element + b" /P 7 0 R /Pg 3 0 R >>",
        annotation,
        stream(b"/Type /XObject /Subtype /Form /BBox [0 0 90 20]", b""),
    ], trailer_extra=b"/ID [<0102> <0102>] ")


def ua_form(widget_extra, struct_parent_tree=b""):
    """The form's one field is widget 9."""
    return ua_page(b"<< /FT /Tx /T (name) /Subtype /Widget /F 4 /Rect [10 10 100 30] /P 3 0 R /AP << /N 10 0 R >> "
                   + widget_extra + b">>", struct_parent_tree, catalog_extra=b"/AcroForm << /Fields [9 0 R] >> ")


FORM_RULES = ("PDFUA1-WIDGET-FORM-TAG-001", "PDFUA1-FORM-FIELD-TU-ALT-001")


@pytest.mark.parametrize("widget_extra, tree, expected", [
    (b"", b"", [
        ("PDFUA1-FORM-FIELD-TU-ALT-001", "Widget annotation 0 on page 1 has neither a non-empty inherited /TU entry "
         "nor a non-empty /Alt entry in its enclosing structure element", 9),
        ("PDFUA1-WIDGET-FORM-TAG-001", "Widget annotation 0 on page 1 is not nested within a Form structure element",
         9)]),
    (b"/TU (Your name) ", b"", [
        ("PDFUA1-WIDGET-FORM-TAG-001", "Widget annotation 0 on page 1 is not nested within a Form structure element",
         9)]),
    (b"/TU (Your name) /StructParent 0 ", b"/ParentTree << /Nums [0 8 0 R] >> ", []),
    (b"/StructParent 0 ", b"/ParentTree << /Nums [0 8 0 R] >> ", [
        ("PDFUA1-FORM-FIELD-TU-ALT-001", "Widget annotation 0 on page 1 has neither a non-empty inherited /TU entry "
         "nor a non-empty /Alt entry in its enclosing structure element", 9)]),
])
def test_widgets_of_a_tagged_form(widget_extra, tree, expected):
    found = [f for f in failures(ua_form(widget_extra, tree)) if f[0] in FORM_RULES]
    assert found == expected


PARENT_TREE = b"/ParentTree << /Nums [0 8 0 R] >> "
UA_LINK = (b"<< /Type /Annot /Subtype /Link /F 4 /Rect [10 10 100 30] /Border [0 0 0] "
           b"/A << /S /URI /URI (http://a.b) >> ")


@pytest.mark.parametrize("link_extra, element, tabs, expected", [
    (b"/StructParent 0 /Contents (Home page) ", b"/Link", b"/Tabs /S ", []),
    (b"/StructParent 0 /Contents (Home page) ", b"/Link", b"",
     [("PDFUA1-PAGE-TABS-001", "page 1 has annotations but no /Tabs /S entry", 3)]),
    (b"/StructParent 0 ", b"/Span", b"/Tabs /S ", [
        ("PDFUA1-LINK-CONTENTS-001",
         "annotation 0 on page 1 does not include a non-empty /Contents alternate description", 9),
        ("PDFUA1-LINK-LINK-TAG-001", "annotation 0 on page 1 is not nested within a Link structure element", 9)]),
    # Hidden links are not held to the tagging rules.
    (b"/F 6 ", b"/Link", b"/Tabs /S ", []),
])
def test_links_of_a_tagged_document(link_extra, element, tabs, expected):
    data = ua_page(UA_LINK + link_extra + b">>", PARENT_TREE, element, tabs=tabs)
    assert [f for f in failures(data) if f[0].startswith("PDFUA1-")] == expected
