/*
 * Opens a standard-handler encrypted PDF with the empty user password and decrypts its strings and
 * streams object by object. open_with_empty_password reads the encryption dictionary, picks RC4,
 * AES-128 or AES-256 for strings and streams, derives the file key for revisions 2 to 6, and
 * checks it against /U. decrypt_with and decrypt_string then use that Decryptor, deriving a
 * per-object key from the file key and the object's number and generation. Every OpenSSL digest
 * and cipher runs inside an OpenSslCall guard, which works with an exit handler so that no call
 * runs while OpenSSL frees its state at process exit.
 */
#include "pdf/security.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace tessora::pdf::security {

namespace {

// The fixed 32 bytes that begin the key input and the password checks of revisions 2 to 4; an
// empty password pads to exactly these bytes.
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Views the table as a 32-byte string_view. The length is given explicitly, so zero bytes inside
// the table are kept.
std::string_view padding() { return {reinterpret_cast<const char*>(kPadding), 32}; }

// OpenSSL frees its global state in an exit handler that it registers when it
// is first initialised, while threads that the embedding program left running
// (a Python daemon thread inside a validation) may still be in a digest or a
// cipher. A handler of this file, registered after OpenSSL's and so run
// before it, closes the library to new calls and waits for the calls in
// progress; a thread that finds it closed waits for the process to end.
std::atomic<int> g_calls_in_progress{0};
// Set once at exit and never cleared. OpenSslCall reads it only after counting itself in.
std::atomic<bool> g_closed_for_exit{false};

// Stores the flag before reading the count. A thread that counted itself in before the store is
// waited for here; one that counts itself in after it sees the flag and leaves. With sequentially
// consistent atomics, no call can slip past both checks.
void close_for_exit() {
    g_closed_for_exit.store(true);
    while (g_calls_in_progress.load() != 0) std::this_thread::yield();
}

// Both handlers are registered while the library loads, before any thread
// can validate and so before the program can be exiting: registered at a
// first digest, a thread's first one could come while exit() already runs
// the handlers, and OpenSSL's would then run before this file's.
[[maybe_unused]] const bool g_exit_handlers_registered = [] {
    // Registers OpenSSL's handler unless an earlier initialisation has (one
    // without options would return at once). Of the options that do, this
    // one costs nothing: adding every cipher and digest by name, which
    // nothing here looks up, took 0.1 to 0.4 ms at every start of a process.
    OPENSSL_init_crypto(OPENSSL_INIT_ASYNC, nullptr);
    // atexit returns 0 on success. The bool is kept only so that the lambda runs during static
    // initialisation.
    return std::atexit(close_for_exit) == 0;
}();

// A thread that finds the library closed for exit never makes its call:
// OpenSSL's state is being freed, or is.
[[noreturn]] void park_until_process_ends() {
    // Sleeps in hour-long steps without end. The thread ends only when the process does.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Scope guard held by each function here that calls OpenSSL, for the whole time the call runs.
class OpenSslCall {
public:
    // Counting in before checking the flag is what lets close_for_exit's wait cover every call
    // that passed the check.
    OpenSslCall() {
        g_calls_in_progress.fetch_add(1);
        if (g_closed_for_exit.load()) {
            g_calls_in_progress.fetch_sub(1);
            park_until_process_ends();
        }
    }
    // Not copyable, so each increment is matched by exactly one decrement in the destructor.
    OpenSslCall(const OpenSslCall&) = delete;
    OpenSslCall& operator=(const OpenSslCall&) = delete;
    ~OpenSslCall() { g_calls_in_progress.fetch_sub(1); }
};

// One-shot digest. len comes back as the digest's size: 16 bytes for MD5, and 32, 48 or 64 for
// SHA-256, SHA-384 or SHA-512.
std::string digest(const EVP_MD* md, std::string_view data) {
    const OpenSslCall call;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    return std::string(reinterpret_cast<const char*>(out), len);
}

const Object* get(const Dictionary& d, std::string_view key) { return d.find(key); }

// A missing key and a value that is not an integer both give nullopt, so a real-valued /R counts
// as absent.
std::optional<int64_t> get_int(const Dictionary& d, std::string_view key) {
    const Object* o = d.find(key);
    if (o && o->is_integer()) return o->integer;
    return std::nullopt;
}

std::optional<std::string_view> get_string(const Dictionary& d, std::string_view key) {
    const Object* o = d.find(key);
    if (o && o->is_string()) return o->bytes();
    return std::nullopt;
}

// Keeps the low 32 bits, least significant byte first. For example, P = -4 becomes 0xFFFFFFFC and
// so the bytes FC FF FF FF.
std::string le32(int64_t v) {
    uint32_t u = uint32_t(v);
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((u >> (8 * i)) & 0xFF);
    return s;
}

// The file key for revisions 2 to 4, from the empty password.
std::string legacy_key(const Dictionary& enc, int revision, size_t key_bytes, std::string_view o, int64_t p,
                       std::string_view first_id, bool encrypt_metadata) {
    // Builds the MD5 input in a fixed order: padding, the first 32 bytes of /O, /P, the first file
    // ID, then four 0xFF bytes only for revision 4 or later when metadata is left unencrypted.
    std::string input(padding());
    input.append(o.substr(0, 32));
    input += le32(p);
    input.append(first_id);
    if (revision >= 4 && !encrypt_metadata) input.append("\xFF\xFF\xFF\xFF", 4);
    std::string key = md5(input);
    // Each of the 50 extra rounds hashes only the first key_bytes bytes of the previous digest.
    // With a 5-byte key, every round therefore hashes just 5 bytes.
    if (revision >= 3)
        for (int i = 0; i < 50; ++i) key = md5(key.substr(0, key_bytes));
    key.resize(key_bytes);
    return key;
}

// Revision 2 encrypts the padding with the file key and compares all 32 bytes of /U. Later
// revisions encrypt the MD5 of padding plus ID, then run 19 more RC4 passes and compare the first
// 16 bytes.
bool legacy_user_password_fits(const std::string& key, int revision, std::string_view u, std::string_view first_id) {
    if (revision == 2) return u.size() >= 32 && rc4(key, padding()) == u.substr(0, 32);
    std::string x = md5(std::string(padding()) + std::string(first_id));
    x = rc4(key, x);
    for (int i = 1; i <= 19; ++i) {
        std::string k = key;
        // Pass i XORs every key byte with i. For example, key byte 0x41 becomes 0x42 in pass 3.
        for (auto& c : k) c = char(uint8_t(c) ^ i);
        x = rc4(k, x);
    }
    return u.size() >= 16 && x == u.substr(0, 16);
}

// The iterated hash of revision 6 for the user password (no extra key data).
std::string revision6_hash(std::string_view password, std::string_view salt) {
    // Starts from SHA-256 of password plus salt, so k always holds at least 32 bytes for the key
    // and IV slices below.
    std::string k = sha2(256, std::string(password) + std::string(salt));
    std::string e;
    for (int round = 0;; ++round) {
        std::string k1;
        std::string unit = std::string(password) + k;
        k1.reserve(unit.size() * 64);
        // Sixty-four copies of password plus k. Since k has 32, 48 or 64 bytes and the password
        // here is empty, the length is a multiple of 16, as the unpadded AES below requires.
        for (int i = 0; i < 64; ++i) k1 += unit;
        // Only 16 bytes of key are passed, so aes_cbc picks AES-128.
        e = aes_cbc(true, std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1);
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += uint8_t(e[i]);
        // The sum of e's first 16 bytes, modulo 3, picks the next hash. For example, a sum of 1000
        // gives 1000 % 3 = 1, so SHA-384.
        int bits = sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512;
        k = sha2(bits, e);
        // Runs at least 64 rounds (0 to 63). After that it stops once e's last byte is at most
        // round minus 31; at round 63, for example, that means 32 or less.
        if (round >= 63 && uint8_t(e.back()) <= unsigned(round + 1 - 32)) break;
    }
    // SHA-384 and SHA-512 rounds leave k longer than 32 bytes, so the result is cut to 32.
    return k.substr(0, 32);
}

Result<std::string, CannotOpen> aes256_key(int revision, std::string_view u, std::string_view ue) {
    if (u.size() < 48 || ue.size() < 32) return unexpected(CannotOpen::MalformedDictionary);
    // /U holds a 32-byte hash, then an 8-byte validation salt, then an 8-byte key salt.
    std::string_view validation_salt = u.substr(32, 8), key_salt = u.substr(40, 8);
    std::string check = revision == 5 ? sha2(256, validation_salt) : revision6_hash("", validation_salt);
    // A hash mismatch means the empty password is not the user password.
    if (check != u.substr(0, 32)) return unexpected(CannotOpen::UserPasswordRequired);
    std::string intermediate = revision == 5 ? sha2(256, key_salt) : revision6_hash("", key_salt);
    // The intermediate key is 32 bytes, so AES-256-CBC with a zero IV decrypts the first 32 bytes
    // of /UE into the file key.
    std::string key = aes_cbc(false, intermediate, std::string(16, '\0'), ue.substr(0, 32));
    // aes_cbc gives an empty string when OpenSSL fails, which this size check turns into a
    // malformed dictionary.
    if (key.size() != 32) return unexpected(CannotOpen::MalformedDictionary);
    return key;
}

std::optional<Cipher> cipher_of_method(const Object* cfm) {
    // A crypt filter with no /CFM, or /CFM None, encrypts nothing. An unknown method gives
    // nullopt, which the caller reports as a malformed dictionary.
    if (!cfm || cfm->is_name("None")) return Cipher::None;
    if (cfm->is_name("V2")) return Cipher::Rc4;
    if (cfm->is_name("AESV2")) return Cipher::Aes128;
    if (cfm->is_name("AESV3")) return Cipher::Aes256;
    return std::nullopt;
}

std::string object_key(const Decryptor& d, Cipher cipher, PdfObjectId id) {
    // AES-256 uses the file key for every object.
    if (cipher == Cipher::Aes256) return d.file_key;
    std::string input = d.file_key;
    uint32_t n = id.object_number;
    // Appends the low three bytes of the object number and the low two bytes of the generation,
    // least significant byte first.
    input += char(n & 0xFF);
    input += char((n >> 8) & 0xFF);
    input += char((n >> 16) & 0xFF);
    input += char(id.generation & 0xFF);
    input += char((id.generation >> 8) & 0xFF);
    if (cipher == Cipher::Aes128) input += "sAlT";
    std::string key = md5(input);
    // Cut to the file key's length plus 5, at most 16. A 5-byte file key gives 10 bytes; a 16-byte
    // one gives 16.
    key.resize(std::min<size_t>(d.file_key.size() + 5, 16));
    return key;
}

}  // namespace

// The same call both encrypts and decrypts, and the output always has the input's length.
std::string rc4(std::string_view key, std::string_view data) {
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    // An empty key skips the key schedule, which would otherwise take i % 0, and leaves the
    // identity permutation.
    if (!key.empty()) {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = uint8_t(j + s[i] + uint8_t(key[i % key.size()]));
            std::swap(s[i], s[j]);
        }
    }
    std::string out(data.size(), '\0');
    uint8_t i = 0, j = 0;
    for (size_t k = 0; k < data.size(); ++k) {
        i = uint8_t(i + 1);
        j = uint8_t(j + s[i]);
        std::swap(s[i], s[j]);
        out[k] = char(uint8_t(data[k]) ^ s[uint8_t(s[i] + s[j])]);
    }
    return out;
}

