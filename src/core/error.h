// The errors that end loading or a validation run, with their fixed texts.
#pragma once

#include "core/profile.h"

#include <cstdint>
#include <string>
#include <variant>

namespace tessora {

struct PdfError {
    enum class Kind : uint8_t {
        InputTooLarge,
        Parse,
        ObjectCountExceeded,
        PdfA1ObjectLimit,
        ReferenceDepthExceeded,
        UnexpectedType,
        XmpTooLarge,
        IccTooLarge,
        ContentStreamTooLarge,
        TotalContentTooLarge,
        FontProgramTooLarge,
        XfaTooLarge,
        TotalFontTooLarge,
        TotalOtherStreamsTooLarge,
    };

    Kind kind = Kind::Parse;
    uint64_t first = 0;   // size, count or limit, as the variant says
    uint64_t second = 0;  // limit, for the two-number variants
    std::string text;     // reader error text or fixed description

    static PdfError input_too_large(uint64_t size, uint64_t limit) { return {Kind::InputTooLarge, size, limit, {}}; }
    static PdfError parse(std::string reader_error) { return {Kind::Parse, 0, 0, std::move(reader_error)}; }
    static PdfError object_count_exceeded(uint64_t count, uint64_t limit) { return {Kind::ObjectCountExceeded, count, limit, {}}; }
    static PdfError pdfa1_object_limit(uint64_t count, uint64_t limit) { return {Kind::PdfA1ObjectLimit, count, limit, {}}; }
    static PdfError reference_depth_exceeded(uint64_t limit) { return {Kind::ReferenceDepthExceeded, limit, 0, {}}; }
    static PdfError unexpected_type(std::string what) { return {Kind::UnexpectedType, 0, 0, std::move(what)}; }
    static PdfError xmp_too_large(std::string reader_error) { return {Kind::XmpTooLarge, 0, 0, std::move(reader_error)}; }
    static PdfError icc_too_large(std::string reader_error) { return {Kind::IccTooLarge, 0, 0, std::move(reader_error)}; }
    static PdfError content_stream_too_large(uint64_t limit) { return {Kind::ContentStreamTooLarge, limit, 0, {}}; }
    static PdfError total_content_too_large(uint64_t limit) { return {Kind::TotalContentTooLarge, limit, 0, {}}; }
    static PdfError font_program_too_large(uint64_t limit) { return {Kind::FontProgramTooLarge, limit, 0, {}}; }
    static PdfError xfa_too_large(uint64_t limit) { return {Kind::XfaTooLarge, limit, 0, {}}; }
    // The streams that the font checks decode, counted apart from content.
    static PdfError total_font_too_large(uint64_t limit) { return {Kind::TotalFontTooLarge, limit, 0, {}}; }
    // Every other stream decoded (XMP, ICC profiles, XFA, embedded files,
    // image filters, tint transforms), counted apart from content and fonts.
    static PdfError total_other_streams_too_large(uint64_t limit) {
        return {Kind::TotalOtherStreamsTooLarge, limit, 0, {}};
    }

    std::string to_string() const;
    friend bool operator==(const PdfError&, const PdfError&) = default;
};

// The fixed UnexpectedType descriptions.
inline constexpr const char* kMissingIndirectObject = "missing indirect object";
inline constexpr const char* kBadPageTreeNodeType = "page tree node has a missing or unrecognized /Type";
inline constexpr const char* kPageNotDictionary = "page is not a dictionary";

struct ValidationError {
    enum class Kind : uint8_t {
        Io,
        Pdf,
        MissingProfile,
        InvalidProfileDeclaration,
        UnsupportedProfile,
        EncryptedDocument,
    };

    Kind kind = Kind::MissingProfile;
    // Io: system error description; InvalidProfileDeclaration: detail;
    // EncryptedDocument: the reader's reason, empty when it gave none.
    std::string text;
    PdfError pdf;      // Pdf
    ValidationProfile profile = ValidationProfile::PdfA1b;  // UnsupportedProfile

    static ValidationError io(std::string description) { return {Kind::Io, std::move(description), {}, {}}; }
    static ValidationError missing_profile() { return {Kind::MissingProfile, {}, {}, {}}; }
    static ValidationError invalid_profile_declaration(std::string detail) {
        return {Kind::InvalidProfileDeclaration, std::move(detail), {}, {}};
    }
    static ValidationError unsupported_profile(ValidationProfile p) { return {Kind::UnsupportedProfile, {}, {}, p}; }
    // A document the reader could not decrypt, under a profile that needs
    // what its encryption hides; `reason` in the reader's words, or empty.
    static ValidationError encrypted_document(std::string reason) {
        return {Kind::EncryptedDocument, std::move(reason), {}, {}};
    }

    ValidationError() = default;
    ValidationError(Kind k, std::string t, PdfError p, ValidationProfile prof)
        : kind(k), text(std::move(t)), pdf(std::move(p)), profile(prof) {}
    ValidationError(PdfError e) : kind(Kind::Pdf), pdf(std::move(e)) {}  // NOLINT: a PdfError converts

    std::string to_string() const;
    friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

}  // namespace tessora
