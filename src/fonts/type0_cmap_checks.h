// The /Encoding rules of Type 0 fonts: a CMap must be embedded unless it is
// Identity or (outside PDF/A-1) one of the predefined CMaps, must agree with
// its dictionary's /WMode, keep its CIDs within 16 bits and build only on
// predefined bases; and the CIDSystemInfo of the CMap must suit the CIDFont's.
#pragma once

#include "base/result.h"
#include "core/error.h"
#include "core/resolver.h"
#include "fontfile/cmap.h"
#include "pdf/object.h"

#include <optional>
#include <string_view>

namespace tessora::fonts {

// /CIDSystemInfo of a CIDFont or CMap dictionary: none unless /Registry and
// /Ordering are strings (taken as stored); /Supplement only when an integer.
Result<std::optional<fontfile::CidSystemInfo>, PdfError> cid_system_info(const Resolver& resolver,
                                                               const pdf::Dictionary& dictionary);

// The base an embedded CMap's dictionary names in /UseCMap: a name, or the
// /CMapName of a CMap dictionary or stream.
Result<std::optional<std::string_view>, PdfError> resolved_cmap_reference_name(const Resolver& resolver,
                                                                               const pdf::Dictionary& cmap);

}  // namespace tessora::fonts
