// Whether a graphics-state dictionary or a form XObject introduces
// transparency; either puts the page among the transparent pages.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/object.h"

namespace tessora::content {

Result<bool, PdfError> extgstate_introduces_transparency(const Resolver& resolver, const pdf::Dictionary& extgstate);

// A /Group whose /S is /Transparency.
Result<bool, PdfError> transparency_group_present(const Resolver& resolver, const pdf::Dictionary& owner);

}  // namespace tessora::content
