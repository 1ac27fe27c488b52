// Str2Enum, the enum reader of configuration tables, mapped JSON and the
// server info: any text gives a value of the enum or the int 0 (with an error
// line), never an exception, for an enum, a type that is not one, or none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/util/Str2Enum.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace {

enum class Mode { Off = 0, On = 1, Neg = -1 };
enum class Bits : uint8_t { A = 1, B = 2, C = 4 };
struct Plain {
    int v = 0;
};

struct Types {
    const rt::Type *mode, *bits, *plain;
};

const Types& Registered() {
    static const Types types = [] {
        rt::ModuleBuilder m("FuzzStr2Enum");
        rt::Enum<Mode>(m, "FuzzS.Mode").Value("Off", Mode::Off).Value("On", Mode::On).Value("Neg", Mode::Neg);
        rt::Enum<Bits>(m, "FuzzS.Bits").Flags().Value("A", Bits::A).Value("B", Bits::B).Value("C", Bits::C);
        rt::Class<Plain>(m, "FuzzS.Plain").Field("v", &Plain::v);
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) std::abort();
        auto& reg = rt::Registry::Instance();
        return Types{reg.FindType("FuzzS.Mode"), reg.FindType("FuzzS.Bits"), reg.FindType("FuzzS.Plain")};
    }();
    return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Types& t = Registered();
    for (const rt::Type* type : {t.mode, t.bits, t.plain, static_cast<const rt::Type*>(nullptr)}) {
        const rt::Object v = Str2Enum::To(text, type);
        const bool isZero = v.Is<int32_t>() && v.As<int32_t>() == 0;
        const bool isEnum = type && type->Enum() && v.GetType() == type;
        if (!isZero && !isEnum) std::abort();
        if (isEnum) (void)v.ToString();
    }
    return 0;
}
