// Encrypted files come from qpdf, so the reader is checked against files it
// did not write; those tests skip when qpdf is absent.
#include "pdf/reader.h"
#include "pdf/security.h"

#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace tessora::pdf {
namespace {

namespace fs = std::filesystem;

// Turns each byte into two lowercase hex digits, high nibble first, so binary output compares as
// readable text. For example, byte 0xAB gives "ab", and an empty input gives an empty string.
// Reading through unsigned char keeps bytes above 127 from going negative before the shift.
std::string hex(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        static const char* d = "0123456789abcdef";
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Checks the RC4, MD5 and SHA-256 primitives against fixed expected outputs. A failure in the
// encrypted-file tests below can then be traced either to the primitives or to how the reader uses
// them.
TEST(SecurityPrimitives, KnownVectors) {
    EXPECT_EQ(hex(security::rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(hex(security::rc4("Secret", "Attack at dawn")), "4543cb48deea40ac797757fb1333");
    // The empty input checks a digest computed from padding alone, with no message bytes.
    EXPECT_EQ(hex(security::md5("")), "d41d8cd98f00b204e9800998ecf8427e");
    // The expected value has 64 hex digits, which is 32 bytes, matching the 256 passed as the
    // first argument.
    EXPECT_EQ(hex(security::sha2(256, "abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Object 4 holds this content Flate-compressed. expect_plain_content compares the decoded stream
// against it, so any error in decryption or inflation shows up as a mismatch.
const std::string kContent = "BT /F1 12 Tf (Confidential) Tj ET";
// Object 6 stores this packet uncompressed. In the cleartext-metadata case it must still read back
// unchanged, which shows the metadata stream is left undecrypted there.
const std::string kMetadata = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='r'?>";

// Builds a one-page unencrypted PDF with catalog, page tree, content stream, /Info and metadata
// objects, for qpdf to rewrite or encrypt.
std::string plain_fixture() {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
    w.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    w.add_stream(4, "/Filter /FlateDecode", test_support::flate_compress(kContent));
    // /Title is a literal string and /Author a hex string, so both string syntaxes pass through
    // decryption once qpdf encrypts them.
    w.add_object(5, "<< /Title (Secret title) /Author <416C696365> >>");
    w.add_stream(6, "/Type /Metadata /Subtype /XML", kMetadata);
    // The standard security handler mixes the first /ID string into key derivation, so the trailer
    // carries an /ID.
    w.finish_table("/Root 1 0 R /Info 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");
    return w.bytes();
}

// Writes the plain fixture into a per-test temporary directory and lets each test re-encode it
// with the qpdf command-line tool.
class Qpdf : public ::testing::Test {
protected:
    void SetUp() override {
        // When the shell cannot run qpdf, the test is skipped rather than failed. dir_ then stays
        // empty, so TearDown removes nothing.
        if (std::system("qpdf --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
        // The process id plus the test name keeps parallel runs and different tests from sharing
        // files.
        dir_ = fs::temp_directory_path() / ("tessora-reader-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        std::ofstream(dir_ / "in.pdf", std::ios::binary) << plain_fixture();
    }
    void TearDown() override {
        // Needed for the skip path, where SetUp returns before setting dir_.
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs qpdf with `arguments` on the plain fixture and gives the output bytes.
    std::string rewrite(const std::string& arguments) {
        // Arguments are inserted unquoted, so a case can pass several options plus the "--" that
        // closes qpdf's --encrypt group. --allow-weak-crypto lets qpdf write RC4 and 40-bit keys.
        std::string command = "qpdf --allow-weak-crypto " + arguments + " " + (dir_ / "in.pdf").string() + " " +
                              (dir_ / "out.pdf").string() + " > /dev/null 2>&1";
        int status = std::system(command.c_str());
        // std::system returns a wait status, and WEXITSTATUS extracts qpdf's exit code from it. A
        // failed run is only recorded; the caller still reads whatever out.pdf holds.
        EXPECT_TRUE(status == 0 || WEXITSTATUS(status) == 3) << command;  // 3: warnings only
        std::ifstream in(dir_ / "out.pdf", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Empty until SetUp gets past the qpdf check.
    fs::path dir_;
};

// Follows indirect references for at most eight hops, so a reference cycle cannot loop forever. It
// returns null when a reference names no object, and may still return a reference after eight
// hops.
const Object* resolve(const Document& doc, const Object* o) {
    for (int i = 0; i < 8 && o && o->is_reference(); ++i) o = doc.find(o->reference);
    return o;
}

// Looks up key in the dictionary that o resolves to, then resolves the value. A null, a
// non-dictionary or a missing key each give null, so calls can be chained without checks.
const Object* entry(const Document& doc, const Object* o, std::string_view key) {
    o = resolve(doc, o);
    const Dictionary* d = o ? o->as_dictionary() : nullptr;
    return d ? resolve(doc, d->find(key)) : nullptr;
}

// Checks that the document reads like the plain fixture.
void expect_plain_content(const Document& doc) {
    // Walks trailer → /Info, then /Root → /Pages → /Kids[0] → /Contents, then /Root → /Metadata.
    // One call thus covers both string syntaxes, a compressed stream and an uncompressed stream.
    const Object& trailer = doc.trailer();
    const Object* info = entry(doc, &trailer, "Info");
    ASSERT_NE(info, nullptr);
    const Object* title = entry(doc, info, "Title");
    ASSERT_TRUE(title && title->is_string());
    EXPECT_EQ(title->bytes(), "Secret title");
    // /Author is a hex string in the fixture, so this checks that the reader returns its decoded
    // bytes rather than the hex digits.
    EXPECT_EQ(entry(doc, info, "Author")->bytes(), "Alice");
    const Object* pages = entry(doc, entry(doc, &trailer, "Root"), "Pages");
    const Object* kids = entry(doc, pages, "Kids");
    ASSERT_TRUE(kids && kids->is_array() && kids->array->size() == 1);
    const Object* contents = entry(doc, &(*kids->array)[0], "Contents");
    ASSERT_TRUE(contents && contents->is_stream());
    // 1 << 20 caps the decoded size at 1 MiB; the fixture streams are far smaller.
    auto decoded = decode_stream(doc, *contents->stream, 1 << 20);
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_EQ(*decoded, kContent);
    const Object* metadata = entry(doc, entry(doc, &trailer, "Root"), "Metadata");
    ASSERT_TRUE(metadata && metadata->is_stream());
    auto xmp = decode_stream(doc, *metadata->stream, 1 << 20);
    ASSERT_TRUE(xmp) << xmp.error().message;
    EXPECT_EQ(*xmp, kMetadata);
}

// With --object-streams=generate, qpdf writes a cross-reference stream and packs objects into
// object streams. This checks that at least one entry is of the compressed type and that objects
// read from object streams match the fixture.
TEST_F(Qpdf, ObjectStreamsWrittenByQpdf) {
    std::string bytes = rewrite("--object-streams=generate");
    auto doc = load(std::make_shared<const std::string>(bytes));
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_TRUE(doc->xref_is_stream());
    size_t compressed = 0;
    // Adding the bool counts each compressed entry as 1.
    for (const auto& [number, e] : doc->xref_entries()) compressed += e.type == XrefEntry::Type::Compressed;
    EXPECT_GT(compressed, 0u);
    expect_plain_content(*doc);
}

// Every case encrypts with an empty user password, so the reader must open each file without being
// given a password. The cases cover RC4 40- and 128-bit, AES-128, AES-256 revisions 5 and 6,
// object streams, cleartext metadata and restricted permissions.
TEST_F(Qpdf, EmptyUserPasswordDecrypts) {
    struct Case {
        const char* what;
        const char* arguments;
    };
    for (const Case& c : {Case{"RC4 40", "--encrypt '' owner 40 --"},
                          Case{"RC4 128", "--encrypt '' owner 128 --use-aes=n --"},
                          Case{"AES-128", "--encrypt '' owner 128 --use-aes=y --"},
                          Case{"AES-128, object streams", "--object-streams=generate --encrypt '' owner 128 --use-aes=y --"},
                          Case{"AES-256 revision 6", "--encrypt '' owner 256 --"},
                          Case{"AES-256 revision 5", "--encrypt '' owner 256 --force-R5 --"},
                          Case{"AES-256, object streams", "--object-streams=generate --encrypt '' owner 256 --"},
                          Case{"AES-128, clear metadata", "--encrypt '' owner 128 --use-aes=y --cleartext-metadata --"},
                          Case{"restricted permissions", "--encrypt '' owner 128 --use-aes=y --print=none --modify=none --"}}) {
        SCOPED_TRACE(c.what);
        std::string bytes = rewrite(c.arguments);
        std::smatch m;
        // The /Encrypt reference and the /P value are taken from qpdf's raw output before loading,
        // so the expectations come from the file rather than from the reader.
        ASSERT_TRUE(std::regex_search(bytes, m, std::regex("/Encrypt (\\d+) (\\d+) R")));
        PdfObjectId encrypt_id{uint32_t(std::stoul(m[1])), uint16_t(std::stoul(m[2]))};
        std::smatch p;
        // /P can be negative, as it is when permissions are restricted, hence the optional minus
        // sign.
        ASSERT_TRUE(std::regex_search(bytes, p, std::regex("/P (-?\\d+)")));

        auto doc = load(std::make_shared<const std::string>(bytes));
        ASSERT_TRUE(doc) << doc.error().message;
        ASSERT_TRUE(doc->encryption());
        EXPECT_EQ(doc->encryption()->permissions, std::stoll(p[1]));
        EXPECT_EQ(doc->encryption()->dictionary_id, encrypt_id);
        // After decryption the /Encrypt dictionary is expected to be gone from both the object
        // table and the trailer, while /ID stays. Its id and /P survive only in encryption().
        EXPECT_EQ(doc->find(encrypt_id), nullptr);
        EXPECT_EQ(doc->trailer_dictionary()->find("Encrypt"), nullptr);
        EXPECT_NE(doc->trailer_dictionary()->find("ID"), nullptr);
        EXPECT_FALSE(doc->cannot_open());
        expect_plain_content(*doc);
    }
}

// A non-empty user password means the empty password cannot open the file. Loading must still
// succeed, report UserPasswordRequired with no encryption info, and leave the /Encrypt dictionary
// readable as stored.
TEST_F(Qpdf, WrongPasswordLoadsAsStored) {
    for (const char* arguments : {"--encrypt user owner 128 --use-aes=y --", "--encrypt user owner 40 --",
                                  "--object-streams=generate --encrypt user owner 256 --"}) {
        SCOPED_TRACE(arguments);
        std::string bytes = rewrite(arguments);
        auto doc = load(std::make_shared<const std::string>(bytes));
        ASSERT_TRUE(doc) << doc.error().message;
        EXPECT_FALSE(doc->encryption());
        EXPECT_EQ(doc->cannot_open(), security::CannotOpen::UserPasswordRequired);
        const Object* encrypt = doc->trailer_dictionary()->find("Encrypt");
        ASSERT_TRUE(encrypt && encrypt->is_reference());
        const Object* dict = doc->find(encrypt->reference);
        ASSERT_TRUE(dict && dict->is_dictionary());
        EXPECT_TRUE(dict->dictionary->find("Filter")->is_name("Standard"));
    }
}

// An unrecognised /Filter leaves the file loaded as stored, with /Encrypt, its object and
// undecrypted strings all kept. A null /Encrypt counts as no encryption at all, so cannot_open
// reports nothing.
TEST(Security, UnsupportedHandlerAndNullEncryptLoadAsStored) {
    test_support::PdfWriter w;
    w.add_object(1, "<< /Type /Catalog /Title (as stored) >>");
    w.add_object(2, "<< /Filter /FooSecurity /V 1 /R 2 /O <00> /U <00> /P -4 >>");
    w.finish_table("/Root 1 0 R /Encrypt 2 0 R");
    auto doc = load(w.shared());
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_FALSE(doc->encryption());
    EXPECT_NE(doc->trailer_dictionary()->find("Encrypt"), nullptr);
    EXPECT_NE(doc->find(2, 0), nullptr);
    EXPECT_EQ(doc->find(1, 0)->dictionary->find("Title")->bytes(), "as stored");

    test_support::PdfWriter n;
    n.add_object(1, "<< /Type /Catalog /Title (plain) >>");
    n.finish_table("/Root 1 0 R /Encrypt null");
    auto plain = load(n.shared());
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_FALSE(plain->encryption());
    EXPECT_FALSE(plain->cannot_open());
    EXPECT_EQ(plain->find(1, 0)->dictionary->find("Title")->bytes(), "plain");
}

// Every document the empty password does not open says why; a well-formed
// dictionary of each standard revision whose /U the empty password does not
// match needs a user password.
TEST(Security, WhyTheEmptyPasswordDoesNotOpen) {
    using enum security::CannotOpen;
    // 64 and 96 hex digits give 32- and 48-byte strings, the /O and /U lengths used by revisions
    // 2–4 and 5–6 respectively.
    const std::string zeros32 = "<" + std::string(64, '0') + ">", zeros48 = "<" + std::string(96, '0') + ">";
    // Shared by the revision 6, revision 7 and short /U cases so that only the field under test
    // differs.
    const std::string aes256_filters = " /CF << /StdCF << /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF";
    const struct {
        const char* what;
        std::string encrypt;  // the trailer's /Encrypt value
        std::string object2;  // empty: no object 2
        security::CannotOpen reason;
    } cases[] = {
        {"RC4 revision 2", "2 0 R", "<< /Filter /Standard /V 1 /R 2 /O " + zeros32 + " /U " + zeros32 + " /P -4 >>",
         UserPasswordRequired},
        {"AES-128 revision 4", "2 0 R",
         "<< /Filter /Standard /V 4 /R 4 /O " + zeros32 + " /U " + zeros32 +
             " /P -4 /CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF /StrF /StdCF >>",
         UserPasswordRequired},
        {"AES-256 revision 6", "2 0 R",
         "<< /Filter /Standard /V 5 /R 6 /O " + zeros48 + " /U " + zeros48 + " /OE " + zeros32 + " /UE " + zeros32 +
             " /Perms <00000000000000000000000000000000> /P -4" + aes256_filters + " >>",
         UserPasswordRequired},
        {"another handler", "2 0 R", "<< /Filter /Adobe.PubSec /V 4 /R 4 /P -4 >>", UnsupportedHandler},
        {"revision 7", "2 0 R",
         "<< /Filter /Standard /V 5 /R 7 /O " + zeros48 + " /U " + zeros48 + " /UE " + zeros32 + " /P -4" +
             aes256_filters + " >>",
         UnsupportedRevision},
        {"version 3", "2 0 R", "<< /Filter /Standard /V 3 /R 3 /O " + zeros32 + " /U " + zeros32 + " /P -4 >>",
         UnsupportedRevision},
        {"no /Filter", "2 0 R", "<< /V 1 /R 2 /O " + zeros32 + " /U " + zeros32 + " /P -4 >>", MalformedDictionary},
        {"no /U", "2 0 R", "<< /Filter /Standard /V 1 /R 2 /O " + zeros32 + " /P -4 >>", MalformedDictionary},
        {"/U too short for revision 6", "2 0 R",
         "<< /Filter /Standard /V 5 /R 6 /O " + zeros48 + " /U <00> /UE " + zeros32 + " /P -4" + aes256_filters + " >>",
         MalformedDictionary},
        {"an unknown crypt filter", "2 0 R",
         "<< /Filter /Standard /V 4 /R 4 /O " + zeros32 + " /U " + zeros32 + " /P -4 /StmF /NoSuchCF >>",
         MalformedDictionary},
        {"a reference to no object", "7 0 R", "", MalformedDictionary},
        {"not a dictionary", "2 0 R", "(Standard)", MalformedDictionary},
        {"a direct number", "5", "", MalformedDictionary},
    };
    // Each case builds a catalog plus an optional object 2. It expects load to succeed, report no
    // encryption and give the listed reason. /Encrypt must also stay in the trailer even when it
    // is malformed or names no object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::PdfWriter w;
        w.add_object(1, "<< /Type /Catalog >>");
        if (!c.object2.empty()) w.add_object(2, c.object2);
        w.finish_table("/Root 1 0 R /Encrypt " + c.encrypt + " /ID [<0123456789abcdef> <0123456789abcdef>]");
        auto doc = load(w.shared());
        ASSERT_TRUE(doc) << doc.error().message;
        EXPECT_FALSE(doc->encryption());
        EXPECT_EQ(doc->cannot_open(), c.reason);
        EXPECT_NE(doc->trailer_dictionary()->find("Encrypt"), nullptr);
    }
}

}  // namespace
}  // namespace tessora::pdf
