// Reads the input as a Type 1 program (PFA or PFB) and as a /CharSet string through
// every Type 1 reader, and checks the decryption's length rule and that every glyph
// name handed out is a name: the bytes as written, never empty, and every width
// that of a glyph the program names.
#include "fontfile/type1.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace ff = tessora::fontfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string payload = ff::type1_pfb_payload(bytes);
    if (payload.size() > bytes.size()) std::abort();
    const std::string cipher = ff::type1_eexec_ciphertext(bytes);
    if (cipher.size() > bytes.size()) std::abort();
    for (uint64_t drop : {uint64_t{0}, uint64_t{4}, uint64_t{1} << 40}) {
        const std::string plain = ff::type1_decrypt(bytes, ff::kType1EexecKey, drop);
        if (plain.size() != (bytes.size() > drop ? bytes.size() - drop : 0)) std::abort();
    }
    const ff::Type1ProgramGlyphs glyphs = ff::type1_program_glyphs(bytes);
    for (const auto& name : glyphs.names)
        if (name.empty()) std::abort();
    for (const auto& [code, name] : ff::type1_program_encoding(bytes).entries)
        if (name.empty()) std::abort();
    for (const auto& [name, width] : glyphs.widths)
        if (!glyphs.names.contains(name)) std::abort();
    for (std::string_view name : ff::type1_charset_names(bytes))
        if (name.empty()) std::abort();
    return 0;
}
