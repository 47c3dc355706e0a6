// The standard security handler (revisions 2 to 6) with the empty user
// password, and the ciphers it needs: RC4 of our own, MD5, SHA-2 and AES from
// OpenSSL's libcrypto.
#pragma once

#include "base/result.h"
#include "pdf/object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessora::pdf::security {

enum class Cipher : uint8_t { None, Rc4, Aes128, Aes256 };

struct Decryptor {
    int revision = 0;
    std::string file_key;
    Cipher strings = Cipher::None;
    Cipher streams = Cipher::None;
    bool encrypt_metadata = true;
    int64_t permissions = 0;
};

// Why a document stays encrypted after loading.
enum class CannotOpen : uint8_t {
    UserPasswordRequired,  // the standard handler's user password is not the empty one
    UnsupportedHandler,    // a /Filter other than /Standard
    UnsupportedRevision,   // a version or revision that the standard handler here does not implement
    MalformedDictionary,   // no encryption dictionary, or entries missing or of the wrong kind
};

// The reason as the error that ends a validation of the document words it.
std::string_view cannot_open_text(CannotOpen reason);

// Opens the encryption dictionary with the empty user password, or says why
// it cannot. `first_id` is the first element of the trailer's /ID (empty
// when absent).
Result<Decryptor, CannotOpen> open_with_empty_password(const Dictionary& encrypt, std::string_view first_id);

// The cipher that a named crypt filter of the dictionary's /CF uses; nothing
// when the name is unknown. Identity is Cipher::None.
std::optional<Cipher> crypt_filter_cipher(const Dictionary& encrypt, std::string_view name);

std::string decrypt_string(const Decryptor& d, PdfObjectId id, std::string_view data);
std::string decrypt_with(const Decryptor& d, Cipher cipher, PdfObjectId id, std::string_view data);

// Primitives, exposed for tests.
std::string rc4(std::string_view key, std::string_view data);
std::string md5(std::string_view data);
std::string sha2(int bits, std::string_view data);  // 256, 384 or 512
// CBC without padding; data must be a multiple of 16 bytes.
std::string aes_cbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data);

}  // namespace tessora::pdf::security
