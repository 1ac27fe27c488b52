/*
 * Stores bits in a byte vector, with ByteOf turning a position into a checked byte index for both
 * Get and Set. The whole-array operations work on bytes and ignore the width.
 */
#include "core/containers/ArrayBit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/log/Log.h"

namespace BF {

// Width 10 gives 2 bytes, and a negative width gives none. The byte count reads size, so size must
// stay declared before bytes.
ArrayBit::ArrayBit(int32_t width) : size(std::max(width, 0)), bytes((size_t(size) + 7) / 8) {}

ArrayBit::ArrayBit(std::vector<uint8_t> b) : size(static_cast<int32_t>(b.size() * 8)), bytes(std::move(b)) {}

void ArrayBit::Reset(std::vector<uint8_t> b) {
    // The width is read before the move empties b.
    size = static_cast<int32_t>(b.size() * 8);
    bytes = std::move(b);
}

size_t ArrayBit::ByteOf(int32_t position) const {
    // The limit is the last byte, not the width: with width 10, positions up to 15 pass.
    if (position < 0 || size_t(position / 8) >= bytes.size())
        throw std::out_of_range("ArrayBit: byte of position " + std::to_string(position) + " outside " +
                                std::to_string(bytes.size()) + " bytes");
    return size_t(position / 8);
}

bool ArrayBit::Get(int32_t position) const { return (bytes[ByteOf(position)] >> (position % 8)) & 1; }

void ArrayBit::Set(int32_t position, bool flag) {
    if (position >= 0 && size_t(position / 8) >= bytes.size()) Log::Error("p >= bytes.Length");
    uint8_t& b = bytes[ByteOf(position)];
    const uint8_t bit = uint8_t(1u << (position % 8));
    b = flag ? uint8_t(b | bit) : uint8_t(b & ~bit);
}

void ArrayBit::CheckIndex(int32_t position) const {
    if (position < 0 || position >= size)
        throw std::out_of_range("ArrayBit Index Range! pos:" + std::to_string(position) + "/" + std::to_string(size));
}

bool ArrayBit::isZero() const {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

void ArrayBit::SetZero() { std::fill(bytes.begin(), bytes.end(), uint8_t(0)); }

// Spare bits past the width are filled too, and isZero counts them.
void ArrayBit::SetAll(bool flag) { std::fill(bytes.begin(), bytes.end(), flag ? uint8_t(255) : uint8_t(0)); }

std::unique_ptr<IBit> ArrayBit::Clone() const { return std::make_unique<ArrayBit>(*this); }

}  // namespace BF
