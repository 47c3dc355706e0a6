// The fonts of one inspection: every font that content used, recorded once
// under its resource key as a model, with the checks of its first sight run
// as it is recorded.
#pragma once

#include "base/current_path.h"
#include "base/result.h"
#include "content/summary.h"
#include "core/error.h"
#include "core/ids.h"
#include "fonts/font_inspection.h"
#include "fonts/font_model.h"
#include "fonts/font_resources.h"
#include "pdf/object.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace tessora::fonts {

struct FontRecorder {
    FontRecorder(FontResources& resources, FontSummary& findings) : resources(resources), findings(findings) {}

    FontResources& resources;
    FontSummary& findings;
    // Every pass walks the fonts in key order: indirect fonts by object id,
    // then direct ones by text key.
    std::map<ResourceKey, FontModel> fonts;
    CurrentPath<ResourceKey, ResourceKey::Hash> type0_in_progress;
    // Fonts left unrecorded for a missing or unknown /Subtype, reported once.
    std::set<ResourceKey> unknown_subtype_fonts;
    // The font of each entry of `findings.cid_to_gid_map_pdfa1`, in step with it.
    std::vector<ResourceKey> cid_to_gid_map_pdfa1_fonts;
    size_t type0_depth = 0;  // nesting of Type 0 fonts being recorded

    // Records a use of a font with what content showed with it (none for a
    // descendant). The first sight of a key resolves the font, keeps only the
    // kinds the checks handle, runs the checks that read the font dictionary
    // alone and, for a Type 0 font, records its descendant; later sights only
    // add what was shown. `shown` must outlive the recorder.
    Result<void, PdfError> record_font(const FontSight& font, int64_t render_mode, const content::FontUse* shown);

    // Drops the PDF/A-1 /CIDToGIDMap findings of fonts that no use showed
    // visibly; run once every use is recorded.
    void keep_visible_cid_to_gid_map_pdfa1();

private:
    void mark_visible(const ResourceKey& key);
    Result<void, PdfError> record_descendant(const pdf::Dictionary& type0_font, const FontSight& parent,
                                             int64_t render_mode);
};

}  // namespace tessora::fonts
