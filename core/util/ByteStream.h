#pragma once
// Minimal byte reader and writer for the binary formats: a bounds-checked
// reader over borrowed bytes and a writer that appends to a vector. Reading
// past the end raises EndOfStreamError; nothing is ever read out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace BF {

class EndOfStreamError : public std::runtime_error {
public:
    EndOfStreamError() : std::runtime_error("Unable to read beyond the end of the stream.") {}
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) noexcept : bytes_(bytes) {}
    uint8_t ReadByte() {
        if (pos_ >= bytes_.size()) throw EndOfStreamError();
        return bytes_[pos_++];
    }
    size_t Position() const noexcept { return pos_; }
    size_t Remaining() const noexcept { return bytes_.size() - pos_; }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

class ByteWriter {
public:
    void Write(uint8_t b) { bytes.push_back(b); }
    std::vector<uint8_t> bytes;
};

}  // namespace BF
