// The number forms number_text.cpp leaves out: the narrow integer parses, and
// the text of arbitrary float and double values. Input: up to 8 bytes of the
// value's bits (a float from the first 4), then a format text. Every integer
// parse agrees with the 64-bit one inside its range; every format gives text
// or FormatError; "R" and the default text read back as the value ("R"
// exactly, the default to its 7 or 15 digits).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "runtime/Format.h"
#include "runtime/Number.h"

namespace {

template <class T, bool (*Parse)(std::string_view, T&)>
void CheckInteger(std::string_view text) {
    T v{};
    const bool ok = Parse(text, v);
    int64_t wide = 0;
    const bool wideOk = rt::TryParseInt64(text, wide);
    const bool inRange = wideOk && wide >= int64_t(std::numeric_limits<T>::min()) &&
                         wide <= int64_t(std::numeric_limits<T>::max());
    if (ok != inRange || (ok && int64_t(v) != wide)) std::abort();
}

template <class F>
void CheckText(F v, std::string_view spec, bool (*parse)(std::string_view, F&)) {
    try {
        (void)rt::ToString(v, spec);
    } catch (const rt::FormatError&) {
    }
    if (std::isnan(v)) return;
    F back{};
    if (!parse(rt::ToString(v, "R"), back) || back != v) std::abort();
    // The default text is the value to its 7 (15) digits. Rounded up, the
    // largest values give a text past the type's range, which does not parse.
    const std::string g = rt::ToString(v);
    const F max = std::numeric_limits<F>::max();
    if (!parse(g, back)) {
        if (std::isfinite(v) && std::fabs(v) > max * F(0.9999)) return;
        std::abort();
    }
    if (std::signbit(back) != (std::signbit(v) && back != 0)) std::abort();
    if (std::isinf(v) != std::isinf(back)) std::abort();
    if (std::isfinite(v) && v != 0) {
        const double digits = sizeof(F) == 4 ? 7 : 15;
        const double rel = std::fabs(double(back) - double(v)) / std::fabs(double(v));
        const double limit = 0.5 * std::pow(10.0, 1 - digits) + 2 * double(std::numeric_limits<F>::epsilon());
        // Denormals keep fewer digits than the text shows.
        if (std::fabs(v) >= std::numeric_limits<F>::min() && rel > limit) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckInteger<int8_t, rt::TryParseSByte>(text);
    CheckInteger<int16_t, rt::TryParseInt16>(text);
    CheckInteger<uint16_t, rt::TryParseUInt16>(text);
    CheckInteger<uint32_t, rt::TryParseUInt32>(text);

    uint8_t bits[8] = {};
    std::memcpy(bits, data, size < 8 ? size : 8);
    float f;
    double d;
    std::memcpy(&f, bits, sizeof f);
    std::memcpy(&d, bits, sizeof d);
    const std::string_view spec = size > 8 ? text.substr(8, 64) : std::string_view{};
    CheckText<float>(f, spec, rt::TryParseSingle);
    CheckText<double>(d, spec, rt::TryParseDouble);
    return 0;
}
