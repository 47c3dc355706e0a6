// Output intents that share one destination profile.
#include "core/output_intents.h"

#include "support/doc_builder.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessora::core::output_intents {
namespace {

using test_support::add_object;
using test_support::integer;
using test_support::ref;

// A profile stream named by fifty intents must be read to one outcome that every intent then
// carries, whether that outcome is a header or an error.
TEST(SharedOutputProfile, ASharedProfileGivesEveryIntentTheSameReading) {
    // Every intent once decoded the profile again: a compressed profile near
    // the stream limit, named by a few thousand intents, cost minutes.
    std::string icc(20, '\0');
    // Only the header fields the reading needs are filled in; offset 12 holds the device class
    // that the readable case later expects back as "mntr", and the other bytes stay zero.
    icc.replace(12, 4, "mntr");
    icc.replace(16, 4, "RGB ");
    icc[8] = 2;
    struct Case {
        const char* name;
        std::string data;
        bool valid;
    };
    // The readable case pads the 20 header bytes with 1000 spaces before compressing them; the
    // broken case is bytes Flate cannot decode, which must yield an error on each intent rather
    // than a failed summary.
    const std::vector<Case> cases = {
        {"readable", test_support::flate_compress(icc + std::string(1000, ' ')), true},
        {"broken", "not flate data", false},
    };
    for (const Case& c : cases) {
        pdf::Document doc;
        add_object(doc, 5, doc.stream(doc.make_dictionary(std::vector<pdf::DictionaryEntry>{
                                          {"N", integer(3)}, {"Filter", doc.name("FlateDecode")}}),
                                      doc.store_bytes(c.data)));
        std::vector<pdf::Object> intents;
        for (int i = 0; i < 50; ++i)
            intents.push_back(doc.dictionary({{"S", doc.name("GTS_PDFA1")}, {"DestOutputProfile", ref(5)}}));
        const pdf::Dictionary* catalog = doc.make_dictionary(
            std::vector<pdf::DictionaryEntry>{{"Type", doc.name("Catalog")}, {"OutputIntents", doc.array(intents)}});
        doc.finish_table();

        auto summary = summarize_output_intents(doc, *catalog, SafetyLimits{});
        ASSERT_TRUE(summary) << c.name;
        ASSERT_EQ(summary->intents.size(), 50u) << c.name;
        const OutputIntentSummary& first = summary->intents.front();
        // A broken profile leaves the header empty and sets the error, and a readable one does the
        // opposite, while the summary as a whole succeeds in both cases.
        EXPECT_EQ(first.icc_header.has_value(), c.valid) << c.name;
        EXPECT_EQ(first.icc_error.has_value(), !c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(first.icc_header->device_class, "mntr");
        }
        for (const OutputIntentSummary& entry : summary->intents) EXPECT_EQ(entry, first) << c.name;
    }
}

}  // namespace
}  // namespace tessora::core::output_intents
