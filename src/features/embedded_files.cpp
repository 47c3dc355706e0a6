/*
 * Checks embedded and associated files in two independent passes that both write into the caller's
 * DocumentFeatureSummary. inspect_embedded_files_name_tree walks the /EmbeddedFiles name tree
 * iteratively, with a depth-limited stack and a path of the references being visited. It sends
 * each /Names value to the shared file-specification check and checks the /F and /UF names of
 * direct specifications that hold /EF. inspect_associated_and_embedded_files first collects every
 * object id named by an /AF entry, then judges each table object holding /EF against those ids,
 * its names and its /AFRelationship. EmbeddedStreams then gives MIME and nested PDF/A verdicts on
 * its streams, remembered per stored stream value.
 */
#include "features/embedded_files.h"

#include "base/current_path.h"
#include "base/depth_stack.h"
#include "core/file_spec.h"
#include "core/object_key.h"
#include "core/object_resolution.h"
#include "pdf/reader.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessora::features::embedded_files {

using document_features::DocumentFeatureSummary;

namespace {

using core::object_resolution::contains_key;

// Passed to core::file_spec::inspect for every value of the name tree, direct or referenced.
constexpr std::string_view kNameTreeLabel = "file specification in the EmbeddedFiles name tree";
// Shared by both passes. Name-tree findings carry no object id; /EF-pass findings carry the table
// id.
constexpr std::string_view kEmptyNames = "embedded-file specification is missing or has an empty /F or /UF";

// Short-circuits: /UF is read only when /F is a non-empty string. A specification whose /F is
// empty is false without resolving /UF.
Result<bool, PdfError> has_non_empty_names(const InspectionContext& context, const pdf::Dictionary& specification) {
    const Resolver resolver = context.resolver();
    TESSORA_TRY(has_f, resolver.has_non_empty_string(specification, "F"));
    if (!has_f) return false;
    return resolver.has_non_empty_string(specification, "UF");
}

// The file specifications of one /Names array, taken as (key, value) pairs.
Result<void, PdfError> inspect_name_tree_values(const InspectionContext& context, const pdf::Array& names,
                                                DocumentFeatureSummary& summary) {
    // Starts at 1 and steps by 2, so only the value of each (key, value) pair is visited. For
    // example, a 5-element array visits indexes 1 and 3, and the trailing key without a value is
    // ignored.
    for (size_t i = 1; i < names.size(); i += 2) {
        const pdf::Object& value = names[i];
        // Only a directly stored dictionary gets the name check here. Having no object id, its
        // finding is recorded with std::nullopt.
        if (!value.is_reference()) {
            const pdf::Dictionary* specification = value.as_dictionary();
            if (specification && contains_key(*specification, "EF")) {
                TESSORA_TRY(named, has_non_empty_names(context, *specification));
                if (!named) summary.file_spec_f_and_uf_non_empty.push_back({std::nullopt, std::string(kEmptyNames)});
            }
        }
        // Every value, referenced or direct, goes through the shared specification check, and a
        // returned finding is moved into the list.
        TESSORA_TRY(finding, core::file_spec::inspect(context.resolver(), value, kNameTreeLabel));
        if (finding) summary.embedded_file_spec_ef_entries.push_back(std::move(*finding));
    }
    return {};
}

using NameTreePath = CurrentPath<PdfObjectId>;

// One node of the name-tree walk whose /Kids are still being visited.
struct NameTreeLevel {
    NameTreePath::Step on_path;  // holds the id when the node was entered through a reference
    const pdf::Array* kids = nullptr;
    // Index of the next kid to enter; the level is popped once it reaches the size of kids.
    size_t next_kid = 0;
};

// Depth-first walk without recursion. levels_ bounds the nesting at max_reference_depth, and path_
// holds the references of the nodes currently open. Either limit ends the walk with the resolver's
// depth error rather than looping.
class NameTreeWalk {
public:
    NameTreeWalk(const InspectionContext& context, DocumentFeatureSummary& summary)
        : context_(context),
          resolver_(context.resolver()),
          summary_(summary),
          levels_(context.limits.max_reference_depth, DepthRule::refuse_deeper_than_limit) {}

