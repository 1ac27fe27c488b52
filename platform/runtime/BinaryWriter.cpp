/*
 * Lays out each number in a stack buffer and passes it to the stream in one write; strings go out
 * as a length and then their bytes.
 */
#include "runtime/BinaryWriter.h"

#include <bit>
#include <limits>

namespace rt {

void BinaryWriter::WriteFixed(uint64_t value, int bytes) {
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i) b[i] = uint8_t(value >> (8 * i));
    stream_->Write(std::span<const uint8_t>(b, size_t(bytes)));
}

void BinaryWriter::Write(float value) { WriteFixed(std::bit_cast<uint32_t>(value), 4); }
void BinaryWriter::Write(double value) { WriteFixed(std::bit_cast<uint64_t>(value), 8); }

void BinaryWriter::Write7BitEncodedInt(int32_t value) {
    uint8_t b[5];
    int n = 0;
    uint32_t v = uint32_t(value);
    while (v >= 0x80) {
        // The cast keeps the low bits and 0x80 marks that more follow: 300 becomes AC 02.
        b[n++] = uint8_t(v | 0x80);
        v >>= 7;
    }
    b[n++] = uint8_t(v);
    stream_->Write(std::span<const uint8_t>(b, size_t(n)));
}

void BinaryWriter::Write(std::string_view text) {
    // Checked before anything is written, so a refused string leaves the stream unchanged.
    if (text.size() > size_t(std::numeric_limits<int32_t>::max())) throw std::length_error("String too long to write.");
    Write7BitEncodedInt(int32_t(text.size()));
    stream_->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace rt
