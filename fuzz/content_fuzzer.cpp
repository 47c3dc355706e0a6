// Reads the input as content-stream bytes: first through the tokeniser, the
// running mode's tokens against the object reader's, and the byte-level
// readers (inline images, balance, value limits and the pass before the run
// against reading every word, the run's read-ahead against the pass before
// the run, d0/d1 rewrite, operation decoding), then as the only content
// stream of a page whose resources offer every kind of thing content can
// name (simple, Type 3 and Type 0 fonts, a form that runs itself, an image, a
// tiling and a shading pattern, colour spaces, graphics states,
// marked-content properties), run by a whole validation under a profile
// picked by the first byte.
#include "content/content_lexer.h"
#include "content/operand_reader.h"
#include "content/read_ahead.h"
#include "content/summary_recorder.h"
#include "content/syntax_prepass.h"
#include "core/profile.h"
#include "fuzz_pdf.h"
#include "pdf/lexer.h"
#include "rules/validation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cs = tessora::content;
using tessora::ValidationProfile;

namespace {

constexpr std::array<ValidationProfile, 4> kProfiles = {ValidationProfile::PdfA1b, ValidationProfile::PdfA2u,
                                                        ValidationProfile::PdfA3a, ValidationProfile::PdfUa1};

// The running mode reads numbers, names and strings on paths of its own: its
// tokens must be the object reader's, values and bounds alike.
void compare_running_tokens(std::string_view text) {
    using tessora::pdf::lex::TokenType;
    tessora::pdf::lex::Lexer reader(text, 0);
    cs::ContentLexer lexer(text);
    for (size_t steps = 0; steps <= text.size(); ++steps) {
        const tessora::pdf::lex::Token expected = reader.next();
        cs::RunningToken got;
        lexer.next(got);
        if (got.type != expected.type || got.start != expected.start || lexer.position() != reader.position())
            std::abort();
        switch (got.type) {
            case TokenType::Integer:
            case TokenType::Real: {
                // Both lexers read common numbers eight bytes at a time: the
                // value must also be that of the number syntax read whole.
                const auto whole = tessora::pdf::lex::parse_number(text.substr(got.start, reader.position() - got.start));
                if (!whole || whole->is_integer != (got.type == TokenType::Integer)) std::abort();
                if (got.type == TokenType::Integer ? got.integer != expected.integer || got.integer != whole->integer
                                                   : std::memcmp(&got.real, &expected.real, sizeof got.real) != 0 ||
                                                         std::memcmp(&got.real, &whole->real, sizeof got.real) != 0)
                    std::abort();
                break;
            }
            case TokenType::Error: break;
            case TokenType::End: return;
            default:
                if (got.text != expected.text) std::abort();
        }
    }
    std::abort();  // every token moves on
}

// An operand as text: numbers by their bits, containers item by item.
void describe(const tessora::pdf::Object& value, std::string& out) {
    using tessora::pdf::Kind;
    out += char('0' + int(value.kind));
    switch (value.kind) {
        case Kind::Integer: out += std::to_string(value.integer); break;
        case Kind::Real: {
            uint32_t bits = 0;
            std::memcpy(&bits, &value.real, sizeof bits);
            out += std::to_string(bits);
            break;
        }
        case Kind::Boolean: out += value.boolean ? 't' : 'f'; break;
        case Kind::Name:
        case Kind::String: out += std::to_string(value.bytes().size()) + ':' + std::string(value.bytes()); break;
        case Kind::Array:
            for (const tessora::pdf::Object& item : *value.array) describe(item, out);
            break;
        case Kind::Dictionary:
            for (size_t i = 0; i < value.dictionary->size(); ++i) {
                out += std::string(value.dictionary->key(i)) + '=';
                describe(value.dictionary->value(i), out);
            }
            break;
        default: break;
    }
    out += ';';
}

std::string describe(std::string_view name, std::span<const tessora::pdf::Object> operands, bool beyond) {
    std::string out(name);
    out += beyond ? '!' : ' ';
    for (const tessora::pdf::Object& operand : operands) describe(operand, out);
    return out;
}

// A stream the pass before the run calls decodable runs to its end: the
// operand reader reads every operation, inline images passed as the run
// passes them, and stops only where the bytes end. Its operations, as text.
std::vector<std::string> read_every_operand(std::string_view text, std::span<const cs::InlineImageSpan> images,
                                            const cs::ValueThresholds& thresholds) {
    std::vector<std::string> operations;
    cs::ContentLexer lexer(text);
    cs::OperandReader reader(lexer, thresholds);
    size_t next_image = 0;
    cs::OperatorToken op;
    while (reader.read_operation(op)) {
        operations.push_back(describe(op.name, reader.operands(), reader.operands_beyond()));
        reader.operator_done();
        while (next_image < images.size() && images[next_image].start < op.start) ++next_image;
        if (next_image < images.size() && images[next_image].start == op.start && op.name == "BI")
            lexer.seek(images[next_image++].end);
    }
    if (lexer.position() != text.size() || reader.failed()) std::abort();
    return operations;
}

// The run reads a stream ahead and keeps its operations, up to a bound past
// which the pass before the run judges the rest: whatever the bound, it
// holds the verdict, the facts and the images of the pass over all of it,
// and runs the operations the reader gives one at a time.
void compare_read_ahead(std::string_view text, const cs::InlineImageTokenization& images,
                        const cs::ContentSyntaxCheck& check, const cs::ValueThresholds& thresholds) {
    const std::vector<std::string> operations =
        check.decodable ? read_every_operand(text, images.spans, thresholds) : std::vector<std::string>{};
    // One storage, handed from each reading to the next.
    cs::ReadAheadStorage storage;
    for (const size_t kept : {size_t(0), size_t(1), size_t(2), size_t(5), cs::ReadAhead::kKeptSize}) {
        cs::ReadAhead ahead(text, thresholds, storage, kept);
        if (ahead.balanced() != check.balanced || ahead.decodable() != check.decodable) std::abort();
        if (check.balanced && ahead.facts() != check.facts) std::abort();
        if (ahead.images() != images.images) std::abort();
        if (!check.decodable) continue;
        std::vector<std::string> ran;
        cs::ReadAhead::Place place = ahead.start();
        cs::ReadOperation operation;
        while (ahead.next(place, operation)) ran.push_back(describe(operation.name, operation.operands, operation.beyond));
        if (ran != operations) std::abort();
    }
}

void read_bytes(const std::shared_ptr<const std::string>& bytes) {
    const std::string_view text = *bytes;
    const cs::ValueThresholds thresholds = cs::SummaryRecorder::thresholds();
    compare_running_tokens(text);
    size_t at = 0;
    while (auto token = cs::next_content_token(text, at)) {
        if (token->end <= token->start || token->start < at || token->end > text.size()) std::abort();
        at = token->end;
    }
    const bool balanced = cs::content_syntax_is_balanced(text);
    const auto facts = cs::inspect_content_syntax_limits(text, thresholds);
    const auto images = cs::tokenize_inline_images(text);
    const auto with_images = cs::check_content_syntax(text, thresholds, images.spans);
    if (with_images.decodable && !with_images.balanced) std::abort();
    compare_read_ahead(text, images, with_images, thresholds);
    // The check passes over most words and names; the facts it finds are
    // those of reading every one.
    if (with_images.facts != cs::inspect_content_syntax_limits(text, thresholds, images.spans)) std::abort();
    (void)cs::decode_pdf_name(text);
    const auto check = cs::check_content_syntax(text, thresholds);
    if (check.balanced != balanced || (check.decodable && !balanced)) std::abort();
    if (check.balanced && check.facts != facts) std::abort();
}

std::shared_ptr<const std::string> page_with_content(std::string_view content) {
    using tessora::fuzz::stream_object;
    const std::string resources =
        "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> /XObject << /X1 10 0 R /Im1 11 0 R >>"
        " /ExtGState << /G1 << /CA 0.5 /ca 0.5 /BM /Multiply /SMask /None /OP true /OPM 1 >> >>"
        " /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>]"
        " /CS2 [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C1 [0 0 0 1] /N 1 >>]"
        " /CS3 [/Pattern /DeviceRGB] >>"
        " /Pattern << /P1 12 0 R /P2 << /PatternType 2 /Shading 13 0 R >> >> /Shading << /Sh1 13 0 R >>"
        " /Properties << /OC1 << /Type /OCG /Name (layer) >> /MC1 << /MCID 1 /Lang (en) >> >> >>";
    return tessora::fuzz::write_pdf({
        "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 14 0 R /Lang (en) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 16 0 R"
        " /StructParents 0 /Group << /S /Transparency /CS /DeviceRGB >> >>",
        resources,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /CharProcs << /a 8 0 R /b 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >>"
        " /FirstChar 97 /LastChar 98 /Widths [500 600] /Resources 4 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /ToUnicode 15 0 R"
        " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C /CIDToGIDMap /Identity"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W [1 [500 600]] >>] >>",
        stream_object("", "500 0 d0 0 0 100 100 re f /F2 1 Tf (b) Tj"),
        stream_object("", "600 0 0 0 100 100 d1 0 0 100 100 re f"),
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources 4 0 R /Group << /S /Transparency >>",
                      "q 1 0 0 RG /X1 Do /F1 12 Tf (x) Tj Q"),
        stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                      std::string(3, '\x7f')),
        stream_object("/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10"
                      " /YStep 10 /Resources 4 0 R",
                      "0 0 5 5 re f /P1 scn"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>",
        "<< /Type /StructTreeRoot /K [<< /Type /StructElem /S /P /P 14 0 R /Pg 3 0 R /K [0 1] >>]"
        " /ParentTree << /Nums [0 [null null]] >> >>",
        stream_object("", "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                          "1 beginbfrange <0001> <0002> <0041> endbfrange"),
        stream_object("", content),
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data) + 1, size - 1);
    read_bytes(bytes);

    tessora::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;
    (void)tessora::rules::validation::validate_pdf_bytes(page_with_content(*bytes), kProfiles[data[0] % kProfiles.size()],
                                                  limits);
    return 0;
}
