/*
 * Tests ActualTextCoverage, which decides whether a marked-content id on a page belongs to a
 * structure element carrying its own /ActualText string. The element must have /Type /StructElem
 * and name the page directly in /Pg. It must reach the MCID through /K as an integer, as nested
 * arrays or as an inline marked-content reference dictionary. References inside /K and an indirect
 * /ActualText are not followed.
 */
#include "core/marked_content.h"

#include "support/doc_builder.h"
#include "support/object_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora {
namespace {

using test_support::add_text_object;

// Structure elements (objects 50 on) and whether they cover MCID 3 on page 7.
TEST(ActualTextCoverage, ElementsWithTheirOwnActualTextCoverTheirMarkedContent) {
    const struct {
        const char* name;
        std::vector<std::string> elements;
        bool covered;
    } cases[] = {
        {"no element", {}, false},
        {"owned by an element with /ActualText", {"<< /Type /StructElem /ActualText (x) /Pg 7 0 R /K 3 >>"}, true},
        {"/K as an array", {"<< /Type /StructElem /ActualText (x) /Pg 7 0 R /K [1 [3]] >>"}, true},
        {"/K as a marked-content dictionary",
         {"<< /Type /StructElem /ActualText (x) /Pg 7 0 R /K << /Type /MCR /MCID 3 >> >>"}, true},
        {"/K through a reference is not followed",
         {"<< /Type /StructElem /ActualText (x) /Pg 7 0 R /K 51 0 R >>", "<< /Type /MCR /MCID 3 >>"}, false},
        {"an indirect /ActualText does not count", {"<< /Type /StructElem /ActualText 51 0 R /Pg 7 0 R /K 3 >>", "(x)"},
         false},
        {"no /Type /StructElem", {"<< /ActualText (x) /Pg 7 0 R /K 3 >>"}, false},
        {"another page", {"<< /Type /StructElem /ActualText (x) /Pg 8 0 R /K 3 >>"}, false},
        {"another MCID", {"<< /Type /StructElem /ActualText (x) /Pg 7 0 R /K 4 >>"}, false},
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        uint32_t number = 50;
        // Elements are numbered from 50, so a second element is object 51, the target of the
        // reference cases.
        for (const auto& element : c.elements) add_text_object(doc, number++, element);
        test_support::finish_document(doc);
        ActualTextCoverage coverage(doc);
        // Page 7 is never built; only the id in /Pg is compared with it.
        EXPECT_EQ(coverage.covers(PdfObjectId{7, 0}, 3), c.covered) << c.name;
    }
}

}  // namespace
}  // namespace tessora
