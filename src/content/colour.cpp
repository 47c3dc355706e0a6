/*
 * Inspects the colour spaces that content selected and gathers the findings into one
 * ColourSummary. Each selection runs through two recursive walks: one notes the first place each
 * device family is used and checks DeviceN component counts and colourants, the other follows
 * nesting down to ICCBased profiles and checks their headers against their /N. After all
 * selections, document-wide DeviceN checks and a Separation consistency comparison run, and the
 * collected lists are sorted or ordered by key. One Inspector holds a depth counter shared by both
 * walks, a set so each profile is decoded once, and per-rule maps so each profile yields at most
 * one failure per rule.
 */
#include "content/colour.h"

#include "base/depth_guard.h"
#include "base/siphash.h"
#include "content/colour_selection.h"
#include "content/devicen.h"
#include "core/icc_header.h"
#include "pdf/reader.h"
#include "text/debug_notation.h"

#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessora::content::colour {

namespace {

// Chooses which of the summary's three first-location fields record_device_colour fills.
enum class DeviceFamily : uint8_t { Gray, Rgb, Cmyk };

// Major and minor are printed joined by a dot, so major 4 and minor 2 read as 4.2.
std::string header_text(const IccHeader& header) {
    return "ICCBased profile has class " + text::debug_notation::quoted(header.device_class) + ", colour space " +
           text::debug_notation::quoted(header.color_space) + ", and version " + std::to_string(header.major) + "." +
           std::to_string(header.minor);
}

// ICC colour space signatures are four bytes, padded with a space as in "RGB ". A missing /N or
// any other signature counts as a mismatch, so "XYZ " with /N 3 is still reported.
bool components_match(std::string_view colour_space, std::optional<int64_t> n) {
    if (!n) return false;
    if (colour_space == "GRAY") return *n == 1;
    if (colour_space == "RGB " || colour_space == "Lab ") return *n == 3;
    if (colour_space == "CMYK") return *n == 4;
    return false;
}

class Inspector {
public:
    Inspector(const Resolver& resolver, DecodedStreamCache& decoding) : resolver_(resolver), decoding_(decoding) {}

