#pragma once
// A cell as two signed 16-bit halves. Its 32-bit key holds x in the low half
// and y in the high half (the packing of CombineKey::CombineInt/SplitShort).
#include <cmath>
#include <cstdint>
#include <string>

#include "core/containers/CombineKey.h"
#include "engine/math/Vector.h"
#include "runtime/Object.h"

namespace BF {

struct Vector2Short {
    int16_t x = 0, y = 0;

    constexpr Vector2Short() = default;
    constexpr Vector2Short(int16_t x_, int16_t y_) : x(x_), y(y_) {}
    explicit constexpr Vector2Short(int32_t key) { SetIntKey(key); }

    constexpr void Set(int16_t x_, int16_t y_) {
        x = x_;
        y = y_;
    }

    constexpr int32_t intKey() const { return CombineKey::CombineInt(x, y); }
    constexpr void SetIntKey(int32_t key) { CombineKey::SplitShort(key, x, y); }

    // The sum of squares is taken in 64 bits: at (-32768, -32768) it passes
    // the int32 range.
    float magnitude() const { return std::sqrt(float(int64_t(x) * x + int64_t(y) * y)); }
    static float Distance(Vector2Short a, Vector2Short b) {
        const float dx = float(int32_t(a.x) - int32_t(b.x));
        const float dy = float(int32_t(a.y) - int32_t(b.y));
        return std::sqrt(dx * dx + dy * dy);
    }

    constexpr operator engine::Vector2Int() const { return {x, y}; }

    friend constexpr bool operator==(Vector2Short a, Vector2Short b) = default;
    constexpr bool Equals(Vector2Short other) const { return *this == other; }
    // False for anything that is not a Vector2Short.
    bool Equals(const rt::Object& other) const;

    // x XOR (y << 2), both sign-extended.
    constexpr int32_t GetHashCode() const { return int32_t(x) ^ int32_t(uint32_t(int32_t(y)) << 2); }
    // "(x, y)".
    std::string ToString() const;
};

}  // namespace BF
