// Date-time text from data and the server: parsing arbitrary text ends in a
// date inside years 1..9999 or false, and a parsed date reads back from its
// general text. The same bytes as a format pattern give text or FormatError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/DateTime.h"
#include "runtime/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rt::DateTime t(12345);
    if (rt::DateTime::TryParse(text, t)) {
        if (t.Ticks() < 0 || t.Ticks() > rt::MaxTicks) std::abort();
        // The general text keeps whole seconds.
        const rt::DateTime seconds(t.Ticks() - t.Ticks() % rt::TicksPerSecond);
        rt::DateTime back;
        if (!rt::DateTime::TryParse(t.ToString(), back) || back != seconds) std::abort();
        try {
            (void)t.ToString("o");
        } catch (const rt::FormatError&) {
            std::abort();
        }
    } else if (t.Ticks() != 12345) {
        std::abort();  // a failed parse leaves the value alone
    }
    const rt::DateTime sample(2024, 2, 29, 23, 5, 9, 45);
    try {
        (void)sample.ToString(text.substr(0, 256));
        (void)rt::Format("{0:" + std::string(text.substr(0, 64)) + "}", sample);
    } catch (const rt::FormatError&) {
    }
    return 0;
}
