/*
 * Serves small reads from buffer_, where next_ to end_ marks the bytes fetched from the base but
 * not yet handed out. Fill replaces that window once it is used up, and Seek and Close discard it.
 * The base therefore runs ahead of the caller by end_ - next_ bytes.
 */
#include "core/tables/ReadBufferStream.h"

#include <algorithm>
#include <cstring>

namespace BF {

ReadBufferStream::ReadBufferStream(rt::Ref<rt::Stream> base, int32_t bufferSize)
    : base_(std::move(base)), buffer_(size_t(std::max<int32_t>(bufferSize, 16))) {}

ReadBufferStream::~ReadBufferStream() {
    try {
        // An exception leaving a destructor would end the program.
        Close();
    } catch (...) {
    }
}

bool ReadBufferStream::Fill() {
    next_ = end_ = 0;
    const int32_t n = base_->Read(buffer_);
    if (n <= 0) return false;
    end_ = size_t(n);
    return true;
}

int32_t ReadBufferStream::ReadByteSlow() {
    CheckOpen();
    if (!Fill()) return -1;
    return buffer_[next_++];
}

int32_t ReadBufferStream::Read(std::span<uint8_t> out) {
    CheckOpen();
    if (out.empty()) return 0;
    if (next_ == end_) {
        // A large read goes straight to the base.
        if (out.size() >= buffer_.size()) return base_->Read(out);
        if (!Fill()) return 0;
    }
    // May return less than asked: with 10 bytes buffered, a request for 50 gets 10.
    const size_t n = std::min(out.size(), end_ - next_);
    std::memcpy(out.data(), buffer_.data() + next_, n);
    next_ += n;
    return int32_t(n);
}

int64_t ReadBufferStream::Position() const {
    CheckOpen();
    // With the base at 100 and 54 bytes still buffered, the caller is at 46.
    return base_->Position() - int64_t(end_ - next_);
}

void ReadBufferStream::Position(int64_t value) { Seek(value, rt::SeekOrigin::Begin); }

int64_t ReadBufferStream::Seek(int64_t offset, rt::SeekOrigin origin) {
    CheckOpen();
    if (origin == rt::SeekOrigin::Current) {
        // Made absolute first, because the base's own position is ahead of the caller's.
        offset = Position() + offset;
        origin = rt::SeekOrigin::Begin;
    }
    next_ = end_ = 0;
    return base_->Seek(offset, origin);
}

int64_t ReadBufferStream::Length() const {
    CheckOpen();
    return base_->Length();
}

int64_t ReadBufferStream::BytesLeft() const {
    if (!CanSeek()) return -1;
    return std::max<int64_t>(0, Length() - Position());
}

void ReadBufferStream::Close() {
    if (IsClosed()) return;
    Stream::Close();
    buffer_.clear();
    buffer_.shrink_to_fit();
    next_ = end_ = 0;
    base_->Close();
}

}  // namespace BF
