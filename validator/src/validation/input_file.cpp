#include "validation/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include "platform/checked_arithmetic.hpp"

namespace vornel::validation {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

Unexpected<InputFileError> os_error(int code) { return unexpected(InputFileError(IoError::from_errno(code))); }

// Bytes asked of one read() when the size is not known in advance.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;
// read() transfers at most this much at once on Linux; asking for more is
// allowed but pointless.
constexpr std::uint64_t kMaxReadRequest = 0x7ffff000;

}  // namespace

Expected<std::vector<std::uint8_t>, InputFileError> read_input_file(const std::filesystem::path& path,
                                                                     std::uint64_t max_input_size) {
    int raw_fd;
    do {
        raw_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (raw_fd < 0 && errno == EINTR);
    if (raw_fd < 0) return os_error(errno);
    const FileDescriptor fd(raw_fd);

    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return os_error(errno);
    const bool regular = S_ISREG(status.st_mode);
    const std::uint64_t reported_size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (regular && reported_size > max_input_size) {
        return unexpected(InputFileError(PdfError::input_too_large(reported_size, max_input_size)));
    }

    // The descriptor was opened without blocking only so that opening a FIFO
    // cannot wait for a writer; reads block as usual (a FIFO without a writer
    // reads as empty).
    if (const int flags = ::fcntl(fd.get(), F_GETFL); flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }

    // One byte past the limit is enough to know the input is too large.
    const std::uint64_t cap = saturating_add(max_input_size, 1);
    std::vector<std::uint8_t> bytes;
    try {
        // A regular file is read into a buffer of its size plus the one byte
        // that shows whether it grew; anything else grows the buffer as data
        // arrives.
        std::uint64_t initial = regular ? reported_size + 1 : kReadChunk;
        initial = std::min<std::uint64_t>({initial, cap, std::numeric_limits<std::size_t>::max()});
        bytes.resize(static_cast<std::size_t>(initial));
        std::size_t filled = 0;
        while (filled < cap) {
            if (filled == bytes.size()) {
                const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() * std::uint64_t{2}, kReadChunk);
                bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(grown, cap)));
            }
            const std::uint64_t want = std::min<std::uint64_t>(bytes.size() - filled, kMaxReadRequest);
            const ssize_t got = ::read(fd.get(), bytes.data() + filled, static_cast<std::size_t>(want));
            if (got < 0) {
                if (errno == EINTR) continue;
                return os_error(errno);
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);
    }
    if (bytes.size() > max_input_size) {
        return unexpected(InputFileError(PdfError::input_too_large(bytes.size(), max_input_size)));
    }
    return bytes;
}

}  // namespace vornel::validation
