"""The PDF/UA-1 structure element and table rules, end to end: tagged
documents whose structure trees are built here."""
import pytest

import _tessora
from pdf_fixtures import PDFUA_XMP, TAGGED, UA_TAGGED, document, pdfa_xmp

Profile = _tessora.ValidationProfile


class Tree:
    """Structure elements numbered from 8 (7 is the tree root), each with /P."""

    def __init__(self):
        self.elements = {}
        self.parents = {}
        self.next = 8

    def el(self, type_name, kids=(), extra=b""):
        number = self.next
        self.next += 1
        self.elements[number] = (type_name, list(kids), extra)
        for kid in kids:
            self.parents[kid] = number
        return number

    def objects(self, top):
        objects = [b"<< /Type /StructTreeRoot /K [%d 0 R] >>" % top]
        for number in range(8, self.next):
            type_name, kids, extra = self.elements[number]
            kid_refs = b" ".join(b"%d 0 R" % kid for kid in kids)
            objects.append(b"<< /Type /StructElem /S /" + type_name + b" /P %d 0 R /K [" % self.parents.get(number, 7)
                           + kid_refs + b"] " + extra + b" >>")
        return objects


def validate(build):
    """`build(tree)` adds elements and answers the Document element's extra kids."""
    tree = Tree()
    th_column = tree.el(b"TH", extra=b"/A << /O /Table /Scope /Column >>")
    th_named = tree.el(b"TH", extra=b"/ID (h2)")
    td_below = tree.el(b"TD")
    td_naming = tree.el(b"TD", extra=b"/A << /O /Table /Headers [(h2)] >>")
    table = tree.el(b"Table", [tree.el(b"TR", [th_column, th_named]), tree.el(b"TR", [td_below, td_naming])])
    item = tree.el(b"LI", [tree.el(b"Lbl"), tree.el(b"LBody")])
    listing = tree.el(b"L", [item])
    extra_kids = build(tree)
    top = tree.el(b"Document", [table, listing, *extra_kids])
    data = document(PDFUA_XMP, UA_TAGGED, more_objects=tree.objects(top))
    report = _tessora.validate_pdf_bytes(data, Profile.PDF_UA_1)
    return report, tree


def failures(report):
    return [(f.rule_id, f.object_id.object_number if f.object_id else None) for f in report.failures]


def test_a_tagged_document_with_a_table_a_list_and_a_described_figure_passes():
    report, _ = validate(lambda tree: [tree.el(b"Figure", extra=b"/Alt (a chart)")])
    assert report.failures == []
    assert report.is_compliant


def test_a_td_outside_a_row_and_a_figure_without_alt_fail_with_exactly_those_rules():
    made = {}

    def build(tree):
        made["td"] = tree.el(b"TD")
        made["figure"] = tree.el(b"Figure")
        return [made["td"], made["figure"]]

    report, _ = validate(build)
    assert failures(report) == [("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", made["figure"]),
                                ("PDFUA1-TD-PARENT-001", made["td"])]
    assert [f.message for f in report.failures] == [
        "a Figure structure element has neither a non-empty /Alt nor an /ActualText string",
        "a TD structure element is not contained in a TR structure element"]


# One structure tree per rule family, and the rule it breaks.
FAMILIES = [
    ("parents", lambda t: [t.el(b"LI")], "PDFUA1-LI-PARENT-001"),
    ("kids", lambda t: [t.el(b"L", [t.el(b"P")])], "PDFUA1-L-KIDS-001"),
    ("table kids", lambda t: [t.el(b"Table", [t.el(b"P")])], "PDFUA1-TABLE-KIDS-001"),
    ("captions", lambda t: [t.el(b"Table", [t.el(b"TR"), t.el(b"Caption"), t.el(b"TR")])],
     "PDFUA1-TABLE-CAPTION-POSITION-001"),
    ("headings", lambda t: [t.el(b"H1"), t.el(b"H3")], "PDFUA1-HEADING-NESTING-001"),
    ("notes", lambda t: [t.el(b"Note")], "PDFUA1-NOTE-ID-001"),
    ("shared note ids", lambda t: [t.el(b"Note", extra=b"/ID (n)"), t.el(b"Note", extra=b"/ID (n)")],
     "PDFUA1-NOTE-ID-UNIQUE-001"),
    ("alternative text", lambda t: [t.el(b"Formula", extra=b"/Alt ()")], "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001"),
    ("language", lambda t: [t.el(b"P", extra=b"/Lang (en_GB)")], "PDFUA1-LANGUAGE-TAG-001"),
    ("form", lambda t: [t.el(b"Form")], "PDFUA1-FORM-CHILDREN-001"),
    ("spans", lambda t: [t.el(b"Table", [t.el(b"TR", [t.el(b"TD"), t.el(b"TD")]), t.el(b"TR", [t.el(b"TD")])])],
     "PDFUA1-TABLE-COLUMN-ROWSPAN-001 PDFUA1-TABLE-ROW-COLUMNSPAN-001"),
]


@pytest.mark.parametrize("family, build, rule", FAMILIES, ids=[f[0] for f in FAMILIES])
def test_each_rule_family_reports_its_rule(family, build, rule):
    report, _ = validate(build)
    assert [f.rule_id for f in report.failures] == rule.split(), family


def test_the_header_rule_passes_named_and_scoped_headers_and_reports_a_data_cell_without_either():
    report, _ = validate(lambda tree: [])
    assert report.is_compliant  # the base tree's table names one header and scopes the other

    made = {}

    def unnamed(tree):
        header_row = tree.el(b"TR", [tree.el(b"TH", extra=b"/A << /O /Table /Scope /Column >>"),
                                     tree.el(b"TH", extra=b"/ID (x)")])
        made["td"] = tree.el(b"TD")
        return [tree.el(b"Table", [header_row, tree.el(b"TR", [tree.el(b"TD"), made["td"]])])]

    report, _ = validate(unnamed)
    assert failures(report) == [("PDFUA1-TABLE-HEADERS-SCOPE-001", made["td"])]
    assert report.failures[0].message == (
        "a TD has no /Headers attribute and its headers cannot be determined algorithmically")


def test_a_table_with_spans_of_two_to_the_31_is_a_report_not_a_crash():
    report, _ = validate(lambda tree: [tree.el(b"Table", [tree.el(b"TR", [
        tree.el(b"TD", extra=b"/A << /O /Table /ColSpan 2147483648 /RowSpan 2147483648 >>"), tree.el(b"TD")])])])
    assert report.is_compliant


def test_structure_type_names_and_language_tags_under_pdfa():
    def tagged(metadata, element_extra):
        objects = (b"<< /Type /StructTreeRoot /K [8 0 R] >>",
                   b"<< /Type /StructElem /P 7 0 R " + element_extra + b" >>")
        return _tessora.validate_pdf_bytes(document(metadata, TAGGED, more_objects=objects))

    assert failures(tagged(pdfa_xmp(b"2", b"B"), b"/S /#C3#28")) == [("PDFA2B-UNICODE-NAME-001", 8)]
    # Subtags with digits after the first are PDF/A-2 and PDF/A-3 language tags, not PDF/A-1 ones.
    assert failures(tagged(pdfa_xmp(b"1", b"A"), b"/S /P /Lang (de-1996)")) == [("PDFA1A-LANG-001", 8)]
    assert failures(tagged(pdfa_xmp(b"2", b"A"), b"/S /P /Lang (de-1996)")) == []
    assert failures(tagged(pdfa_xmp(b"3", b"A"), b"/S /P /Lang (1996)")) == [("PDFA3A-LANG-001", 8)]
