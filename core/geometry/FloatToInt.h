#pragma once
// Float to int32 conversions that are defined for every input: values past
// the int32 range give its nearest end and NaN gives 0, as the phones'
// 64-bit ARM processors convert.
#include <cmath>
#include <cstdint>

namespace BF {

// Toward zero.
inline int32_t TruncateToInt32(double v) noexcept {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// To the nearest integer, halves to even.
inline int32_t RoundToInt32Even(double v) noexcept { return TruncateToInt32(std::nearbyint(v)); }

}  // namespace BF
