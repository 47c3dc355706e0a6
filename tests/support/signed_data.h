// DER and PKCS#7 signedData bytes for signature fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessora::test_support {

// Each value becomes one char, so values 0 to 255 give those bytes.
inline std::string bytes_of(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// DER element with a definite length in the shortest form.
inline std::string tlv(uint8_t tag, std::string_view content) {
    // The tag byte comes first, then the length in the fewest bytes.
    std::string out(1, static_cast<char>(tag));
    size_t n = content.size();
    // Short form for lengths under 128. From 128 to 255 the length is 0x81 and one byte; larger
    // lengths get 0x82 and two big-endian bytes.
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
    } else if (n < 0x100) {
        out.push_back(static_cast<char>(0x81));
        out.push_back(static_cast<char>(n));
    } else {
        out.push_back(static_cast<char>(0x82));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    }
    out.append(content);
    return out;
}

inline const std::string kSignedDataOid = bytes_of({0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02});

// ContentInfo { signedData, [0] SignedData { version, digestAlgorithms,
// encapContentInfo, [0] certificates?, signerInfos } }.
inline std::string signed_data_body(bool certificates, int signers) {
    std::string version = tlv(0x02, bytes_of({1}));
    std::string digest_algorithms = tlv(0x31, tlv(0x30, tlv(0x06, bytes_of({0x60, 0x86, 0x48, 0x01, 0x65, 0x03}))));
    std::string encapsulated = tlv(0x30, tlv(0x06, bytes_of({0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01})));
    // The 300 filler bytes push the inner element into the two-byte length form, since 300 is
    // written as 0x82 0x01 0x2C.
    std::string certs = certificates ? tlv(0xA0, tlv(0x30, std::string(300, 'c'))) : "";
    std::string infos;
    // Each signer is a SEQUENCE of the INTEGER 1 and the OCTET STRING "sig". Zero signers leave
    // the SET empty.
    for (int i = 0; i < signers; ++i) infos += tlv(0x30, tlv(0x02, bytes_of({1})) + tlv(0x04, "sig"));
    return tlv(0x30, version + digest_algorithms + encapsulated + certs + tlv(0x31, infos));
}
inline std::string signed_data(bool certificates, int signers) {
    // The outer SEQUENCE pairs the OID with the body wrapped in an explicit [0] tag.
    return tlv(0x30, kSignedDataOid + tlv(0xA0, signed_data_body(certificates, signers)));
}

}  // namespace tessora::test_support
