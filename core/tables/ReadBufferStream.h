#pragma once
// A read-only stream that reads its base in large blocks, so byte-wise cell
// readers (varints, flags) cost a buffer step instead of a call into the base
// (an inflating stream inflates per call). Closing it closes the base.
//
// Over a seekable base it is seekable too: its position is the base's less
// what is buffered, so readers can still bound counts by the bytes left.
#include <cstdint>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class ReadBufferStream final : public rt::Stream {
public:
    explicit ReadBufferStream(rt::Ref<rt::Stream> base, int32_t bufferSize = 64 * 1024);
    ~ReadBufferStream() override;

    rt::Stream& BaseStream() const noexcept { return *base_; }

    bool CanRead() const noexcept override { return !IsClosed(); }
    bool CanSeek() const noexcept override { return !IsClosed() && base_->CanSeek(); }

    int32_t Read(std::span<uint8_t> buffer) override;
    int32_t ReadByte() override {
        if (next_ < end_) return buffer_[next_++];
        return ReadByteSlow();
    }
    int64_t Seek(int64_t offset, rt::SeekOrigin origin) override;
    int64_t Position() const override;
    void Position(int64_t value) override;
    int64_t Length() const override;
    void Close() override;

    // Bytes from the position to the end; -1 when the base cannot tell.
    int64_t BytesLeft() const;

private:
    int32_t ReadByteSlow();
    bool Fill();
    rt::Ref<rt::Stream> base_;
    std::vector<uint8_t> buffer_;
    size_t next_ = 0;
    size_t end_ = 0;
};

}  // namespace BF