    // The root is entered at depth 0. Each turn either enters the next kid of the top level one
    // deeper, or pops a finished level, whose path step leaves with it. A node without /Kids is
    // pushed by enter and popped on the following turn.
    Result<void, PdfError> run(const pdf::Object& root) {
        TESSORA_TRY_VOID(enter(root, 0));
        while (!levels_.empty()) {
            NameTreeLevel& level = levels_.top();
            // kids stays null when the node did not resolve to a dictionary or had no /Kids array.
            if (level.kids && level.next_kid < level.kids->size()) {
                const pdf::Object& kid = (*level.kids)[level.next_kid++];
                TESSORA_TRY_VOID(enter(kid, levels_.top_depth() + 1));
                continue;
            }
            levels_.pop();
        }
        return {};
    }

private:
    Result<void, PdfError> enter(const pdf::Object& node, size_t depth) {
        // Pushed before the node is read, so that its step leaves the path with it.
        if (!levels_.push(NameTreeLevel{}, depth)) return unexpected(resolver_.depth_error());
        // Charged before resolution, so even a node that resolves to nothing or to a
        // non-dictionary costs one step.
        TESSORA_TRY_VOID(resolver_.charge());
        if (node.is_reference()) {
            // An empty answer, such as for a reference already open on the current path, ends the
            // walk with the depth error.
            auto on_path = path_.enter(node.reference);
            if (!on_path) return unexpected(resolver_.depth_error());
            // Moved into the level so that the reference stays on the path until this level is
            // popped.
            levels_.top().on_path = std::move(*on_path);
        }
        TESSORA_TRY(resolved, resolver_.resolve(node));
        const pdf::Dictionary* dictionary = resolved ? resolved->as_dictionary() : nullptr;
        // A non-dictionary node keeps its pushed level, with no kids, and is popped on the next
        // turn of run.
        if (!dictionary) return {};
        // find is checked first, so a missing key costs no resolution. A /Names or /Kids that does
        // not resolve to an array yields null and is skipped.
        if (dictionary->find("Names")) {
            TESSORA_TRY(names, resolver_.array(*dictionary, "Names"));
            if (names) TESSORA_TRY_VOID(inspect_name_tree_values(context_, *names, summary_));
        }
        if (dictionary->find("Kids")) {
            TESSORA_TRY(kids, resolver_.array(*dictionary, "Kids"));
            levels_.top().kids = kids;
        }
        return {};
    }

    const InspectionContext& context_;
    const Resolver resolver_;
    DocumentFeatureSummary& summary_;
    NameTreePath path_;
    DepthStack<NameTreeLevel> levels_;
};

// Every identifier that an /AF entry names: the entry's own reference and the
// references in the array it resolves to.
class Associations {
public:
    // Keeps a reference to the resolver, which must outlive this object. In this file it is the
    // local of inspect_associated_and_embedded_files.
    explicit Associations(const Resolver& resolver) : resolver_(resolver) {}

    // A referenced /AF entry counts itself, and each referenced element of the array it resolves
    // to counts too. Direct elements add nothing, and a non-array value adds only the entry's own
    // reference.
    Result<void, PdfError> collect(const pdf::Dictionary& holder) {
        const pdf::Object* af = holder.find("AF");
        if (!af) return {};
        if (af->is_reference()) ids_.insert(af->reference);
        TESSORA_TRY(resolved, resolver_.resolve(*af));
        if (resolved && resolved->is_array())
            for (const pdf::Object& element : *resolved->array)
                if (element.is_reference()) ids_.insert(element.reference);
        return {};
    }

    // The /AF of each annotation of one /Annots array. Pages may share the
    // array; it is read once, which changes nothing since the set absorbs repeats.
    Result<void, PdfError> collect_annotations(const pdf::Dictionary& page) {
        if (!page.find("Annots")) return {};
        TESSORA_TRY(annotations, resolver_.array(page, "Annots"));
        // An /Annots array already recorded returns at once; insert's second member is false for a
        // repeat.
        if (!annotations || !annotation_arrays_.insert(ObjectKey::record(*annotations)).second) return {};
        for (const pdf::Object& element : *annotations) {
            TESSORA_TRY(annotation, resolver_.resolve(element));
            if (annotation)
                if (const pdf::Dictionary* dictionary = annotation->as_dictionary())
                    TESSORA_TRY_VOID(collect(*dictionary));
        }
        return {};
    }

