// Protocol descriptions: any bytes either load or fail Describe with an
// error; the first byte chooses the whole form (QuickLZ block of a zlib
// stream) or the inflated records alone.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "FuzzCheck.h"
#include "app/host/ILHelp.h"
#include "net/codec/Description.h"
#include "net/codec/NetProtoHelp.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace {

enum class Color { Red, Green, Blue };
class Point : public rt::Instance {
public:
    int32_t x = 0;
};
class ModuleAll : public rt::Instance {
public:
    static inline int32_t Main = 1;
};

void Setup() {
    static const bool done = [] {
        rt::ModuleBuilder m("FuzzProtoDescription");
        rt::Enum<Color>(m, "TQ.NetProto.Color").Value("Red", Color::Red).Value("Green", Color::Green)
            .Value("Blue", Color::Blue);
        rt::Class<Point>(m, "TQ.NetProto.Point").Field("x", &Point::x);
        rt::Class<ModuleAll>(m, "TQ.Module.All").StaticField("Main", &ModuleAll::Main);
        auto r = rt::Registry::Instance().Add(std::move(m));
        fuzz::Check(bool(r));
        zel::IL::Help::Init(r.module->Types());
        BF::Network::NetProto::Help::ResetType();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size == 0) return 0;
    BF::Network::Description desc;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    try {
        if (data[0] & 1) desc.DescribeRecords(rest);
        else desc.Describe(rest);
    } catch (const std::exception&) {
        return 0;
    }
    // Whatever loaded is consistent: every entry found by code is found by name.
    for (int code = -2; code < 64; ++code)
        if (const auto* t = desc.getTypeDef(code)) fuzz::Check(desc.getTypeDef(t->type) == t);
    return 0;
}
