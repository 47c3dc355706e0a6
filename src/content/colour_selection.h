// Colour spaces as content selects them: a name looked up in the resources,
// a device space replaced by its Default resource, the base and alternate
// spaces of Indexed, Separation and DeviceN resolved in turn. Each selection
// becomes one SelectedColourSpace record.
#pragma once

#include "base/result.h"
#include "content/recorder.h"
#include "content/resources.h"
#include "content/summary.h"
#include "core/error.h"
#include "core/resolver.h"
#include "pdf/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessora::content {

// What selecting a colour space needs of the running content.
struct ColourContext {
    const Resolver& resolver;
    // Holds the spaces a selection builds (a device space with its Default
    // applied, a name taken from content bytes) for as long as the recorder
    // keeps them.
    OwnedObjects& storage;
    ContentRecorder& recorder;    // where each selection is recorded
    PageLookupLog* page_lookups;  // where lookups that reach the page resources are noted, if anywhere
};

// What a selection reports back to the interpreter.
struct ColourSelection {
    pdf::Object space;  // as resolved
    bool is_pattern = false;
    // The selection has an identity: the same space selected again at the
    // same location records nothing more.
    bool recorded_once = false;
};

// Where names are looked up while one selection is resolved. With
// `stream_lookup` the lookups are those of the executing stream (names found
// through the page count as inherited resources); without it they note
// nothing.
struct ColourSpaceScope {
    const pdf::Dictionary* resources = nullptr;
    const pdf::Dictionary* page_resources = nullptr;
    bool resources_inherited = false;
    ResourceLookup* stream_lookup = nullptr;
};

// The device families whose Default space is being resolved, one bit each:
// inside its own Default a device name stays that device name.
using DefaultsInProgress = uint8_t;

// Resolves and records one selection at `location`.
Result<ColourSelection, PdfError> select_colour_space(const ColourContext& context, const ColourSpaceScope& scope,
                                                     const pdf::Object& space, const SelectionPlace& where,
                                                     DefaultsInProgress in_progress = 0);

// The Default of a device family (`default_name`) in force where content
// runs: the space that replaces the device space wherever content uses it.
Result<std::optional<pdf::Object>, PdfError> default_colour_space_in_force(const ColourContext& context,
                                                                          const ColourSpaceScope& scope,
                                                                          std::string_view default_name);

// Records `selected`, the Default in force or the device space, as the
// selection a device colour operator of the family of `default_name` makes,
// at "{location}/{default_name}". True when the same call would record
// nothing more.
Result<bool, PdfError> record_device_operator_selection(const ColourContext& context, const ColourSpaceScope& scope,
                                                        std::string_view default_name, const pdf::Object& selected,
                                                        std::string_view location);

// The selection a device colour operator makes, which the Default of its
// family (`default_name`, the device space `device_name`) may replace,
// recorded at "{location}/{default_name}". True when the same call would
// record nothing more.
Result<bool, PdfError> select_default_colour_space(const ColourContext& context, const ColourSpaceScope& scope,
                                                  std::string_view default_name, std::string_view device_name,
                                                  std::string_view location);

// The /Group of a page or form, at `place`: a transparency group marks the
// page, and a group colour space is recorded whatever the group's type.
Result<void, PdfError> record_group_of(const ColourContext& context, const ContentPlace& place,
                                       const pdf::Dictionary& owner, const pdf::Dictionary* resources,
                                       const pdf::Dictionary* page_resources);

// Which colour space a selection names: its name, its reference, or the array
// it points at; repeated selections of one space share it. Empty when there is
// nothing to tell the value apart by.
std::string space_identity(const pdf::Object& space);
// The same appended to `out`; false, and nothing appended, when there is
// nothing to tell the value apart by.
bool append_space_identity(std::string& out, const pdf::Object& space);
// Whether space_identity has something to tell the value apart by.
bool has_space_identity(const pdf::Object& space);

// The identity of one selection at one place, written over `out`; false for
// a selection without identity, which is always recorded.
bool append_selection_identity(std::string& out, const pdf::Object& space, const SelectionPlace& where);

}  // namespace tessora::content
