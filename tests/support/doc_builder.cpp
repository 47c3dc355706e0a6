/*
 * Helpers that store objects in a pdf::Document under a number and generation and close it with a
 * trailer; add_object hands back a reference so fixtures can link objects to each other.
 */
#include "support/doc_builder.h"

namespace tessora::test_support {

pdf::Object add_object(pdf::Document& doc, uint32_t number, pdf::Object object, uint16_t generation) {
    doc.set_object({number, generation}, object);
    return ref(number, generation);
}

void finish_document(pdf::Document& doc, std::optional<pdf::Object> root) {
    doc.finish_table();
    if (root) doc.set_trailer(doc.dictionary({{"Root", *root}}));
    else doc.set_trailer(doc.dictionary(std::span<const pdf::DictionaryEntry>()));
}

}  // namespace tessora::test_support
