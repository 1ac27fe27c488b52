// The version text "version.txt" from a server: one or two decimal numbers
// separated by a tab. Any text gives the numbers or rt::FormatError; a text
// without a tab agrees with the runtime's number parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "resources/update/VersionCheckInfo.h"
#include "runtime/Format.h"
#include "runtime/Number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    uint32_t a = 7, b = 7;
    bool parsed = false;
    try {
        BF::VersionCheckInfo::InitByCompress(text, a, b);
        parsed = true;
    } catch (const rt::FormatError&) {
    } catch (...) {
        std::abort();
    }
    if (text.find('\t') == std::string_view::npos) {
        uint32_t v = 0;
        if (parsed != rt::TryParseUInt32(text, v)) std::abort();
        if (parsed && (a != v || b != 0)) std::abort();
    }
    return 0;
}
