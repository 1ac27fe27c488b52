#pragma once
// ArrayBit: a bit set of any width over a byte array; position p is bit
// (p mod 8) of byte p / 8. Get and Set check the byte against the array
// (std::out_of_range), not the position against the width; CheckIndex does.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/IBit.h"

namespace BF {

class ArrayBit final : public IBit {
public:
    using IBit::Get;
    using IBit::Set;
    using IBit::operator[];

    // Width / 8 bytes, rounded up.
    explicit ArrayBit(int32_t width);
    ArrayBit(const ArrayBit& other) = default;
    // Takes the array as it is; width = 8 x its length.
    explicit ArrayBit(std::vector<uint8_t> bytes);
    void Reset(std::vector<uint8_t> bytes);
    std::vector<uint8_t>& GetBytes() noexcept { return bytes; }

    bool Get(int32_t position) const override;
    // A byte beyond the array logs "p >= bytes.Length" before failing.
    void Set(int32_t position, bool flag) override;
    void CheckIndex(int32_t position) const;
    int32_t Count() const override { return size; }
    bool isZero() const override;
    void SetZero() override;
    void SetAll(bool flag) override;
    std::unique_ptr<IBit> Clone() const override;

private:
    size_t ByteOf(int32_t position) const;
    int32_t size;
    std::vector<uint8_t> bytes;
};

}  // namespace BF
