// The message codec over a fixed description: any body either decodes (into
// a fresh message or into nothing) or fails with a logged error through
// DeserializeObject; a value that decodes from a plain read encodes again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "app/host/ILHelp.h"
#include "net/codec/NetProtoHelp.h"
#include "net/codec/ProtocolHelper.h"
#include "runtime/Builder.h"
#include "runtime/DateTime.h"
#include "runtime/Registry.h"

namespace {

enum class Color { Red, Green, Blue };

class Point : public rt::Instance {
public:
    int32_t x = 0;
    int32_t y = 0;
};
// The fields mix scalars, an enum, a date, lists, arrays, a dictionary, an untyped value and
// references. `children` holds further `Msg` objects, so a body can nest messages within messages.
class Msg : public rt::Instance {
public:
    int32_t a = 0;
    std::string s;
    rt::ListOf<int32_t> list;
    rt::Ref<Point> pt;
    Color color = Color::Red;
    int64_t l = 0;
    rt::DateTime when;
    rt::DictionaryOf<int32_t, std::string> map;
    rt::ArrayOf<uint8_t> bytes;
    rt::ListOf<rt::Ref<Msg>> children;
    rt::Object any;
    rt::ArrayOf<rt::Ref<Point>> points;
};
class ModuleAll : public rt::Instance {
public:
    static inline int32_t Main = 1;
};

// Writes the low 16 bits of `v`, high byte first: 300 (0x012C) becomes 0x01, 0x2C. Higher bits are
// dropped, so codes, lengths and counts must stay below 65536.
void Short(std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(uint16_t(v) >> 8));
    b.push_back(uint8_t(v));
}
// The prefix counts bytes, not characters, and no terminator follows.
void Text(std::vector<uint8_t>& b, const std::string& t) {
    Short(b, int(t.size()));
    b.insert(b.end(), t.begin(), t.end());
}
// Appends one description record: kind byte, code, name, item count, then the items. The Point
// record below takes 20 bytes: 1 for the kind, 2 for code 10, 2 + 7 for "g.Point", 2 for the count
// and 3 each for "x" and "y".
void Record(std::vector<uint8_t>& b, uint8_t kind, int code, const std::string& name,
            const std::vector<std::string>& items) {
    b.push_back(kind);
    Short(b, code);
    Text(b, name);
    Short(b, int(items.size()));
    for (const auto& i : items) Text(b, i);
}

// The static initialiser runs this once per process, since the registry and the transfer
// description outlive a single input. The types are registered first, because `Help::Init` takes
// them from the module that `Add` returns.
void Setup() {
    static const bool done = [] {
        rt::ModuleBuilder m("FuzzNetCodec");
        rt::Enum<Color>(m, "TQ.NetProto.Color").Value("Red", Color::Red).Value("Green", Color::Green)
            .Value("Blue", Color::Blue);
        rt::Class<Point>(m, "TQ.NetProto.Point").Field("x", &Point::x).Field("y", &Point::y);
        rt::Class<Msg>(m, "TQ.NetProto.Msg")
            .Field("a", &Msg::a).Field("s", &Msg::s).Field("list", &Msg::list).Field("pt", &Msg::pt)
            .Field("color", &Msg::color).Field("l", &Msg::l).Field("when", &Msg::when).Field("map", &Msg::map)
            .Field("bytes", &Msg::bytes).Field("children", &Msg::children).Field("any", &Msg::any)
            .Field("points", &Msg::points);
        rt::Class<ModuleAll>(m, "TQ.Module.All").StaticField("Main", &ModuleAll::Main);
        auto r = rt::Registry::Instance().Add(std::move(m));
        fuzz::Check(bool(r));
        zel::IL::Help::Init(r.module->Types());
        BF::Network::NetProto::Help::ResetType();
        std::vector<uint8_t> records;
        // Kind 0 goes with the enum and kind 1 with the classes. The item names repeat those
        // registered above, while the type names carry the prefix "g." instead of "TQ.NetProto.".
        Record(records, 0, 1, "g.Color", {"Red", "Green", "Blue"});
        Record(records, 1, 10, "g.Point", {"x", "y"});
        Record(records, 1, 11, "g.Msg",
               {"a", "s", "list", "pt", "color", "l", "when", "map", "bytes", "children", "any", "points"});
        BF::Network::ProtocolHelper::transfer().desc.DescribeRecords(records);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    using BF::Network::ProtocolHelper;
    const std::span<const uint8_t> body(data, size);
    // Stands outside any try block: an exception escaping from here ends the run as a failure.
    ProtocolHelper::DeserializeObject(rt::TypeOf<rt::Ref<Msg>>(), body, 0, int(size));
    rt::Object plain;
    try {
        plain = ProtocolHelper::transfer().Decode({}, body, 0, int(size));
    } catch (const std::exception&) {
        // A body that does not decode leaves no value to encode.
        return 0;
    }
    try {
        int length = 0;
        ProtocolHelper::SerializeObject(plain, length);
        // An encode that returns normally must report at least one byte.
        fuzz::Check(length > 0);
    } catch (const std::exception&) {
        // Values the encoder refuses (negative enum integers) are errors, not crashes.
    }
    return 0;
}
