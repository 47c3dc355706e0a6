#include "rules/validation.h"

#include "base/input_buffer.h"
#include "rules/profiles.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tessora::rules::validation {

using rules::profiles::is_implemented;

namespace {

ValidationError io_error(int error_number) { return ValidationError::io(std::strerror(error_number)); }

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// A call interrupted by a signal is retried unless the caller's check, which
// has run the signal's handlers, asks to stop.
// The check may clobber errno, which the caller still reports.
bool retry_after(int error_number, const SignalCheck& on_signal) {
    if (error_number != EINTR) return false;
    const bool stop = on_signal && on_signal();
    errno = error_number;
    return !stop;
}

}  // namespace

Result<std::string, ValidationError> read_file(std::string_view path, uint64_t max_input_size,
                                               const SignalCheck& on_signal) {
    // A NUL would silently cut the path short and open another file.
    if (path.find('\0') != std::string_view::npos) {
        return unexpected(ValidationError::io("file name contained an unexpected NUL byte"));
    }
    const std::string c_path(path);
    int fd;
    do {
        fd = ::open(c_path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && retry_after(errno, on_signal));
    if (fd < 0) return unexpected(io_error(errno));
    const FileCloser closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) return unexpected(io_error(errno));
    const uint64_t size = info.st_size > 0 ? uint64_t(info.st_size) : 0;
    if (size > max_input_size) return unexpected(ValidationError(PdfError::input_too_large(size, max_input_size)));

    // One byte past the limit tells a file that grew after the size check.
    const uint64_t read_cap =
        max_input_size == std::numeric_limits<uint64_t>::max() ? max_input_size : max_input_size + 1;
    const size_t first_size = size_t(std::min<uint64_t>(read_cap, size > 0 ? size + 1 : 4096));
    std::string bytes = input_buffer(first_size);
    bytes.resize(first_size);
    uint64_t filled = 0;
    while (filled < read_cap) {
        if (filled == bytes.size()) {
            bytes.resize(size_t(std::min<uint64_t>(read_cap, uint64_t(bytes.size()) * 2)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (retry_after(errno, on_signal)) continue;
            return unexpected(io_error(errno));
        }
        if (n == 0) break;
        filled += uint64_t(n);
    }
    if (filled > max_input_size) {
        return unexpected(ValidationError(PdfError::input_too_large(filled, max_input_size)));
    }
    bytes.resize(size_t(filled));
    return bytes;
}

Result<void, ValidationError> check_given_profile(std::optional<ValidationProfile> profile) {
    if (profile && !is_implemented(*profile)) return unexpected(ValidationError::unsupported_profile(*profile));
    return {};
}

}  // namespace tessora::rules::validation
