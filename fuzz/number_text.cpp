// Number and format text from data files: every parse rule and composite
// format over arbitrary text ends in a value, false or a FormatError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Format.h"
#include "runtime/Number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int32_t i32;
    int64_t i64;
    uint64_t u64;
    uint8_t u8;
    float f;
    double d;
    bool b;
    (void)rt::TryParseInt32(text, i32);
    (void)rt::TryParseInt64(text, i64);
    (void)rt::TryParseUInt64(text, u64);
    (void)rt::TryParseByte(text, u8);
    (void)rt::TryParseSingle(text, f);
    (void)rt::TryParseDouble(text, d);
    (void)rt::TryParseBool(text, b);
    try {
        (void)rt::Format(text, 42, -1.5f, 2.25, "text", true);
    } catch (const rt::FormatError&) {
    }
    // The same text as the format part of one item.
    std::string spec(text.substr(0, 64));
    for (char& c : spec)
        if (c == '}' || c == '{') c = '#';
    const std::string item = "{0:" + spec + "}";
    try {
        (void)rt::Format(item, 1234.5678);
        (void)rt::Format(item, -42);
    } catch (const rt::FormatError&) {
    }
    return 0;
}
