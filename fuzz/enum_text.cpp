// Enum text of the type registry (data files name enum values by name, by
// names joined with ',' or by number): parsing arbitrary text gives a value
// or false, never more; a parsed value's text form reads back as that value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"
#include "runtime/TypeErrors.h"

namespace {

enum class Mode : int8_t { Off = 0, On = 1, Neg = -1, Max = 127 };
enum class Bits : uint16_t { None = 0, A = 1, B = 2, C = 4, AB = 3, High = 0x8000 };

struct Types {
    const rt::EnumInfo* mode;
    const rt::EnumInfo* bits;
};

const Types& Registered() {
    static const Types types = [] {
        rt::ModuleBuilder m("FuzzEnumText");
        rt::Enum<Mode>(m, "Fuzz.Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Neg", Mode::Neg).Value(
            "Max", Mode::Max);
        rt::Enum<Bits>(m, "Fuzz.Bits")
            .Flags()
            .Value("None", Bits::None)
            .Value("A", Bits::A)
            .Value("B", Bits::B)
            .Value("C", Bits::C)
            .Value("AB", Bits::AB)
            .Value("High", Bits::High);
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) std::abort();
        auto& reg = rt::Registry::Instance();
        return Types{reg.FindType("Fuzz.Mode")->Enum(), reg.FindType("Fuzz.Bits")->Enum()};
    }();
    return types;
}

void Check(const rt::EnumInfo& e, std::string_view text) {
    for (bool ignoreCase : {false, true}) {
        int64_t v = 0;
        const bool ok = e.TryParse(text, v, ignoreCase);
        if (ok && e.Normalize(v) != v) std::abort();  // always inside the underlying type
        try {
            const int64_t p = e.Parse(text, ignoreCase);
            if (!ok || p != v) std::abort();
        } catch (const rt::ArgumentException&) {
            if (ok) std::abort();
        }
        if (ok) {
            int64_t back = 0;
            if (!e.TryParse(e.ToText(v), back) || back != v) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Types& t = Registered();
    Check(*t.mode, text);
    Check(*t.bits, text);
    return 0;
}
