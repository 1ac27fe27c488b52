// Feeds arbitrary bytes to the UTF-8 decoder and checks what must hold for
// every input: the conversions agree on length, their output is well formed,
// well-formed input survives the round trip, and converting again changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/Utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string utf16 = rt::Utf8ToUtf16(bytes);
    if (utf16.size() != rt::Utf16Length(bytes)) std::abort();
    const std::string utf8 = rt::Utf16ToUtf8(utf16);
    if (!rt::IsValidUtf8(utf8)) std::abort();
    if (rt::IsValidUtf8(bytes) && utf8 != bytes) std::abort();
    if (rt::Utf8ToUtf16(utf8) != utf16) std::abort();

    // The same bytes read as UTF-16 code units (unpaired surrogates included).
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
    if (!rt::IsValidUtf8(rt::Utf16ToUtf8(units))) std::abort();
    return 0;
}
