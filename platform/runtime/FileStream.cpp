/*
 * Reads and writes a file at explicit offsets: pread and pwrite are given position_, and the
 * kernel's own file offset is not used. A read smaller than the buffer fills it from position_,
 * and later reads are served from it while position_ lies in the range it holds. Moving the
 * position keeps the buffer, but writing or resizing empties it, so that the next read fetches
 * current bytes. Writes are not buffered.
 */
#include "runtime/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace rt {

namespace {
std::string Reason() { return std::strerror(errno); }
}  // namespace

FileStream::FileStream(const std::string& path, FileMode mode, FileAccess access, int32_t bufferSize)
    : path_(path), access_(access) {
    int flags = O_CLOEXEC;
    flags |= access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    switch (mode) {
        case FileMode::Open: break;
        case FileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
        case FileMode::Create: flags |= O_CREAT | O_TRUNC; break;
        case FileMode::OpenOrCreate: flags |= O_CREAT; break;
    }
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) throw IOException("Could not open file '" + path + "': " + Reason());
    struct stat st{};
    // A folder can be opened for reading, so it is refused here. The descriptor is closed before
    // the throw because the destructor does not run when a constructor fails.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw IOException("Could not open file '" + path + "': it is a folder");
    }
    // Zero or less gives a one-byte buffer, and each non-empty read then goes straight to the
    // file.
    buffer_.resize(size_t(bufferSize > 0 ? bufferSize : 1));
}

FileStream::~FileStream() {
    if (fd_ >= 0) ::close(fd_);
}

int32_t FileStream::Read(std::span<uint8_t> out) {
    CheckOpen();
    if (access_ == FileAccess::Write) NotSupported("Read");
    // The count is returned as int32_t, so a longer span is cut to fit.
    if (out.size() > size_t(std::numeric_limits<int32_t>::max())) out = out.first(size_t(std::numeric_limits<int32_t>::max()));
    size_t done = 0;
    // What the buffer already holds.
    if (position_ >= bufferStart_ && position_ < bufferStart_ + int64_t(bufferLength_)) {
        const size_t at = size_t(position_ - bufferStart_);
        const size_t n = std::min(out.size(), bufferLength_ - at);
        std::memcpy(out.data(), buffer_.data() + at, n);
        done = n;
        position_ += int64_t(n);
    }
    // Buffered bytes are returned without topping up from the file: with 4096 bytes held from
    // offset 0 and position_ at 4090, a request for 10 gives 6. A short count is thus not the end
    // of the file; 0 for a non-empty span is.
    if (done == out.size() || done > 0) return int32_t(done);
    if (out.size() >= buffer_.size()) {
        // Large reads go straight to the caller.
        for (;;) {
            const ssize_t r = ::pread(fd_, out.data(), out.size(), position_);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw IOException("Reading '" + path_ + "' failed: " + Reason());
            position_ += r;
            return int32_t(r);
        }
    }
    ssize_t r;
    do r = ::pread(fd_, buffer_.data(), buffer_.size(), position_);
    while (r < 0 && errno == EINTR);
    if (r < 0) throw IOException("Reading '" + path_ + "' failed: " + Reason());
    bufferStart_ = position_;
    bufferLength_ = size_t(r);
    const size_t n = std::min(out.size(), bufferLength_);
    std::memcpy(out.data(), buffer_.data(), n);
    position_ += int64_t(n);
    return int32_t(n);
}

int32_t FileStream::ReadByte() {
    uint8_t b = 0;
    return Read(std::span<uint8_t>(&b, 1)) == 1 ? b : -1;
}

void FileStream::Write(std::span<const uint8_t> bytes) {
    CheckOpen();
    if (access_ == FileAccess::Read) NotSupported("Write");
    bufferLength_ = 0;
    size_t done = 0;
    // pwrite may take only part of the bytes. position_ moves with each part, so after a failure
    // it stands just past what was written.
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, position_);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw IOException("Writing '" + path_ + "' failed: " + Reason());
        done += size_t(w);
        position_ += w;
    }
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    CheckOpen();
    int64_t base = 0;
    switch (origin) {
        case SeekOrigin::Begin: base = 0; break;
        case SeekOrigin::Current: base = position_; break;
        // An offset of -10 in a 100-byte file gives 90.
        case SeekOrigin::End: base = Length(); break;
    }
    const int64_t target = base + offset;
    if (target < 0) throw IOException("An attempt was made to move the position before the beginning of the stream.");
    position_ = target;
    return position_;
}

int64_t FileStream::Position() const {
    CheckOpen();
    return position_;
}

void FileStream::Position(int64_t value) {
    CheckOpen();
    if (value < 0) throw std::out_of_range("Non-negative number required.");
    position_ = value;
}

int64_t FileStream::Length() const {
    CheckOpen();
    struct stat st{};
    if (::fstat(fd_, &st) != 0) throw IOException("Reading the size of '" + path_ + "' failed: " + Reason());
    return int64_t(st.st_size);
}

void FileStream::SetLength(int64_t value) {
    CheckOpen();
    if (access_ == FileAccess::Read) NotSupported("SetLength");
    bufferLength_ = 0;
    if (::ftruncate(fd_, value) != 0) throw IOException("Resizing '" + path_ + "' failed: " + Reason());
}

// Write has already handed its bytes to the system, so none wait here.
void FileStream::Flush() { CheckOpen(); }

void FileStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Keeps the destructor or a second Close from closing a number the system may have given to
    // another file.
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    bufferLength_ = 0;
    Stream::Close();
}

}  // namespace rt
