/*
 * Supplies the data classes and enums that the serializer tests write and read, with reflection
 * data that exposes their members by name. Module() builds that data on first use and keeps it,
 * and both InitSerializerTypes() and T() go through it, so either may be called first. The names
 * passed to Field also appear in the written bytes, so renaming one breaks tests that compare
 * bytes. Field defaults are often chosen to differ from zero or empty, so that a test can tell an
 * untouched field from one that was read.
 */
#pragma once
// Types of the serializer tests, registered once as module "SerializerTests"
// and made the hot-type registry's types by InitSerializerTypes().
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/host/BinarySerializable.h"
#include "app/host/ILHelp.h"
#include "app/host/ILSerializable.h"
#include "app/host/RefType.h"
#include "app/host/SerializeAttributes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"

namespace sert {

class HpTag : public rt::Instance {
public:
    int32_t hp = 0;
    std::string tag;
};
class Empty : public rt::Instance {};
// A text that may be null, as message fields hold them.
class NullableTag : public rt::Instance {
public:
    int32_t hp = 0;
    // No value stands for null, which is distinct from an empty text.
    std::optional<std::string> tag;
};

// Two versions of one stored class, as written and as read later.
class OldV : public rt::Instance {
public:
    // Only this field has the same name and type in both versions. NewV lacks gone, and changed
    // turns from a number into a text.
    int32_t a = 0;
    int32_t gone = 0;
    int32_t changed = 0;
};
class NewV : public rt::Instance {
public:
    int32_t a = 0;
    // The defaults "keep" and 7 cannot be mistaken for an empty text or zero, so they show whether
    // reading old data left these fields alone.
    std::string changed = "keep";
    int32_t added = 7;
};

class Four : public rt::Instance {
public:
    int32_t a = 0, b = 0, c = 0, d = 0;
};
// Has the fields of Four under the same names, plus e.
class Five : public rt::Instance {
public:
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
};

// The collections sit between two plain numbers, also in registration order. A collection that
// reads too many or too few bytes would therefore disturb after.
class Holder : public rt::Instance {
public:
    int32_t before = 0;
    rt::ListOf<int32_t> list;
    rt::DictionaryOf<std::string, int32_t> dict;
    rt::ListOf<std::string> names;
    rt::ArrayOf<int32_t> array;
    int32_t after = 0;
};
// Holds a list of the class elements.
class Nest : public rt::Instance {
public:
    rt::ListOf<rt::Ref<HpTag>> items;
    rt::Ref<HpTag> one;
};

// The values have a gap between B and C and include a negative one, so neither a dense range nor
// an unsigned value can be assumed.
enum class Kind { A = 0, B = 1, C = 3, Neg = -1 };
// No member has the value 0, so a zeroed Coin matches no name.
enum class Coin { Gold = 3, Silver = 4 };
// Stored by name; a value with the top bit set names a value, not a number.
enum class Wide : uint32_t { Low = 1, High = 0x80000000u };
// Stored by value: the top bit travels as a negative 32-bit value.
enum class WideValue : uint32_t { Low = 1, High = 0x80000000u };
class Enums : public rt::Instance {
public:
    Kind kind = Kind::A;
    Coin coin = Coin::Silver;
};

class Shape : public rt::Instance {
public:
    int32_t id = 0;
};
// Circle is registered with Shape as its base, and SmartAttribute is put on Shape alone.
class Circle : public Shape {
public:
    float r = 0;
};
class Drawing : public rt::Instance {
public:
    // Declared as the base class but able to hold a Circle, whose r is not visible from the
    // declared type.
    rt::Ref<Shape> shape;
};

class HotData : public rt::Instance {
public:
    int32_t v = 0;
};
// Shares v with HotData and adds w, so the two are easy to confuse by field name but are different
// types.
class OtherHot : public rt::Instance {
public:
    int32_t v = 0;
    int32_t w = 0;
};
// The two handles differ only in registration: typed carries ILSerializable naming Ser.HotData,
// while any names no type.
class Handles : public rt::Instance {
public:
    rt::Ref<zel::RefType> any;
    rt::Ref<zel::RefType> typed;
};
// The same stored field as a plain class field.
class PlainData : public rt::Instance {
public:
    rt::Ref<HotData> typed;
};

class Links : public rt::Instance {
public:
    // t1 and t2 have the same type so that one transform can be referenced twice.
    engine::Handle<engine::Transform> t1;
    engine::Handle<engine::Transform> t2;
    engine::Handle<engine::SceneObject> go;
    engine::Handle<engine::Object> any;  // declared as the engine-object base
};
class Agent : public rt::Instance {
public:
    // Held as the engine-object base, so a SceneObject or a Transform fits equally well.
    engine::Handle<engine::Object> orrin;
};
class AgentHolder : public rt::Instance {
public:
    rt::Ref<Agent> agent;
};
// An agent class that lacks the field "orrin".
class NoOrrin : public rt::Instance {
public:
    int32_t x = 0;
};
class NoOrrinHolder : public rt::Instance {
public:
    rt::Ref<NoOrrin> agent;
    // Registered after agent, so a test can see whether reading goes on once the agent has been
    // dealt with.
    int32_t after = 0;
};

class Boxed : public rt::Instance {
public:
    rt::Object value;
};

inline const rt::Module& Module() {
    // As a static inside an inline function this exists once in the program, even though several
    // test files include the header. The types are thus added to the registry a single time, and
    // the type pointers stay the same between tests.
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("SerializerTests");
        rt::Class<HpTag>(m, "Ser.HpTag").Serializable().Field("hp", &HpTag::hp).Field("tag", &HpTag::tag);
        rt::Class<NullableTag>(m, "Ser.NullableTag")
            .Serializable()
            .Field("hp", &NullableTag::hp)
            .Field("tag", &NullableTag::tag);
        rt::Class<Empty>(m, "Ser.Empty");
        rt::Class<OldV>(m, "Ser.OldV").Field("a", &OldV::a).Field("gone", &OldV::gone).Field("changed", &OldV::changed);
        rt::Class<NewV>(m, "Ser.NewV").Field("a", &NewV::a).Field("changed", &NewV::changed).Field("added", &NewV::added);
        rt::Class<Four>(m, "Ser.Four").Field("a", &Four::a).Field("b", &Four::b).Field("c", &Four::c).Field("d", &Four::d);
        rt::Class<Five>(m, "Ser.Five")
            .Field("a", &Five::a).Field("b", &Five::b).Field("c", &Five::c).Field("d", &Five::d).Field("e", &Five::e);
        rt::Class<Holder>(m, "Ser.Holder")
            .Field("before", &Holder::before)
            .Field("list", &Holder::list)
            .Field("dict", &Holder::dict)
            .Field("names", &Holder::names)
            .Field("array", &Holder::array)
            .Field("after", &Holder::after);
        rt::Class<Nest>(m, "Ser.Nest").Field("items", &Nest::items).Field("one", &Nest::one);
        rt::Enum<Kind>(m, "Ser.Kind").Value("A", Kind::A).Value("B", Kind::B).Value("C", Kind::C).Value("Neg", Kind::Neg);
        // EnumString makes Coin and Wide travel by name. Kind and WideValue are registered without
        // it and travel by value.
        rt::Enum<Coin>(m, "Ser.Coin").Attr<zel::EnumString>().Value("Gold", Coin::Gold).Value("Silver", Coin::Silver);
        rt::Enum<Wide>(m, "Ser.Wide").Attr<zel::EnumString>().Value("Low", Wide::Low).Value("High", Wide::High);
        rt::Enum<WideValue>(m, "Ser.WideValue").Value("Low", WideValue::Low).Value("High", WideValue::High);
        rt::Class<Enums>(m, "Ser.Enums").Field("kind", &Enums::kind).Field("coin", &Enums::coin);
        rt::Class<Shape>(m, "Ser.Shape").Serializable().Attr<zel::SmartAttribute>().Field("id", &Shape::id);
        rt::Class<Circle>(m, "Ser.Circle").Base<Shape>().Field("r", &Circle::r);
        rt::Class<Drawing>(m, "Ser.Drawing").Field("shape", &Drawing::shape);
        rt::Class<HotData>(m, "Ser.HotData").Serializable().Field("v", &HotData::v);
        rt::Class<OtherHot>(m, "Ser.OtherHot").Serializable().Field("v", &OtherHot::v).Field("w", &OtherHot::w);
        rt::Class<Handles>(m, "Ser.Handles")
            .Field("any", &Handles::any)
            .Field("typed", &Handles::typed).Attr<zel::ILSerializable>(std::string("Ser.HotData"));
        rt::Class<PlainData>(m, "Ser.PlainData").Field("typed", &PlainData::typed);
        rt::Class<Links>(m, "Ser.Links").Field("t1", &Links::t1).Field("t2", &Links::t2).Field("go", &Links::go)
            .Field("any", &Links::any);
        rt::Class<Agent>(m, "Ser.Agent").Serializable().Attr<zel::KethraAgent>().Field("orrin", &Agent::orrin);
        rt::Class<Boxed>(m, "Ser.Boxed").Field("value", &Boxed::value);
        rt::Class<AgentHolder>(m, "Ser.AgentHolder").Field("agent", &AgentHolder::agent);
        rt::Class<NoOrrin>(m, "Ser.NoOrrin").Serializable().Attr<zel::KethraAgent>().Field("x", &NoOrrin::x);
        rt::Class<NoOrrinHolder>(m, "Ser.NoOrrinHolder")
            .Field("agent", &NoOrrinHolder::agent)
            .Field("after", &NoOrrinHolder::after);
        auto r = rt::Registry::Instance().Add(std::move(m));
        // ASSERT_TRUE cannot be used here, because it returns without a value and this lambda must
        // return a pointer.
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

// Rebuilds the hot-type registry with the test types (which also drops
// every serializer codec).
inline void InitSerializerTypes() { zel::IL::Help::Init(Module().Types()); }

inline const rt::Type* T(std::string_view name) { return Module().FindType(name); }

// Taking ints lets hex numbers and character literals mix in one list. Each is cut to its low
// eight bits.
inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

}  // namespace sert
