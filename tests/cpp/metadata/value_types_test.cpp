/*
 * Tests the XMP value-type checks: how a declared type name becomes a normalized key, how blanks
 * are trimmed, how signed decimals are recognized, and whether a parsed property value fits a
 * type. The types covered are simple, array, built-in structure and caller-declared. Each matching
 * case parses a packet with one description, takes its first top-level rdf:Description and that
 * description's first property element, and wraps it as an XmpProperty for value_type_matches.
 * Declared types come in a DeclaredTypes map whose entries take the place of built-in types with
 * the same key. Two tests use names and trees thousands of levels deep to check that lookups and
 * matches still give exact answers.
 */
#include "metadata/value_types.h"

#include "xmp_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace tessora::metadata {
namespace {

using testing::parse_description;

// Whether the first property element of a one-description packet matches.
bool element_matches(std::string_view body, std::string_view type, const DeclaredTypes* declared = nullptr) {
    auto p = parse_description(body);
    // The body must have a property element as its first child; at(0) on both lists picks the
    // first description and its first child element.
    const xml::NodeId description = top_level_descriptions(p->doc, p->rdf).at(0);
    const XmpProperty property = XmpProperty::of_element(p->doc, xml::element_children(p->doc, description).at(0));
    return value_type_matches(property, type, declared);
}

// The value is pasted into the element as raw text, so a value holding markup would become child
// elements rather than text.
bool simple_matches(std::string_view value, std::string_view type) {
    return element_matches("<ex:p>" + std::string(value) + "</ex:p>", type);
}

TEST(ValueTypes, TypeKeys) {
    // The cases show the normalizing rules. Choice qualifiers ("Open", "Closed", "Choice of", even
    // repeated) are dropped, but "Mixed" stays. A blank or choice-only name becomes "text", and a
    // bare array word gains a "text" item. Case is folded with full Unicode rules, so Ä becomes ä
    // and İ becomes i plus a combining dot. ASCII blanks and controls are trimmed, but a no-break
    // space is not.
    const std::pair<std::string, std::string> cases[] = {
        {"Closed Choice of Text", "text"},
        {"Open Choice of Text", "text"},
        {"Choice of Text", "text"},
        {"Open Choice", "text"},
        {"Closed Choice", "text"},
        {"Choice", "text"},
        {"", "text"},
        {"  ", "text"},
        {"Text", "text"},
        {"Bag", "bag text"},
        {"ALT", "alt text"},
        {"xbag", "xbag text"},
        {"Lang Alt", "lang alt"},
        {"Seq Lang Alt", "seq lang alt"},
        {"Bag ProperName", "bag propername"},
        {" Integer ", "integer"},
        {"\tInteger\x01", "integer"},
        {"seq closed choice of text", "seq text"},
        {"Seq Open Choice of Integer", "seq integer"},
        {"Mixed Choice Of Integer", "mixed integer"},
        {"Choice of choice of Text", "text"},
        {"OECF/SFR", "oecf/sfr"},
        {"\xC3\x84" "BC", "\xC3\xA4" "bc"},                // Ä -> ä
        {"\xC4\xB0nteger", "i\xCC\x87nteger"},             // İ -> i + combining dot
        {"Text\xC2\xA0", "text\xC2\xA0"},                  // no-break space is not trimmed
    };
    // The name is streamed on failure so a broken row can be told apart from the others.
    for (const auto& [name, key] : cases) EXPECT_EQ(xmp_type_key(name), key) << name;
}

TEST(ValueTypes, TrimXmpBlanksDropsControlsAndSpaces) {
    // The explicit length 7 keeps the leading NUL, which a plain literal would end at. Controls
    // and spaces go at both ends, while the inner space stays.
    EXPECT_EQ(trim_xmp_blanks(std::string_view("\0 a b \x1F", 7)), "a b");
    // DEL (0x7F) is not treated as a blank, so it is kept at the start.
    EXPECT_EQ(trim_xmp_blanks("\x7F" "a"), "\x7F" "a");
    EXPECT_EQ(trim_xmp_blanks("   "), "");
}

TEST(ValueTypes, SignedDecimal) {
    struct Case {
        std::string value;
        bool integer;
        bool real;
    };
    // With false only integers pass; with true one decimal point is allowed as well. A single
    // leading sign is optional. Digits before the point may be missing (".5"), but at least one
    // must follow it ("3." fails). Exponents, commas, inner or outer blanks and non-ASCII digits
    // are all rejected.
    const Case cases[] = {
        {"42", true, true},     {"-7", true, true},    {"+0", true, true},    {"4.0", false, true},
        {"", false, false},     {"-", false, false},   {"1e3", false, false}, {"0.5", false, true},
        {".5", false, true},    {"-.5", false, true},  {"+3.25", false, true}, {"3.", false, false},
        {".", false, false},    {"1.2.3", false, false}, {"1,5", false, false}, {" 1", false, false},
        {"--1", false, false},  {"\xD9\xA1", false, false},  // Arabic-Indic one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(signed_decimal(c.value, false), c.integer) << c.value;
        EXPECT_EQ(signed_decimal(c.value, true), c.real) << c.value;
    }
}

TEST(ValueTypes, SimpleTypes) {
    struct Case {
        std::string type;
        std::string value;
        bool matches;
    };
    // Text-like types such as URI, Locale and even Rational accept any text. Boolean accepts only
    // the exact words True and False. Date accepts a bare year. XPath rejects empty text and an
    // unclosed bracket. MIMEType needs one slash with text on both sides and no parameters or
    // commas. GPSCoordinate accepts "48,51.50N" and "12,30,45E" but rejects one fraction digit,
    // "148" degrees, a lowercase direction or dots in place of commas. "Widget" is unknown without
    // declarations, and "font" is a structure, so plain text fails both.
    const Case cases[] = {
        {"Text", "anything at all", true},
        {"URI", "", true},
        {"URL", "x", true},
        {"Locale", "x", true},
        {"AgentName", "x", true},
        {"ProperName", "x", true},
        {"RenditionClass", "x", true},
        {"Rational", "not a ratio", true},
        {"Boolean", "True", true},
        {"Boolean", "False", true},
        {"Boolean", "true", false},
        {"Boolean", "1", false},
        {"Boolean", "", false},
        {"Integer", "42", true},
        {"Integer", "4.0", false},
        {"Real", "3", true},
        {"Real", "3.", false},
        {"Date", "2024-01-01T10:00:00Z", true},
        {"Date", "2024", true},
        {"Date", "yesterday", false},
        {"XPath", "/a/b[1]", true},
        {"XPath", "/a/[", false},
        {"XPath", "", false},
        {"MIMEType", "application/pdf", true},
        {"MIMEType", "image/svg+xml", true},
        {"MIMEType", "a_b.c-d/e", true},
        {"MIMEType", "text/", false},
        {"MIMEType", "/plain", false},
        {"MIMEType", "text/plain/x", false},
        {"MIMEType", "text/plain; charset=utf-8", false},
        {"MIMEType", "text/a,b", false},
        {"MIMEType", "text", false},
        {"GPSCoordinate", "48,51.50N", true},
        {"GPSCoordinate", "12,30,45E", true},
        {"GPSCoordinate", "00,00.00S", true},
        {"GPSCoordinate", "48,51.5N", false},
        {"GPSCoordinate", "148,51.50E", false},
        {"GPSCoordinate", "48,51.50n", false},
        {"GPSCoordinate", "48.51.50W", false},
        {"Closed Choice of Integer", "5", true},
        {"Widget", "x", false},
        {"font", "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(simple_matches(c.value, c.type), c.matches) << c.type << " " << c.value;

    // A simple key never matches a value that is not simple.
    EXPECT_FALSE(element_matches("<ex:p><rdf:Bag/></ex:p>", "Text"));
    EXPECT_FALSE(element_matches("<ex:p rdf:parseType='Resource'/>", "Text"));
    // An empty element counts as empty text: Text accepts it, but Integer does not, because "" is
    // not a signed decimal.
    EXPECT_TRUE(element_matches("<ex:p/>", "Text"));
    EXPECT_FALSE(element_matches("<ex:p/>", "Integer"));
}

TEST(ValueTypes, Arrays) {
    const std::string alt_lang = "<ex:p><rdf:Alt><rdf:li xml:lang='en'>a</rdf:li><rdf:li>b</rdf:li></rdf:Alt></ex:p>";
    struct Case {
        std::string body;
        std::string type;
        bool matches;
    };
    // Lang Alt needs an rdf:Alt, either empty or with at least one item carrying xml:lang. An
    // empty array fits any item type, as "bag job" shows. The container kind must agree, and every
    // item is checked ("x" fails Seq Integer). "Bag" alone means "bag text", and "any" accepts
    // every value.
    const Case cases[] = {
        {"<ex:p><rdf:Alt/></ex:p>", "Lang Alt", true},
        {"<ex:p><rdf:Alt><rdf:li>a</rdf:li></rdf:Alt></ex:p>", "Lang Alt", false},
        {alt_lang, "Lang Alt", true},
        {alt_lang, "Alt Text", true},
        {"<ex:p><rdf:Seq><rdf:li xml:lang='en'>a</rdf:li></rdf:Seq></ex:p>", "Lang Alt", false},
        {"<ex:p><rdf:Bag/></ex:p>", "bag job", true},
        {"<ex:p><rdf:Seq/></ex:p>", "Bag Text", false},
        {"<ex:p>5</ex:p>", "Seq Integer", false},
        {"<ex:p><rdf:Seq><rdf:li>1</rdf:li><rdf:li>-2</rdf:li></rdf:Seq></ex:p>", "Seq Integer", true},
        {"<ex:p><rdf:Seq><rdf:li>1</rdf:li><rdf:li>x</rdf:li></rdf:Seq></ex:p>", "Seq Integer", false},
        // Under an array of "lang alt" the items themselves are not matched:
        // one item with xml:lang is enough, whatever the items hold.
        {"<ex:p><rdf:Seq><rdf:li xml:lang='de'>a</rdf:li><rdf:li>b</rdf:li></rdf:Seq></ex:p>", "Seq Lang Alt",
         true},
        {"<ex:p><rdf:Seq><rdf:li><rdf:Alt><rdf:li xml:lang='de'>a</rdf:li></rdf:Alt></rdf:li></rdf:Seq></ex:p>",
         "Seq Lang Alt", false},
        {"<ex:p><rdf:Bag><rdf:li><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></rdf:li></rdf:Bag></ex:p>", "bag seq text",
         true},
        {"<ex:p><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></ex:p>", "Bag", true},
        {"<ex:p><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></ex:p>", "Any", true},
        {"<ex:p>x</ex:p>", "any", true},
    };
    for (const Case& c : cases) EXPECT_EQ(element_matches(c.body, c.type), c.matches) << c.type << " " << c.body;
}

// One field of each built-in structure with a value of the right type.
struct StructureCase {
    std::string key;
    // Namespace that the structure's fields must use; fields from any other namespace make the
    // value fail.
    std::string_view namespace_uri;
    std::string good_field;  // local name and value
    std::string good_value;
    std::string bad_value;   // empty: every value fits the field's type
};

// Builds a parseType='Resource' property whose fields are bound to prefix f in uri. An empty field
// list gives an empty structure, which every built-in structure must accept.
std::string structure(std::string_view uri, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body = "<ex:p rdf:parseType='Resource' xmlns:f='" + std::string(uri) + "'>";
    for (const auto& [name, value] : fields) body += "<f:" + name + ">" + value + "</f:" + name + ">";
    return body + "</ex:p>";
}

TEST(ValueTypes, BuiltInStructures) {
    const StructureCase cases[] = {
        {"job", ns::kStJob, "id", "1", ""},
        {"font", ns::kStFnt, "composite", "True", "yes"},
        {"time", ns::kXmpDM, "value", "12", "1.5"},
        {"flash", ns::kExif, "Fired", "False", "no"},
        {"media", ns::kXmpDM, "managed", "True", "1"},
        {"marker", ns::kXmpDM, "startTime", "<rdf:Bag/>", ""},
        {"version", ns::kStVer, "event",
         "<rdf:Description xmlns:e='http://ns.adobe.com/xap/1.0/sType/ResourceEvent#'><e:action>saved</e:action>"
         "</rdf:Description>",
         "x"},
        {"oecf/sfr", ns::kExif, "Columns", "3", "three"},
        {"colorant", ns::kXapG, "cyan", "0.5", "half"},
        {"timecode", ns::kXmpDM, "timeFormat", "25Timecode", ""},
        {"thumbnail", ns::kXapGImg, "width", "64", "6.4"},
        {"cfapattern", ns::kExif, "Values", "<rdf:Seq><rdf:li>1</rdf:li></rdf:Seq>", "1"},
        {"dimensions", ns::kStDim, "w", "8.5", "wide"},
        {"resourceref", ns::kStRef, "instanceID", "uuid:1", ""},
        {"projectlink", ns::kXmpDM, "type", "movie", ""},
        {"resourceevent", ns::kStEvt, "action", "saved", ""},
        {"devicesettings", ns::kExif, "Settings", "<rdf:Seq><rdf:li>a</rdf:li></rdf:Seq>", "a"},
        {"resamplestretch", ns::kXmpDM, "quality", "High", ""},
        {"timescalestretch", ns::kXmpDM, "frameSize", "1.0", "big"},
        {"beatsplicestretch", ns::kXmpDM, "riseInDecibel", "-3", "loud"},
    };
    // For each structure, one right-typed field and no fields at all both pass. An extra unknown
    // field, the right field in the example namespace, plain text and, where given, a wrongly
    // typed value all fail.
    for (const StructureCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(element_matches(structure(c.namespace_uri, {{c.good_field, c.good_value}}), c.key));
        EXPECT_TRUE(element_matches(structure(c.namespace_uri, {}), c.key));
        EXPECT_FALSE(element_matches(structure(c.namespace_uri, {{c.good_field, c.good_value}, {"extra", "1"}}),
                                     c.key));
        EXPECT_FALSE(element_matches(structure(testing::kExampleNs, {{c.good_field, c.good_value}}), c.key));
        EXPECT_FALSE(element_matches("<ex:p>x</ex:p>", c.key));
        // Rows with an empty bad_value are skipped here, since their field type fits every value
        // (e.g. startTime accepts a Bag).
        if (!c.bad_value.empty()) {
            EXPECT_FALSE(element_matches(structure(c.namespace_uri, {{c.good_field, c.bad_value}}), c.key));
        }
        auto p = parse_description(structure(c.namespace_uri, {{c.good_field, c.good_value}}));
        const xml::NodeId d = top_level_descriptions(p->doc, p->rdf).at(0);
        // Calls the structure check directly with the key already in normalized form and no
        // declarations; it must agree with the full match.
        EXPECT_TRUE(structured_xmp_value_matches(
            XmpProperty::of_element(p->doc, xml::element_children(p->doc, d).at(0)), c.key, nullptr));
    }
    // A structure written as a single rdf:Description.
    EXPECT_TRUE(element_matches(
        "<ex:p><rdf:Description xmlns:j='" + std::string(ns::kStJob) + "' j:name='n'><j:url>u</j:url>"
        "</rdf:Description></ex:p>",
        "Job"));
    // An unqualified attribute is a field without namespace.
    EXPECT_FALSE(element_matches("<ex:p><rdf:Description name='n'/></ex:p>", "job"));
    // A Bag of structures.
    EXPECT_TRUE(element_matches("<ex:p><rdf:Bag><rdf:li rdf:parseType='Resource' xmlns:j='" + std::string(ns::kStJob) +
                                    "'><j:id>1</j:id></rdf:li></rdf:Bag></ex:p>",
                                "bag job"));
}

TEST(ValueTypes, DeclaredTypes) {
    const std::string ex(testing::kExampleNs);
    DeclaredTypes declared;
    // Widget's fields are a (Integer), b (Text) and w (Widget itself), all in the example
    // namespace. The fields are optional, as the row with only a shows. Tag is a simple type: any
    // simple value passes, but an array fails.
    declared["widget"] = {ExtensionTypeDefinition::Structure{ex, {{"a", "Integer"}, {"b", "Text"}, {"w", "Widget"}}}};
    declared["tag"] = {ExtensionTypeDefinition::Simple{}};

    struct Case {
        std::string body;
        std::string type;
        bool matches;
    };
    const Case cases[] = {
        {"<ex:p rdf:parseType='Resource'><ex:a>1</ex:a><ex:b>x</ex:b></ex:p>", "Widget", true},
        {"<ex:p rdf:parseType='Resource'><ex:a>x</ex:a></ex:p>", "Widget", false},
        {"<ex:p rdf:parseType='Resource'><ex:c>1</ex:c></ex:p>", "Widget", false},
        {"<ex:p rdf:parseType='Resource'><dc:a>1</dc:a></ex:p>", "Widget", false},
        {"<ex:p>1</ex:p>", "Widget", false},
        // Declared types nest.
        {"<ex:p rdf:parseType='Resource'><ex:w rdf:parseType='Resource'><ex:a>2</ex:a></ex:w></ex:p>", "Widget",
         true},
        {"<ex:p rdf:parseType='Resource'><ex:w rdf:parseType='Resource'><ex:a>z</ex:a></ex:w></ex:p>", "Widget",
         false},
        {"<ex:p><rdf:Seq><rdf:li rdf:parseType='Resource'><ex:a>1</ex:a></rdf:li></rdf:Seq></ex:p>", "Seq Widget",
         true},
        {"<ex:p>anything</ex:p>", "Tag", true},
        {"<ex:p><rdf:Bag/></ex:p>", "Tag", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(element_matches(c.body, c.type, &declared), c.matches) << c.type << " " << c.body;

    // A declared type shadows the built-in type of the same key.
    DeclaredTypes shadowing;
    // Redeclaring "text" as a structure makes plain text fail, and redeclaring "job" as simple
    // makes plain text pass for Job.
    shadowing["text"] = {ExtensionTypeDefinition::Structure{ex, {{"t", "Integer"}}}};
    shadowing["job"] = {ExtensionTypeDefinition::Simple{}};
    EXPECT_FALSE(element_matches("<ex:p>plain</ex:p>", "Text", &shadowing));
    EXPECT_TRUE(element_matches("<ex:p rdf:parseType='Resource'><ex:t>1</ex:t></ex:p>", "Text", &shadowing));
    EXPECT_TRUE(element_matches("<ex:p>plain</ex:p>", "Job", &shadowing));
    // Without the map, Widget is unknown, so even a well-formed structure fails.
    EXPECT_FALSE(element_matches("<ex:p rdf:parseType='Resource'><ex:a>1</ex:a></ex:p>", "Widget", nullptr));
}

TEST(ValueTypes, KnownTypes) {
    // Array words are peeled from the front until a tail's key is in the set ("Bag MyType" reaches
    // "mytype"). Only the given set counts: "font" is a built-in structure, yet "Seq Font" is
    // unknown. "bagtext" is one word with no array prefix.
    const KnownTypes known = {"text", "lang alt", "mytype"};
    EXPECT_TRUE(xmp_type_is_known("Text", known));
    EXPECT_TRUE(xmp_type_is_known("Closed Choice of Text", known));
    EXPECT_TRUE(xmp_type_is_known("Seq Lang Alt", known));
    EXPECT_TRUE(xmp_type_is_known("bag seq text", known));
    EXPECT_TRUE(xmp_type_is_known("Bag", known));  // "bag text"
    EXPECT_TRUE(xmp_type_is_known("Bag MyType", known));
    EXPECT_FALSE(xmp_type_is_known("Seq Font", known));
    EXPECT_FALSE(xmp_type_is_known("bagtext", known));
    EXPECT_FALSE(xmp_type_is_known("Text", {}));

    // Long array names are tested tail by tail without re-reading each tail.
    std::string words;
    for (int i = 0; i < 100000; ++i) words += "seq ";
    KnownTypes hostile = {"text"};
    // The entry is 50000 "seq " words followed by "y". The tested name has 100000 words, so the
    // peeling must reach the tail halfway through a 400000-character name to find it.
    hostile.insert(words.substr(0, 200000) + "y");
    EXPECT_FALSE(xmp_type_is_known(words + "x", hostile));
    EXPECT_TRUE(xmp_type_is_known(words + "y", hostile));
    EXPECT_TRUE(xmp_type_is_known(words + "Text", hostile));
}

TEST(ValueTypes, DeepValuesAreDecidedExactly) {
    // Far deeper than the native stack would allow a frame per level: the
    // answer is still the exact one, for a match and for a mismatch at the bottom.
    const auto nested = [](std::string_view innermost) {
        std::string body = "<ex:p>";
        for (int i = 0; i < 2000; ++i) body += "<rdf:Seq><rdf:li>";
        body += innermost;
        for (int i = 0; i < 2000; ++i) body += "</rdf:li></rdf:Seq>";
        return body + "</ex:p>";
    };
    std::string type;
    // The type has 2000 "seq" words to match the 2000 nested Seqs. One extra "seq" fails because
    // the innermost "1" is not an array.
    for (int i = 0; i < 2000; ++i) type += "seq ";
    type += "integer";
    EXPECT_TRUE(element_matches(nested("1"), type));
    EXPECT_FALSE(element_matches(nested("x"), type));
    EXPECT_FALSE(element_matches(nested("1"), "seq " + type));
    EXPECT_TRUE(element_matches(nested("x"), "any"));
}

}  // namespace
}  // namespace tessora::metadata
