#pragma once
// Read-only windows over a byte range of a larger stream or file. Positions
// count from the window's start; reads stop at its end and take bytes from
// wherever the base stream stands (a read never repositions the base).
//   StreamOffset                    borrows a stream someone else owns
//   Archive::PartialInputStream     owns its stream or file   (Archive.h)
//   Archive::DStream                opens its file on first use (Archive.h)
#include <cstdint>

#include "runtime/FileStream.h"
#include "runtime/Stream.h"

namespace BF {

// The position rules the three windows share.
class StreamWindow : public rt::Stream {
public:
    int32_t Read(std::span<uint8_t> buffer) override;
    int32_t ReadByte() override;
    bool CanRead() const noexcept override { return true; }
    bool CanSeek() const noexcept override { return true; }
    bool CanWrite() const noexcept override { return false; }
    int64_t Length() const override { return length_; }
    int64_t Position() const override { return readPos_ - start_; }
    // Below the start: rt::ArgumentException "Negative position is invalid";
    // past the end: rt::InvalidOperationException "Cannot seek past end".
    void Position(int64_t value) override;
    // The same checks; past the end raises rt::IOException.
    int64_t Seek(int64_t offset, rt::SeekOrigin origin) override;
    void Write(std::span<const uint8_t>) override { NotSupported("Write"); }
    void SetLength(int64_t) override { NotSupported("SetLength"); }
    void Flush() override {}

protected:
    StreamWindow(int64_t start, int64_t length) : start_(start), length_(length), readPos_(start), end_(start + length) {}
    // The base stream, opened when needed.
    virtual rt::Stream& Base() = 0;
    // Whether moving to the current read position needs the base repositioned.
    virtual bool AlwaysReposition() const noexcept { return false; }
    // Moves the base to `target` (a window that reads at its own position
    // has nothing to move).
    virtual void Reposition(int64_t target) { Base().Position(target); }
    void MoveTo(int64_t target);

    int64_t start_;
    int64_t length_;
    int64_t readPos_;
    int64_t end_;
};

class StreamOffset final : public StreamWindow {
public:
    // The window begins `start` bytes past the base stream's current position.
    StreamOffset(rt::Ref<rt::Stream> stream, int64_t start, int64_t length);
    // Re-aims the window, `start` counting from where the base stream stands,
    // without moving it.
    void Reset(int64_t start, int64_t length);
    rt::Stream& BaseStream() const noexcept { return *baseStream_; }
    int64_t StartPosition() const noexcept { return start_; }
    // Does nothing: the base belongs to someone else.
    void Close() override {}

protected:
    rt::Stream& Base() override { return *baseStream_; }
    bool AlwaysReposition() const noexcept override { return true; }

private:
    rt::Ref<rt::Stream> baseStream_;
};

}  // namespace BF