std::string md5(std::string_view data) { return digest(EVP_md5(), data); }

std::string sha2(int bits, std::string_view data) {
    // Any width other than 512 or 384 selects SHA-256.
    return digest(bits == 512 ? EVP_sha512() : bits == 384 ? EVP_sha384() : EVP_sha256(), data);
}

std::string aes_cbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
    const OpenSslCall call;
    // A 32-byte key selects AES-256 and any other length AES-128, which then reads 16 bytes of
    // key.
    const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::string out(data.size() + 16, '\0');
    int len = 0, tail = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                  reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1)
        return {};
    // Padding is off, so data must already be a whole number of 16-byte blocks. Callers trim it,
    // and padding is stripped by hand in decrypt_with.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) != 1)
        return {};
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len, &tail) != 1) return {};
    out.resize(size_t(len + tail));
    return out;
}

std::optional<Cipher> crypt_filter_cipher(const Dictionary& encrypt, std::string_view name) {
    // Identity names no entry in /CF and always means no encryption.
    if (name == "Identity") return Cipher::None;
    const Object* cf = encrypt.find("CF");
    if (!cf || !cf->is_dictionary()) return std::nullopt;
    const Object* filter = cf->dictionary->find(name);
    if (!filter || !filter->is_dictionary()) return std::nullopt;
    return cipher_of_method(filter->dictionary->find("CFM"));
}

