/*
 * Maps positions inside a window to absolute positions in a base stream. start_, readPos_ and end_
 * are absolute, and the start is subtracted only when a position is returned. Position and Seek
 * check the target and then share MoveTo, while the reads clamp to end_ and advance readPos_ by
 * what the base delivered.
 */
#include "resources/packs/StreamOffset.h"

#include <algorithm>

#include "runtime/TypeErrors.h"

namespace BF {

int32_t StreamWindow::Read(std::span<uint8_t> buffer) {
    CheckOpen();
    const int64_t n = std::min<int64_t>(int64_t(buffer.size()), end_ - readPos_);
    if (n <= 0) return 0;
    const int32_t got = Base().Read(buffer.first(size_t(n)));
    if (got > 0) readPos_ += got;
    return got > 0 ? got : 0;
}

int32_t StreamWindow::ReadByte() {
    CheckOpen();
    if (readPos_ >= end_) return -1;
    const int32_t b = Base().ReadByte();
    if (b >= 0) ++readPos_;
    return b;
}

void StreamWindow::MoveTo(int64_t target) {
    // StreamOffset asks for a move even when target equals readPos_, because the base may stand
    // elsewhere. With the base at 40, start 10 and length 20 the window is 50 to 70, and
    // Position(0) is what brings the base to 50.
    if (AlwaysReposition() || target != readPos_) {
        Reposition(target);
        readPos_ = target;
    }
}

void StreamWindow::Position(int64_t value) {
    CheckOpen();
    if (value < 0) throw rt::ArgumentException("Negative position is invalid");
    // A sum past the int64 range lies past the end as well.
    int64_t target = 0;
    // The end itself is allowed: a 20-byte window accepts 20, where reads give 0 bytes, and
    // refuses 21.
    if (__builtin_add_overflow(start_, value, &target) || target > end_)
        throw rt::InvalidOperationException("Cannot seek past end");
    MoveTo(target);
}

int64_t StreamWindow::Seek(int64_t offset, rt::SeekOrigin origin) {
    CheckOpen();
    int64_t base = start_;
    if (origin == rt::SeekOrigin::Current) base = readPos_;
    else if (origin == rt::SeekOrigin::End) base = end_;
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) {
        // Only a huge offset overflows: past the end when positive, before the start when negative.
        if (offset > 0) throw rt::IOException("Cannot seek past end");
        throw rt::ArgumentException("Negative position is invalid");
    }
    if (target < start_) throw rt::ArgumentException("Negative position is invalid");
    if (target > end_) throw rt::IOException("Cannot seek past end");
    MoveTo(target);
    return readPos_ - start_;
}

StreamOffset::StreamOffset(rt::Ref<rt::Stream> stream, int64_t start, int64_t length)
    : StreamWindow(stream->Position() + start, std::max<int64_t>(length, 0)), baseStream_(std::move(stream)) {}

void StreamOffset::Reset(int64_t start, int64_t length) {
    // Counts from the base's present position, not from the old window, so calling it again after
    // the base has moved gives a different range.
    start_ = baseStream_->Position() + start;
    length_ = std::max<int64_t>(length, 0);
    readPos_ = start_;
    end_ = start_ + length_;
}

}  // namespace BF