    bool contains(PdfObjectId id) const { return ids_.contains(id); }

private:
    const Resolver& resolver_;
    std::unordered_set<PdfObjectId> ids_;
    std::unordered_set<ObjectKey> annotation_arrays_;  // by the /Annots arrays resolved
};

// Collects from the catalog, each page that resolves, each page's annotations, and then every
// table object that may hold /AF. The table pass revisits the catalog and pages, and the set
// absorbs those repeats.
Result<Associations, PdfError> collect_associations(const InspectionContext& context, const Resolver& resolver,
                                                    const pdf::Dictionary& catalog) {
    Associations associations(resolver);
    TESSORA_TRY_VOID(associations.collect(catalog));
    for (const core::page_tree::PageEntry& entry : context.pages) {
        const pdf::Dictionary* page = entry.resolve(context.document);
        if (!page) continue;
        TESSORA_TRY_VOID(associations.collect(*page));
        TESSORA_TRY_VOID(associations.collect_annotations(*page));
    }
    for (const pdf::Document::TableEntry& entry : context.document.objects())
        if (const pdf::Dictionary* dictionary = entry.object.as_dictionary();
            dictionary && entry.may_hold(pdf::Document::KeyBits::key("AF")))
            TESSORA_TRY_VOID(associations.collect(*dictionary));
    return associations;
}

// The MIME and PDF/A findings of the embedded streams of one specification.
class EmbeddedStreams {
public:
    EmbeddedStreams(const InspectionContext& context, const Resolver& resolver, DocumentFeatureSummary& summary)
        : context_(context), resolver_(resolver), summary_(summary) {}

    // Takes /F, then /UF, of the /EF dictionary. An absent entry, or one resolving to nothing, is
    // skipped. A value that is not a stream counts as both a MIME failure and a PDF/A failure.
    Result<void, PdfError> inspect(const pdf::Dictionary& specification, PdfObjectId id) {
        TESSORA_TRY(embedded, resolver_.dictionary_like(specification, "EF"));
        if (!embedded) return {};
        for (std::string_view key : {std::string_view("F"), std::string_view("UF")}) {
            const pdf::Object* stored = embedded->find(key);
            if (!stored) continue;
            TESSORA_TRY(value, resolver_.resolve(*stored));
            if (!value) continue;
            const pdf::Stream* stream = value->is_stream() ? value->stream : nullptr;
            if (!stream || !has_mime_subtype(*stream))
                summary_.embedded_file_mime.push_back(
                    {id, "embedded-file stream /" + std::string(key) + " has no valid MIME /Subtype"});
            bool conforming = false;
            if (stream) {
                // The verdict is keyed by the stored /F or /UF value, so references to one stream
                // object from several places share a single validation.
                TESSORA_TRY(verdict, conforms(*ObjectKey::of(*stored), *stream));
                conforming = verdict;
            }
            if (!conforming)
                summary_.embedded_file_pdfa.push_back(
                    {id, "embedded-file stream /" + std::string(key) + " is not a valid PDF/A-1 or PDF/A-2 document"});
        }
        return {};
    }

private:
    static bool has_mime_subtype(const pdf::Stream& stream) {
        const pdf::Object* subtype = stream.dictionary->find("Subtype");
        // The /Subtype must be a name whose bytes pass is_mime_type. A string /Subtype fails even
        // if its text is a valid type.
        return subtype && subtype->is_name() && is_mime_type(subtype->bytes());
    }

    // Decoded and validated once per stream object: a file named by many
    // specifications, or by both /F and /UF, costs one nested validation.
    // A decoding failure means no data, but passing the total of streams
    // other than content and fonts ends the run as for every other stream.
    // Only a stream whose first decoded bytes open a PDF file is decoded
    // whole: nothing else can conform, whatever the rest decodes to.
    Result<bool, PdfError> conforms(ObjectKey key, const pdf::Stream& stream) {
        return memoised_value(verdicts_, key, [&]() -> Result<bool, PdfError> {
            constexpr std::string_view kPdfHeader = "%PDF-";
            constexpr size_t kHeadBytes = 1024;  // room for the filters after the first to give five bytes
            auto head = pdf::decode_stream_prefix(context_.document, stream, kHeadBytes);
            // Returns false early only when the prefix was decoded, holds at least five bytes and
            // does not begin with the header. A failed prefix decode, or a shorter one, falls
            // through to the full decode.
            if (head && head->size() >= kPdfHeader.size() && !head->view().starts_with(kPdfHeader)) return false;
            // An error from decode_other leaves through TESSORA_TRY and ends the inspection. An
            // empty result gives false.
            TESSORA_TRY(data, context_.decoded_streams.decode_other(context_.document, stream,
                                                                    context_.limits.max_decoded_stream_size,
                                                                    context_.limits));
            return data && is_conforming_embedded_pdf(context_, data->view());
        });
    }