    Result<void, PdfError> inspect_device_colour_space_at_depth(const pdf::Object& colour_space,
                                                               const std::string& location) {
        // Depths count from 0 at the selection, so a limit L lets the root and L levels of
        // alternate or base run; one more level ends the whole inspection with the depth error.
        DepthGuard guard(depth_, limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
        if (guard.exceeded()) return unexpected(depth_error());
        TESSORA_TRY(resolved, resolver_.resolve(colour_space));
        // An entry that resolves to nothing is no colour space and adds no finding.
        if (!resolved) return {};
        if (resolved->is_name()) {
            const std::string_view name = resolved->bytes();
            if (name == "G" || name == "DeviceGray") record_device_colour(DeviceFamily::Gray, location);
            if (name == "RGB" || name == "DeviceRGB") record_device_colour(DeviceFamily::Rgb, location);
            if (name == "CMYK" || name == "DeviceCMYK") record_device_colour(DeviceFamily::Cmyk, location);
            return {};
        }
        // Anything but a non-empty array headed by a name is a family this walk does not look
        // into.
        if (!resolved->is_array() || resolved->array->empty() || !(*resolved->array)[0].is_name()) return {};
        const pdf::Array& array = *resolved->array;
        const std::string_view family = array[0].bytes();
        const std::string nested = location + "/alternate or base";
        // Separation's alternate sits at index 2 and Indexed's base at index 1; both are walked
        // with the same location suffix.
        if (family == "Separation" && array.size() >= 3) return inspect_device_colour_space_at_depth(array[2], nested);
        if (family == "Indexed" && array.size() >= 2) return inspect_device_colour_space_at_depth(array[1], nested);
        if (family != "DeviceN") return {};
        TESSORA_TRY(count, devicen_component_count(resolver_, array.items));
        // Both lists take the same message: 40 components lands in both, 9 only in the over-8
        // list.
        if (count > 8) {
            const std::string message =
                location + " uses a DeviceN colour space with " + std::to_string(count) + " components";
            devicen_.over_8.push_back(RuleFailure{std::nullopt, message});
            if (count > 32) devicen_.over_32.push_back(RuleFailure{std::nullopt, message});
        }
        TESSORA_TRY(present, devicen_colourants_present(resolver_, array.items));
        if (!present)
            devicen_.colourants.push_back(
                RuleFailure{std::nullopt, location + " uses a spot colour without a matching DeviceN /Colorants entry"});
        // DeviceN's own alternate is walked after its checks, so device families behind it are
        // recorded too.
        if (array.size() >= 3) return inspect_device_colour_space_at_depth(array[2], nested);
        return {};
    }

    Result<void, PdfError> inspect_icc_colour_space_at_depth(const pdf::Object& colour_space,
                                                            const std::string& location) {
        DepthGuard guard(depth_, limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
        if (guard.exceeded()) return unexpected(depth_error());
        TESSORA_TRY(resolved, resolver_.resolve(colour_space));
        if (!resolved || !resolved->is_array() || resolved->array->empty() || !(*resolved->array)[0].is_name())
            return {};
        const pdf::Array& array = *resolved->array;
        const std::string_view family = array[0].bytes();
        // Unlike the device walk, a name ends this walk; only an ICCBased array, bare or reached
        // through Indexed, DeviceN or Separation, reaches inspect_profile.
        if (family == "Indexed" && array.size() >= 2)
            return inspect_icc_colour_space_at_depth(array[1], location + "/Indexed base");
        if ((family == "DeviceN" || family == "Separation") && array.size() >= 3)
            return inspect_icc_colour_space_at_depth(array[2], location + "/alternate");
        if (family == "ICCBased" && array.size() >= 2) return inspect_profile(array[1], location);
        return {};
    }

    void record_failure(const ResourceKey& key, std::string message) {
        record(icc_pdfa1_, key, std::move(message));
    }
    void record_failure_pdfa2(const ResourceKey& key, std::string message) {
        record(icc_pdfa2_, key, std::move(message));
    }
    void record_component_failure(const ResourceKey& key, std::string message) {
        record(icc_components_, key, std::move(message));
    }

    // Only the first location per family is kept; later uses leave it as it is.
    void record_device_colour(DeviceFamily family, const std::string& location) {
        std::optional<std::string>& first = family == DeviceFamily::Gray  ? summary_.device_gray_location
                                            : family == DeviceFamily::Rgb ? summary_.device_rgb_location
                                                                          : summary_.device_cmyk_location;
        if (!first) first = location;
    }

    Result<ColourSummary, PdfError> run(const content::ContentExecutionSummary& content) {
        // Set before any selection is walked, so record_device_colour then leaves this location in
        // place for gray.
        if (content.uses_default_colour) summary_.device_gray_location = "content default DeviceGray";
        // A space selected again at the same place finds nothing new.
        std::unordered_set<std::string, InputHash> walked;
        for (const content::SelectedColourSpace& selection : content.selected_colour_spaces) {
            std::string identity = content::space_identity(selection.colour_space);
            // Identity and location are joined with a NUL; a space whose identity is empty is
            // walked at every selection.
            if (!identity.empty() && !walked.insert(identity + '\0' + selection.location).second) continue;
            TESSORA_TRY_VOID(inspect_device_colour_space_at_depth(selection.colour_space, selection.location));
            TESSORA_TRY_VOID(inspect_icc_colour_space_at_depth(selection.colour_space, selection.location));
        }
        // Runs after every selection so its findings join those the walks put in devicen_ before
        // the lists are moved out.
        TESSORA_TRY_VOID(inspect_devicen_document(resolver_, devicen_));
        TESSORA_TRY_VOID(compare_separations(content.selected_colour_spaces));

        summary_.devicen_over_8 = std::move(devicen_.over_8);
        summary_.devicen_over_32 = std::move(devicen_.over_32);
        summary_.devicen_colourants = std::move(devicen_.colourants);
        // The same failure can come from several selections, hence the sort and dedup.
        sort_and_dedup_rule_failures(summary_.devicen_over_8);
        sort_and_dedup_rule_failures(summary_.devicen_over_32);
        sort_and_dedup_rule_failures(summary_.devicen_colourants);
        // A map yields its failures in ResourceKey order, one per profile.
        summary_.icc_pdfa1 = values(std::move(icc_pdfa1_));
        summary_.icc_pdfa2 = values(std::move(icc_pdfa2_));
        summary_.icc_components = values(std::move(icc_components_));
        return std::move(summary_);
    }

private:
    using ProfileMap = std::map<ResourceKey, RuleFailure>;

    // try_emplace keeps the first message for a key, so a profile that fails one rule twice is
    // reported with its first text.
    static void record(ProfileMap& map, const ResourceKey& key, std::string message) {
        // A profile keyed by its object carries that object in the failure; one keyed by location
        // carries none.
        const std::optional<PdfObjectId> object = key.is_object() ? std::optional(key.object_id()) : std::nullopt;
        map.try_emplace(key, RuleFailure{object, std::move(message)});
    }
    static std::vector<RuleFailure> values(ProfileMap map) {
        std::vector<RuleFailure> list;
        list.reserve(map.size());
        for (auto& [key, failure] : map) list.push_back(std::move(failure));
        return list;
    }

    // A space walked again meets every Separation in it in the same order,
    // each compared with the same first one of its name (the one that fixed
    // an entry now agrees with itself), so it finds again exactly what its
    // first walk found: those findings are repeated instead of walking.
    Result<void, PdfError> compare_separations(std::span<const content::SelectedColourSpace> selections) {
        std::vector<RuleFailure>& failures = summary_.separation_consistency;
        SeparationComparison separations(resolver_, decoding_);
        std::unordered_map<std::string, std::pair<size_t, size_t>, InputHash> found_by_space;  // first finding, count
        for (const content::SelectedColourSpace& selection : selections) {
            std::string identity = content::space_identity(selection.colour_space);
            // A repeat copies its earlier findings: with first 3 and count 2, failures[3] and
            // failures[4] are appended again. reserve grows the vector once before the copy.
            if (auto known = found_by_space.find(identity); !identity.empty() && known != found_by_space.end()) {
                const auto [first, count] = known->second;
                failures.reserve(failures.size() + count);
                for (size_t i = first; i < first + count; ++i) failures.push_back(failures[i]);
                continue;
            }
            const size_t first = failures.size();
            TESSORA_TRY_VOID(separations.collect_separations(selection.colour_space, failures));
            // A count of 0 is remembered as well, so a space that found nothing is not compared
            // again.
            if (!identity.empty()) found_by_space.emplace(std::move(identity), std::pair{first, failures.size() - first});
        }
        return {};
    }

    Result<void, PdfError> inspect_profile(const pdf::Object& profile, const std::string& location) {
        // A referenced profile is keyed by its object; a direct one by its location, so the same
        // direct profile at two locations is inspected twice.
        const ResourceKey key =
            profile.is_reference() ? ResourceKey::object(profile.reference) : ResourceKey::text(location);
        // A key already inspected adds nothing; its findings are already in the maps.
        if (!inspected_.insert(key).second) return {};
        TESSORA_TRY(resolved, resolver_.resolve(profile));
        if (!resolved || !resolved->is_stream()) return {};
        const pdf::Stream& stream = *resolved->stream;
        TESSORA_TRY(decoded, decoding_.decode_other(resolver_.document(), stream, limits().max_decoded_stream_size, limits()));
        if (!decoded) {
            // A decode over the size limit ends the whole inspection; any other decode failure is
            // a finding under the PDF/A-1 and component rules.
            if (decoded.error().limit_exceeded())
                return unexpected(PdfError::icc_too_large("ICCBased profile: " + decoded.error().message));
            record_failure(key, "could not decode ICCBased profile stream: " + decoded.error().message);
            record_component_failure(key, "could not decode the ICCBased profile colour space");
            return {};
        }
        const std::optional<IccHeader> header = IccHeader::parse(decoded->view());
        if (!header) {
            record_failure(key, "ICCBased profile is shorter than the 20-byte header prefix required by this check");
            record_component_failure(key, "ICCBased profile is too short to determine its data colour space");
            return {};
        }
        // The two conformance checks are independent; one header can fail both with the same text.
        if (!header->conforms_to_pdfa_1_input_profile()) record_failure(key, header_text(*header));
        if (!header->conforms_to_pdfa_2_input_profile()) record_failure_pdfa2(key, header_text(*header));
        std::optional<int64_t> components;
        // Without a dictionary, components stays empty and components_match reports a mismatch.
        if (stream.dictionary) {
            TESSORA_TRY(n, resolver_.integer(*stream.dictionary, "N"));
            components = n;
        }
        if (!components_match(header->color_space, components))
            record_component_failure(key, "ICCBased profile has /N " + text::debug_notation::optional_integer(components) +
                                              " and data colour space " + text::debug_notation::quoted(header->color_space));
        return {};
    }

    const SafetyLimits& limits() const { return resolver_.limits(); }
    PdfError depth_error() const { return resolver_.depth_error(); }

    Resolver resolver_;
    DecodedStreamCache& decoding_;
    ColourSummary summary_;
    DeviceNFindings devicen_;
    std::set<ResourceKey> inspected_;
    ProfileMap icc_pdfa1_;
    ProfileMap icc_pdfa2_;
    ProfileMap icc_components_;
    // Shared by both walks; each walk starts with it at 0, as its guards undo every level on
    // return.
    size_t depth_ = 0;
};

}  // namespace

// A fresh Inspector per call, so no findings or inspected keys carry over between calls.
Result<ColourSummary, PdfError> inspect(const InspectionContext& context,
                                          const content::ContentExecutionSummary& content) {
    Inspector inspector(context.resolver(), context.decoded_streams);
    return inspector.run(content);
}

}  // namespace tessora::content::colour
