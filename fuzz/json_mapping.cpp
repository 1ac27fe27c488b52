// JSON-to-object mapping: any text either raises from parsing (malformed,
// too deep, not an object) or fills the object with logged conversion
// failures, and the filled object serializes to JSON that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "app/host/ILHelp.h"
#include "core/json/JsonExtension.h"
#include "runtime/Builder.h"
#include "runtime/DateTime.h"
#include "runtime/Registry.h"
#include "runtime/TypeErrors.h"

namespace {

enum class Kind { A, B, C };

class Part : public rt::Instance {
public:
    int32_t v = 0;
    std::string name;
    rt::Object any;
};
class Holder : public rt::Instance {
public:
    int32_t a = 0;
    std::string text;
    float f = 0;
    double d = 0;
    bool b = false;
    int64_t l = 0;
    uint64_t ul = 0;
    uint16_t u16 = 0;
    Kind kind = Kind::A;
    rt::Object any;
    rt::ListOf<int32_t> list;
    rt::ArrayOf<std::string> arr;
    rt::DictionaryOf<int32_t, std::string> dic;
    rt::DictionaryOf<std::string, rt::Ref<Part>> parts;
    rt::Ref<Part> part;
    rt::ListOf<rt::Ref<Holder>> children;
    rt::DateTime when;
    rt::Ref<Holder> next;
};

void Register() {
    static const bool done = [] {
        rt::ModuleBuilder m("FuzzJson");
        rt::Enum<Kind>(m, "FuzzJ.Kind").Value("A", Kind::A).Value("B", Kind::B).Value("C", Kind::C);
        rt::Class<Part>(m, "TQ.NetProto.Part").Serializable().Field("v", &Part::v).Field("name", &Part::name)
            .Field("any", &Part::any);
        rt::Class<Holder>(m, "FuzzJ.Holder")
            .Serializable()
            .Field("a", &Holder::a)
            .Field("text", &Holder::text)
            .Field("f", &Holder::f)
            .Field("d", &Holder::d)
            .Field("b", &Holder::b)
            .Field("l", &Holder::l)
            .Field("ul", &Holder::ul)
            .Field("u16", &Holder::u16)
            .Field("kind", &Holder::kind)
            .Field("any", &Holder::any)
            .Field("list", &Holder::list)
            .Field("arr", &Holder::arr)
            .Field("dic", &Holder::dic)
            .Field("parts", &Holder::parts)
            .Field("part", &Holder::part)
            .Field("children", &Holder::children)
            .Field("when", &Holder::when)
            .Field("next", &Holder::next);
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) std::abort();
        zel::IL::Help::Init(r.module->Types());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto holder = rt::New<Holder>();
    try {
        JsonExtension::DeserializeObject(rt::Object(holder), text);
    } catch (const rt::ArgumentException&) {
        return 0;  // malformed, out of range, too deep or not an object: the mapping's own error
    } catch (...) {
        fuzz::Check(false);  // the JSON library's exceptions never reach the caller
    }
    const std::string out = JsonExtension::SerializeObject(rt::Object(holder)).dump();
    fuzz::Check(JsonExtension::Parse(out).is_object());
    // Break any cycle the input could not make, but keep teardown bounded.
    holder->next = nullptr;
    return 0;
}
