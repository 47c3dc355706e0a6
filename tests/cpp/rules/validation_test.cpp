/*
 * Tests the validation entry points and read_file. It checks the inclusive size limit and that
 * system errors become Io errors carrying the system's message. It checks that a profile with no
 * implementation is refused before the path is read, and that a finished validation leaves no kept
 * mapping behind. TempFile gives each test a file on disk that is removed when the object goes out
 * of scope.
 */
#include "rules/validation.h"

#include "pdf/byte_buffer.h"
#include "support/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tessora {
namespace {

using enum ValidationProfile;

// Names each file by process id and a counter, so files within a run differ and runs side by side
// do not collide; the destructor removes the file.
class TempFile {
public:
    explicit TempFile(const std::string& contents) {
        path_ = (std::filesystem::temp_directory_path() / ("tessora-read-" + std::to_string(::getpid()) + "-" +
                                                           std::to_string(counter_++)))
                    .string();
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the constructor returns.
        std::ofstream(path_, std::ios::binary) << contents;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};

// Ten bytes pass a limit of exactly 10 and fail a limit of 9; the error message names both sizes.
TEST(ReadFile, SizeLimitIsInclusive) {
    TempFile file("0123456789");
    auto exact = rules::validation::read_file(file.path(), 10);
    ASSERT_TRUE(exact);
    EXPECT_EQ(*exact, "0123456789");

    auto over = rules::validation::read_file(file.path(), 9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().to_string(), "input is 10 bytes, exceeding the 9-byte limit");

    auto unlimited = rules::validation::read_file(file.path(), UINT64_MAX);
    ASSERT_TRUE(unlimited);
    EXPECT_EQ(*unlimited, "0123456789");

    TempFile empty("");
    // A limit of zero still admits an empty file, because 0 does not exceed 0.
    auto nothing = rules::validation::read_file(empty.path(), 0);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, "");
}

TEST(ReadFile, SystemErrorsAreIo) {
    auto missing = rules::validation::read_file("/nonexistent/tessora/file.pdf", 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ValidationError::Kind::Io);
    EXPECT_EQ(missing.error().to_string(), "could not read input: No such file or directory");

    // Opening a directory fails with the system's "Is a directory" text instead of yielding empty
    // content.
    auto directory = rules::validation::read_file(std::filesystem::temp_directory_path().string(), UINT64_MAX);
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().to_string(), "could not read input: Is a directory");

    // A NUL inside the path must not open the file named by its first part.
    TempFile file("x");
    auto cut = rules::validation::read_file(file.path() + std::string("\0.pdf", 5), 100);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, ValidationError::Kind::Io);
}

// The path does not exist, yet each error is unsupported_profile rather than Io, which shows the
// profile check runs before any read; the bytes entry point behaves the same way with an empty
// buffer.
TEST(EntryPoints, UnimplementedProfileIsRefusedBeforeTheFileIsTouched) {
    for (ValidationProfile p : {PdfA4, PdfA4e, PdfA4f, PdfUa2}) {
        auto r = rules::validation::validate_pdf("/nonexistent/file.pdf", p, SafetyLimits{});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), ValidationError::unsupported_profile(p));
        auto c = rules::validation::is_pdf_compliant("/nonexistent/file.pdf", p, SafetyLimits{});
        ASSERT_FALSE(c);
        EXPECT_EQ(c.error(), ValidationError::unsupported_profile(p));
    }
    auto bytes = rules::validation::validate_pdf_bytes(std::make_shared<const std::string>(), PdfA4, SafetyLimits{});
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().to_string(), "validation profile PDF/A-4 is not implemented yet");
}

TEST(EntryPoints, MissingFileIsIo) {
    // With no profile, there is nothing to refuse, so the missing file surfaces as an Io error;
    // only the prefix is checked, since the system's text follows it.
    auto r = rules::validation::validate_pdf("/nonexistent/file.pdf", std::nullopt, SafetyLimits{});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().to_string().starts_with("could not read input: "));
}

TEST(EntryPoints, OversizedBytesAreRefused) {
    SafetyLimits limits;
    limits.max_input_size = 3;
    // The bytes entry point applies max_input_size to the buffer just as read_file applies it to
    // the file: 4 bytes against a limit of 3 gives the same message form.
    auto r = rules::validation::is_pdf_compliant_bytes(std::make_shared<const std::string>("%PDF"), PdfA1b, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "input is 4 bytes, exceeding the 3-byte limit");
}

// A page whose content inflates into a mapping of its own: the mapping its
// release leaves kept goes when the validation ends, whichever way it ends.
TEST(EntryPoints, NoMappingIsKeptAfterAValidation) {
    // A fixed seed makes the content identical on every run; the loop stops once at least 600 <<
    // 10 = 614400 bytes of move-to lines have been written.
    std::string content;
    uint32_t state = 7;
    while (content.size() < (600 << 10)) {
        state = state * 1664525u + 1013904223u;
        content += std::to_string(state % 100000) + ' ' + std::to_string(state >> 15) + " m\n";
    }
    test_support::PdfWriter writer;
    writer.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    writer.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    writer.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    writer.add_stream(4, "/Filter /FlateDecode", test_support::flate_compress(content));
    writer.finish_table("/Root 1 0 R");

    auto report = rules::validation::validate_pdf_bytes(writer.shared(), PdfA2b, SafetyLimits{});
    ASSERT_TRUE(report);
    // Checked after each entry point, so a mapping left kept by either one would show up here.
    EXPECT_EQ(pdf::take_kept_mapping(4096), nullptr);
    auto compliant = rules::validation::is_pdf_compliant_bytes(writer.shared(), PdfA2b, SafetyLimits{});
    ASSERT_TRUE(compliant);
    EXPECT_EQ(pdf::take_kept_mapping(4096), nullptr);
}

}  // namespace
}  // namespace tessora
