// Reads the input as XFA: the first byte picks whether the form's /XFA is the
// input as one stream or an array of packets naming it (as the config packet,
// or only as other packets), and whether the stream is stored or
// Flate-encoded with a broken stream (so that decoding fails). The answer
// for the whole /XFA must agree with the answer for the stream whenever the
// stream is the packet that decides, which it is in every shape here.
#include "core/resolver.h"
#include "features/forms.h"
#include "fuzz_pdf.h"
#include "pdf/reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string xfa(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint8_t shape = data[0] % 3;
    const std::string value = shape == 0   ? "3 0 R"
                              : shape == 1 ? "[(preamble) 4 0 R (config) 3 0 R (template) 3 0 R]"
                                           : "[(template) 3 0 R (datasets) 3 0 R]";
    const std::string filter = data[0] & 0x80 ? "/Filter /FlateDecode" : "";
    auto bytes = tessora::fuzz::write_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /XFA " + value + " >> >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        tessora::fuzz::stream_object(filter, xfa),
        tessora::fuzz::stream_object("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"/>"),
    });
    auto document = tessora::pdf::load(bytes);
    if (!document) return 0;
    const auto* stream = document->find(3, 0);
    const auto* catalog = document->find(1, 0);
    if (!stream || !stream->is_stream() || !catalog || !catalog->is_dictionary()) return 0;

    constexpr size_t kDecodeLimit = 1 << 16;
    tessora::SafetyLimits limits;
    tessora::StepBudget budget(limits.max_object_count);
    const tessora::Resolver resolver(*document, limits, budget);
    tessora::DecodedStreamCache alone_decoding;
    const auto alone = tessora::features::forms::xfa_stream_is_dynamic(resolver, *stream->stream, kDecodeLimit, alone_decoding);
    const auto* form = catalog->dictionary->find("AcroForm");
    if (!form || !form->is_dictionary()) return 0;
    tessora::DecodedStreamCache whole_decoding;
    const auto whole =
        tessora::features::forms::xfa_is_dynamic(resolver, form->dictionary->find("XFA"), kDecodeLimit, whole_decoding);
    if (alone.has_value() && whole.has_value() && *alone != *whole) std::abort();
    return 0;
}