    const InspectionContext& context_;
    const Resolver& resolver_;
    DocumentFeatureSummary& summary_;
    std::unordered_map<ObjectKey, bool> verdicts_;  // by the stored /F or /UF value
};

// Each check is independent, so one specification can add several findings. For example, one with
// only an empty /F, no /AFRelationship and no /AF reference gets four findings before any stream
// findings.
Result<void, PdfError> inspect_embedded_file_specification(const InspectionContext& context,
                                                           const pdf::Dictionary& specification, PdfObjectId id,
                                                           const Associations& associations,
                                                           EmbeddedStreams& streams,
                                                           DocumentFeatureSummary& summary) {
    // Tests presence only; emptiness is the separate check below.
    if (!contains_key(specification, "F") || !contains_key(specification, "UF"))
        summary.file_spec_f_and_uf.push_back({id, "embedded-file specification is missing /F or /UF"});
    TESSORA_TRY(named, has_non_empty_names(context, specification));
    if (!named) summary.file_spec_f_and_uf_non_empty.push_back({id, std::string(kEmptyNames)});
    // Reported whenever the resolver reads no name from /AFRelationship.
    TESSORA_TRY(relationship, context.resolver().name(specification, "AFRelationship"));
    if (!relationship)
        summary.file_spec_af_relationship.push_back({id, "associated-file specification is missing /AFRelationship"});
    // Matched by the table id of the specification against the ids gathered from /AF entries.
    if (!associations.contains(id))
        summary.file_spec_association.push_back(
            {id, "embedded-file specification is not referenced by an /AF association"});
    return streams.inspect(specification, id);
}

// ASCII ranges only: any byte above 0x7F, space, ';' or '=' is rejected.
bool is_mime_token_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

bool is_mime_token(std::string_view token) {
    if (token.empty()) return false;
    for (char c : token)
        if (!is_mime_token_byte(c)) return false;
    return true;
}

}  // namespace

Result<void, PdfError> inspect_embedded_files_name_tree(const InspectionContext& context,
                                                        const pdf::Object& embedded_files,
                                                        DocumentFeatureSummary& summary) {
    // A fresh walk per call, so its path and depth stack start empty.
    return NameTreeWalk(context, summary).run(embedded_files);
}

Result<void, PdfError> inspect_associated_and_embedded_files(const InspectionContext& context,
                                                             const pdf::Dictionary& catalog,
                                                             DocumentFeatureSummary& summary) {
    const Resolver resolver = context.resolver();
    // All associations are gathered before any specification is judged, so the order of table
    // objects cannot change the verdicts.
    TESSORA_TRY(associations, collect_associations(context, resolver, catalog));
    EmbeddedStreams streams(context, resolver, summary);
    for (const pdf::Document::TableEntry& entry : context.document.objects()) {
        const pdf::Dictionary* specification = entry.object.as_dictionary();
        // may_hold filters cheaply, and contains_key confirms that /EF is really there.
        if (!specification || !entry.may_hold(pdf::Document::KeyBits::key("EF")) ||
            !contains_key(*specification, "EF"))
            continue;
        TESSORA_TRY_VOID(
            inspect_embedded_file_specification(context, *specification, entry.id, associations, streams, summary));
    }
    return {};
}

// Splits at the first slash, so a second slash falls in the subtype and fails. For example,
// "text/plain" passes, while "text/", "a/b/c" and "text/plain; charset=utf-8" do not.
bool is_mime_type(std::string_view bytes) {
    const size_t slash = bytes.find('/');
    if (slash == std::string_view::npos) return false;
    return is_mime_token(bytes.substr(0, slash)) && is_mime_token(bytes.substr(slash + 1));
}

// The header is checked before the hook is called, and an unset hook gives false.
bool is_conforming_embedded_pdf(const InspectionContext& context, std::string_view bytes) {
    if (!bytes.starts_with("%PDF-") || !context.embedded_pdf_conforms) return false;
    return context.embedded_pdf_conforms(bytes);
}

}  // namespace tessora::features::embedded_files
