// Small helpers for building pdf::Document fixtures in memory.
#pragma once

#include "pdf/document.h"
#include "pdf/object.h"

#include <cstdint>
#include <optional>

namespace tessora::test_support {

inline pdf::Object ref(uint32_t number, uint16_t generation = 0) {
    return pdf::Object::make_reference({number, generation});
}
inline pdf::Object integer(int64_t value) { return pdf::Object::make_integer(value); }
inline pdf::Object real(float value) { return pdf::Object::make_real(value); }
inline pdf::Object boolean(bool value) { return pdf::Object::make_bool(value); }

// Stores `object` as `number generation obj` and returns a reference to it.
pdf::Object add_object(pdf::Document& doc, uint32_t number, pdf::Object object, uint16_t generation = 0);

// Sorts the object table and sets the trailer: << /Root root >> when a root
// is given, an empty dictionary otherwise.
void finish_document(pdf::Document& doc, std::optional<pdf::Object> root = std::nullopt);

}  // namespace tessora::test_support
