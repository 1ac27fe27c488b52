// The tagged serializer over arbitrary bytes, in both stream kinds: plain
// data into objects, lists, dictionaries and `object` values, and hosted data
// with an engine-object list. Every input ends in a value or a logged error,
// never a crash, an out-of-bounds read or unbounded recursion.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "app/host/BinarySerializable.h"
#include "app/host/ConstString.h"
#include "app/host/ILHelp.h"
#include "app/host/SerializeAttributes.h"
#include "core/log/Log.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"

namespace {

class Inner : public rt::Instance {
public:
    int32_t hp = 0;
    std::string tag;
};
class Outer : public rt::Instance {
public:
    int32_t a = 0;
    rt::ListOf<int32_t> ints;
    rt::ListOf<std::string> names;
    rt::DictionaryOf<std::string, int32_t> dict;
    rt::ArrayOf<float> floats;
    rt::Ref<Inner> inner;
    rt::ListOf<rt::Ref<Inner>> inners;
    double d = 0;
    int64_t l = 0;
    bool b = false;
};

struct Types {
    const rt::Type* inner;
    const rt::Type* outer;
};

const Types& Registered() {
    static const Types types = [] {
        rt::ModuleBuilder m("SerializerFuzz");
        rt::Class<Inner>(m, "Fz.Inner").Serializable().Field("hp", &Inner::hp).Field("tag", &Inner::tag);
        rt::Class<Outer>(m, "Fz.Outer")
            .Serializable()
            .Field("a", &Outer::a).Field("ints", &Outer::ints).Field("names", &Outer::names)
            .Field("dict", &Outer::dict).Field("floats", &Outer::floats).Field("inner", &Outer::inner)
            .Field("inners", &Outer::inners).Field("d", &Outer::d).Field("l", &Outer::l).Field("b", &Outer::b);
        auto r = rt::Registry::Instance().Add(std::move(m));
        zel::IL::Help::Init(r.module->Types());
        zel::ConstString::Set({"a", "ints", "hp"});
        Log::Set(nullptr);  // errors are expected; keep the run quiet
        return Types{r.module->FindType("Fz.Inner"), r.module->FindType("Fz.Outer")};
    }();
    return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Types& t = Registered();
    std::span<const uint8_t> bytes(data, size);
    const rt::Type* types[] = {t.outer, t.inner, rt::TypeOf<rt::Object>(), rt::ListOf<int32_t>::GetType(),
                               rt::DictionaryOf<std::string, int32_t>::GetType(), rt::ListOf<rt::Object>::GetType()};
    for (const rt::Type* type : types) {
        // What was read compares with itself and writes again (or fails to, with an error).
        rt::Object value = zel::BinarySerializable::MergeFromBytes(type, bytes);
        (void)zel::BinarySerializable::IsEquip(value, value);
        try {
            (void)zel::BinarySerializable::WriteToBytes(type, value);
        } catch (const std::exception&) {
        }
    }
    // Hosted data: field names may be ids, engine numbers index an empty list.
    rt::Object target(rt::New<Outer>());
    zel::MonoSerialize::MergeFrom(target, bytes, zel::MonoStream::NewObjectList());
    return 0;
}