std::string_view cannot_open_text(CannotOpen reason) {
    switch (reason) {
        case CannotOpen::UserPasswordRequired: return "a user password is required";
        case CannotOpen::UnsupportedHandler: return "the security handler is not the standard one";
        case CannotOpen::UnsupportedRevision: return "the encryption revision is not supported";
        case CannotOpen::MalformedDictionary: return "the encryption dictionary is missing or malformed";
    }
    return {};
}

Result<Decryptor, CannotOpen> open_with_empty_password(const Dictionary& enc, std::string_view first_id) {
    using enum CannotOpen;
    const Object* filter = get(enc, "Filter");
    if (!filter || !filter->is_name()) return unexpected(MalformedDictionary);
    if (!filter->is_name("Standard")) return unexpected(UnsupportedHandler);
    auto v = get_int(enc, "V");
    auto r = get_int(enc, "R");
    auto p = get_int(enc, "P");
    auto o = get_string(enc, "O");
    auto u = get_string(enc, "U");
    if (!r || !p || !o || !u) return unexpected(MalformedDictionary);
    // A missing /V counts as 0 and ends up as an unsupported revision.
    int64_t version = v.value_or(0);

    Decryptor d;
    d.revision = int(*r);
    d.permissions = *p;
    // The flag is read only when it is a boolean; otherwise the Decryptor's default stands.
    if (const Object* em = get(enc, "EncryptMetadata"); em && em->is_bool()) d.encrypt_metadata = em->boolean;
    // Revision 2 checks all 32 bytes of /U, revisions 3 and 4 the first 16.
    auto legacy_u_too_short = [&] { return u->size() < (*r == 2 ? 32u : 16u); };

    if (version == 1 || version == 2) {
        if (*r < 2 || *r > 3) return unexpected(UnsupportedRevision);
        // V 1 is always a 40-bit key. V 2 reads /Length in bits (40 to 128, a multiple of 8), so
        // 128 gives 16 bytes. Revision 2 forces 5 bytes in either case.
        size_t key_bytes = 5;
        if (version == 2) {
            int64_t bits = get_int(enc, "Length").value_or(40);
            if (bits < 40 || bits > 128 || bits % 8 != 0) return unexpected(MalformedDictionary);
            key_bytes = size_t(bits / 8);
        }
        if (*r == 2) key_bytes = 5;
        if (legacy_u_too_short()) return unexpected(MalformedDictionary);
        d.strings = d.streams = Cipher::Rc4;
        // V 1 and 2 encrypt metadata whatever /EncryptMetadata says.
        d.encrypt_metadata = true;
        d.file_key = legacy_key(enc, d.revision, key_bytes, *o, *p, first_id, true);
        if (!legacy_user_password_fits(d.file_key, d.revision, *u, first_id)) return unexpected(UserPasswordRequired);
        return d;
    }
    if (version == 4 || version == 5) {
        const Object* stmf = get(enc, "StmF");
        const Object* strf = get(enc, "StrF");
        // A missing or non-name /StmF or /StrF falls back to Identity, which means no encryption.
        auto stream_cipher = crypt_filter_cipher(enc, stmf && stmf->is_name() ? stmf->bytes() : std::string_view("Identity"));
        auto string_cipher = crypt_filter_cipher(enc, strf && strf->is_name() ? strf->bytes() : std::string_view("Identity"));
        if (!stream_cipher || !string_cipher) return unexpected(MalformedDictionary);
        d.streams = *stream_cipher;
        d.strings = *string_cipher;
        if (version == 4) {
            if (*r != 4) return unexpected(UnsupportedRevision);
            // V 4 accepts only None, RC4 and AES-128 filters, and always uses a 16-byte key.
            if (d.streams == Cipher::Aes256 || d.strings == Cipher::Aes256) return unexpected(UnsupportedRevision);
            if (legacy_u_too_short()) return unexpected(MalformedDictionary);
            d.file_key = legacy_key(enc, 4, 16, *o, *p, first_id, d.encrypt_metadata);
            if (!legacy_user_password_fits(d.file_key, 4, *u, first_id)) return unexpected(UserPasswordRequired);
            return d;
        }
        if (*r != 5 && *r != 6) return unexpected(UnsupportedRevision);
        // V 5 accepts only None and AES-256 filters.
        if (d.streams == Cipher::Aes128 || d.strings == Cipher::Aes128 || d.streams == Cipher::Rc4 || d.strings == Cipher::Rc4)
            return unexpected(UnsupportedRevision);
        auto ue = get_string(enc, "UE");
        if (!ue) return unexpected(MalformedDictionary);
        TESSORA_TRY(key, aes256_key(d.revision, *u, *ue));
        d.file_key = std::move(key);
        return d;
    }
    // Any other V, including 0 and 3, is refused.
    return unexpected(UnsupportedRevision);
}

