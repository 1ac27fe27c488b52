// The single-cell readers of Util (booleans, ints, floats, longs) and the
// vector and number readers of Utility over arbitrary text. table_cells.cpp
// covers the list forms and colours. Each reader gives the runtime parse's
// value or its default (logging the malformed cell), never an exception the
// caller is not told of.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/util/Util.h"
#include "core/util/UtilityParse.h"
#include "core/util/UtilityValue.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/Object.h"
#include "runtime/Utf16.h"

namespace {
bool SameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const bool b = Util::BoolParse(text, true);
    if (!text.empty() && text[0] == '0' && b) std::abort();

    int32_t i = 0;
    const bool iok = rt::TryParseInt32(text, i);
    if (Util::IntParse(text, -7) != (iok ? i : -7)) std::abort();
    int64_t l = 0;
    const bool lok = rt::TryParseInt64(text, l);
    if (Util::LongParse(text, -7) != (lok ? l : -7)) std::abort();
    float f = 0;
    const bool fok = rt::TryParseSingle(text, f);
    if (!SameFloat(Util::FloatParse(text, -7.5f), fok ? f : -7.5f)) std::abort();

    int32_t boxed = 5;
    if (Utility::ToInt(rt::Object(std::string(text)), boxed) != iok || boxed != (iok ? i : 0)) std::abort();

    try {
        (void)Utility::ToVector4(text);
    } catch (const rt::FormatError&) {
    } catch (const std::out_of_range&) {
    }
    for (size_t pos = 0; pos < text.size() && pos < 64;) {
        const int h = Utility::HexToDecimal(char16_t(rt::NextCodePoint(text, pos) & 0xFFFF));
        if (h < 0 || h > 15) std::abort();
    }
    return 0;
}
