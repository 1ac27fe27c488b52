/*
 * Declares small hot types and registers them under Hlp. names, so that tests can find them,
 * create them and reach their members by name. Module() registers them on its first call and
 * returns the same module afterwards. T() looks a type up in that module, and InitHelp() hands the
 * module's types to zel::IL::Help, so it has to run before a test asks Help about them. The static
 * members of Unit and Serial are shared by the whole process, so a change to one outlives the test
 * that made it.
 */
#pragma once
// Types of the hot-type registry tests, registered once as module "ILHelpTests".
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/host/ILHelp.h"
#include "app/host/ILSerializable.h"
#include "app/host/RefType.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"

namespace ilt {

// Stands in for the engine's serialize-field marker.
class Marker final : public rt::Attribute {};
class Tag final : public rt::Attribute {};

class IShape : public rt::Instance {};

class Parent : public rt::Instance {};
class ParentChild : public Parent {};
class Owned : public rt::Instance {
public:
    Owned() = default;
    explicit Owned(rt::Ref<Parent> p) : parent(std::move(p)) {}
    rt::Ref<Parent> parent;
};
class Boom : public rt::Instance {
public:
    Boom() { throw std::runtime_error("ctor failed"); }
};
class NoCtor : public rt::Instance {
public:
    // Declaring this constructor removes the implicit default one, so a NoCtor cannot be made
    // without an int.
    explicit NoCtor(int) {}
};
struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};
enum class Color { Red, Blue };

class Unit : public rt::Instance {
public:
    int hp = 10;
    int x = 3;  // a field only: no property of that name
    // Two overloads told apart by parameter count: Show() gives -1 and Show(5) gives 5, so the
    // result tells which one was picked.
    int Show() { return -1; }
    int Show(int v) { return v; }
    int Add4(int a, int b, int c, int d) { return a + b + c + d; }
    void Throw() { throw std::runtime_error("thrown"); }
    int Level() const { return level; }
    void SetLevel(int v) { level = v; }
    // Keeps the address of the first argument, not a copy, so a test can compare it with the
    // object it passed. The pointer must not be followed once that object is gone.
    void Where(const rt::Object& a, const rt::Object&) { seen = &a; }
    static int Twice(int v) { return 2 * v; }
    static inline int count = 5;
    static inline const rt::Object* seen = nullptr;
    int level = 1;
};
class Hero : public Unit {};

class SerialBase : public rt::Instance {
public:
    int z = 0;
};
class SerialPart : public rt::Instance {};
// Each field is a separate case for the choice of serialized fields. All are public in C++; what
// counts as non-public or marked is set by the registration in Module().
class Serial : public SerialBase {
public:
    int a = 0, b = 0, c = 0, e = 0;
    rt::Ref<rt::Delegate> d;
    rt::Ref<IShape> f;
    rt::Ref<Unit> g;
    rt::Ref<SerialPart> h;
    rt::ArrayOf<int32_t> i;
    rt::ListOf<int32_t> j;
    Color color = Color::Red;
    Point point;
    rt::Ref<zel::RefType> k, l, m;
    static inline int s = 0;
};

inline const rt::Module& Module() {
    // A static local of an inline function is initialised once for the whole program, so the names
    // are not registered again for each source file that includes this header.
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("ILHelpTests");
        rt::Class<Marker>(m, "Hlp.Marker").Base<rt::Attribute>();
        rt::Class<Tag>(m, "Hlp.Tag").Base<rt::Attribute>();
        rt::Class<IShape>(m, "Hlp.IShape").Interface();
        rt::Class<Parent>(m, "Hlp.Parent");
        rt::Class<ParentChild>(m, "Hlp.ParentChild").Base<Parent>();
        rt::Class<Owned>(m, "Hlp.Owned").Ctor<rt::Ref<Parent>>().Field("parent", &Owned::parent);
        rt::Class<Boom>(m, "Hlp.Boom");
        rt::Class<NoCtor>(m, "Hlp.NoCtor").Ctor<int>();
        rt::Class<Point>(m, "Hlp.Point").Field("x", &Point::x).Field("y", &Point::y);
        rt::Enum<Color>(m, "Hlp.Color").Value("Red", Color::Red).Value("Blue", Color::Blue);
        rt::Class<Unit>(m, "Hlp.Unit")
            .Attr<Tag>()
            .Field("hp", &Unit::hp)
            .Field("x", &Unit::x)
            .StaticField("count", &Unit::count)
            .Property("Level", &Unit::Level, &Unit::SetLevel)
            .Method("Show", rt::Overload<>(&Unit::Show))
            .Method("Show", rt::Overload<int>(&Unit::Show))
            .Method("Add4", &Unit::Add4)
            .Method("Throw", &Unit::Throw)
            .Method("Where", &Unit::Where)
            .StaticMethod("Twice", &Unit::Twice);
        rt::Class<Hero>(m, "Hlp.Hero").Base<Unit>();
        rt::Class<SerialBase>(m, "Hlp.SerialBase").Field("z", &SerialBase::z);
        // Serializable() is the difference between the types of the fields h and g of Serial: Unit
        // is registered without it.
        rt::Class<SerialPart>(m, "Hlp.SerialPart").Serializable();
        // b and c are both non-public and differ by the Marker. l names a type registered above,
        // while m names one that this module does not have.
        rt::Class<Serial>(m, "Hlp.Serial")
            .Base<SerialBase>()
            .Field("a", &Serial::a)
            .Field("b", &Serial::b).NonPublic()
            .Field("c", &Serial::c).NonPublic().Attr<Marker>()
            .Field("d", &Serial::d)
            .Field("e", &Serial::e).Attr<rt::NonSerializedAttribute>()
            .Field("f", &Serial::f)
            .Field("g", &Serial::g)
            .Field("h", &Serial::h)
            .Field("i", &Serial::i)
            .Field("j", &Serial::j)
            .Field("color", &Serial::color)
            .Field("point", &Serial::point)
            .Field("k", &Serial::k)
            .Field("l", &Serial::l).Attr<zel::ILSerializable>(std::string("Hlp.Unit"))
            .Field("m", &Serial::m).Attr<zel::ILSerializable>(std::string("Hlp.Missing"))
            .StaticField("s", &Serial::s);
        auto r = rt::Registry::Instance().Add(std::move(m));
        // EXPECT is used because ASSERT would return void from a lambda that returns a pointer.
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

// Rebuilds the hot-type registry with the test types as the hot modules' types.
inline void InitHelp() {
    zel::IL::Help::Init(Module().Types());
    zel::IL::Help::SetSerializeFieldMarker(rt::TypeOf<rt::Ref<Marker>>());
}

inline const rt::Type* T(std::string_view name) { return Module().FindType(name); }

}  // namespace ilt