std::string decrypt_with(const Decryptor& d, Cipher cipher, PdfObjectId id, std::string_view data) {
    switch (cipher) {
        case Cipher::None: return std::string(data);
        case Cipher::Rc4: return rc4(object_key(d, cipher, id), data);
        case Cipher::Aes128:
        case Cipher::Aes256: {
            // The first block is the IV; a trailing partial block cannot be
            // decrypted and is dropped, and invalid padding is kept as data.
            if (data.size() < 32) return {};
            std::string_view iv = data.substr(0, 16);
            // Only whole blocks after the IV are decrypted. For example, 45 bytes give a 16-byte
            // IV and 16 bytes of body, and the last 13 bytes are dropped.
            std::string_view body = data.substr(16, (data.size() - 16) / 16 * 16);
            std::string out = aes_cbc(false, object_key(d, cipher, id), iv, body);
            if (!out.empty()) {
                uint8_t pad = uint8_t(out.back());
                // Padding is removed only when the last byte n is between 1 and 16 and all of the
                // last n bytes equal n.
                if (pad >= 1 && pad <= 16 && pad <= out.size()) {
                    bool valid = true;
                    for (size_t i = out.size() - pad; i < out.size(); ++i) valid = valid && uint8_t(out[i]) == pad;
                    if (valid) out.resize(out.size() - pad);
                }
            }
            return out;
        }
    }
    // Reached only for a value outside the listed ciphers; the data is then returned unchanged.
    return std::string(data);
}

// Strings use the cipher chosen by /StrF, or RC4 for V 1 and 2.
std::string decrypt_string(const Decryptor& d, PdfObjectId id, std::string_view data) {
    return decrypt_with(d, d.strings, id, data);
}

}  // namespace tessora::pdf::security
