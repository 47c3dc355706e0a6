/*
 * Turns each error kind into a one-line message built from its fields. Numeric kinds print
 * `first`, and `second` as the limit where two numbers are kept. Text kinds append `text`. A
 * ValidationError of kind Pdf hands off to its PdfError's message.
 */
#include "core/error.h"

namespace tessora {

std::string PdfError::to_string() const {
    using std::to_string;
    switch (kind) {
        case Kind::InputTooLarge:
            // For example, first 2000 and second 1000 give "input is 2000 bytes, exceeding the
            // 1000-byte limit".
            return "input is " + to_string(first) + " bytes, exceeding the " + to_string(second) + "-byte limit";
        case Kind::Parse: return "PDF parser rejected the input: " + text;
        case Kind::ObjectCountExceeded:
            return "PDF contains " + to_string(first) + " objects, exceeding the " + to_string(second) + "-object limit";
        case Kind::PdfA1ObjectLimit:
            return "PDF contains " + to_string(first) + " indirect objects, exceeding the PDF/A-1 limit of " + to_string(second);
        case Kind::ReferenceDepthExceeded: return "reference chain exceeds the configured depth of " + to_string(first);
        case Kind::UnexpectedType: return "required object has an unexpected type: " + text;
        case Kind::XmpTooLarge: return "XMP metadata stream exceeds the decoded-size limit: " + text;
        case Kind::IccTooLarge: return "ICC profile stream exceeds the decoded-size limit: " + text;
        case Kind::ContentStreamTooLarge:
            return "a content stream exceeds the decoded-size limit of " + to_string(first) + " bytes";
        case Kind::TotalContentTooLarge:
            return "content streams exceed the total decoded-size limit of " + to_string(first) + " bytes";
        case Kind::FontProgramTooLarge:
            return "embedded font program exceeds the decoded-size limit of " + to_string(first) + " bytes";
        case Kind::XfaTooLarge: return "an XFA stream exceeds the decoded-size limit of " + to_string(first) + " bytes";
        case Kind::TotalFontTooLarge:
            return "font streams exceed the total decoded-size limit of " + to_string(first) + " bytes";
        case Kind::TotalOtherStreamsTooLarge:
            return "streams other than content and fonts exceed the total decoded-size limit of " + to_string(first) +
                   " bytes";
    }
    // Every case returns, so this is reached only when kind holds a value outside the enumerators.
    // It then yields an empty message.
    return {};
}

std::string ValidationError::to_string() const {
    switch (kind) {
        case Kind::Io: return "could not read input: " + text;
        case Kind::Pdf: return pdf.to_string();
        case Kind::MissingProfile:
            return "document does not declare a PDF/A or PDF/UA validation profile, declare it with --profile";
        case Kind::InvalidProfileDeclaration: return "document has an invalid validation profile declaration: " + text;
        case Kind::UnsupportedProfile:
            return "validation profile " + std::string(profile_display_name(profile)) + " is not implemented yet";
        case Kind::EncryptedDocument:
            // With empty text the message ends at "read", with no colon. Otherwise the reader's
            // reason follows after ": ".
            return "document is encrypted and cannot be read" + (text.empty() ? std::string() : ": " + text);
    }
    return {};
}

}  // namespace tessora
