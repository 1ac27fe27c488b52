/*
 * Registers the shared test types in one module and hands out that module and the owner of the
 * external objects. Both are function-local statics, built on first call and only once even when
 * threads race for them. A test calls Module() before it looks types up by name in the registry.
 */
#include "TestTypes.h"

#include <cassert>
#include <stdexcept>

namespace rttest {

LiveSet& Owner() {
    static LiveSet owner;
    return owner;
}

const rt::Module& Module() {
    // If the initialiser throws, the static stays unset and the next call runs the registration
    // again.
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("RuntimeTests");
        rt::Class<Tag>(m, "Tests.Tag").Base<rt::Attribute>().Field("value", &Tag::value);
        rt::Class<Sticky>(m, "Tests.Sticky").Base<rt::Attribute>();
        rt::Class<Local>(m, "Tests.Local").Base<rt::Attribute>().Usage(false, false);
        rt::Class<LocalChild>(m, "Tests.LocalChild").Base<Local>();
        rt::Class<Vec3>(m, "Tests.Vec3").Field("x", &Vec3::x).Field("y", &Vec3::y).Field("z", &Vec3::z);
        // Only text is registered; the values array has no field entry.
        rt::Class<Big>(m, "Tests.Big").Field("text", &Big::text);
        rt::Class<IGreeter>(m, "Tests.IGreeter").Interface().Method("Greet", &IGreeter::Greet);
        // The values are separate bits, so combinations stay distinct: Red and Blue together are
        // 5.
        rt::Enum<Color>(m, "Tests.Color").Flags().Value("Red", Color::Red).Value("Green", Color::Green).Value("Blue", Color::Blue);
        rt::Enum<Mode>(m, "Tests.Mode").Value("Off", Mode::Off).Value("On", Mode::On);
        // Show has two overloads, so rt::Overload selects each by its parameter list; a bare
        // &Base::Show would be ambiguous.
        rt::Class<Base>(m, "Tests.Base")
            .Attr<Sticky>()
            .Attr<Local>()
            .Attr<LocalChild>()
            .Attr<Tag>("base")
            .Field("baseValue", &Base::baseValue)
            .Field("secret", &Base::secret).NonPublic()
            .StaticField("counter", &Base::counter)
            .Method("Show", rt::Overload<>(&Base::Show))
            .Method("Show", rt::Overload<int>(&Base::Show))
            .Method("Virt", &Base::Virt)
            .Method("Sum0", &Base::Sum0)
            .Method("Sum1", &Base::Sum1)
            .Method("Sum4", &Base::Sum4)
            .StaticMethod("Join10", &Base::Join10)
            .StaticMethod("Length", &Base::Length);
        // The constructors are listed by argument types, and Level is a property joined from a
        // getter and a setter: setting 10 stores own = 5, and reading gives 10 again.
        rt::Class<Derived>(m, "Tests.Derived")
            .Base<Base>()
            .Implements<IGreeter>()
            .Attr<Tag>("derived")
            .Ctor<int>()
            .Ctor<int, std::string>()
            .Field("own", &Derived::own).Attr<Tag>("field")
            .Field("name", &Derived::name)
            .Field("pos", &Derived::pos)
            .Field("color", &Derived::color)
            .Field("numbers", &Derived::numbers)
            .Property("Level", &Derived::Level, &Derived::SetLevel)
            .Method("Fail", &Derived::Fail)
            .Method("ToString", &Derived::ToString);
        rt::Class<Derived::Inner>(m, "Tests.Derived+Inner").NestedIn<Derived>().Field("v", &Derived::Inner::v);
        // The module is given the owner's address, which stays valid because Owner() returns a
        // static object.
        rt::Class<Engineish>(m, "Tests.Engineish").External(&Owner()).Field("hits", &Engineish::hits);
        auto r = rt::Registry::Instance().Add(std::move(m));
        if (!r) throw std::runtime_error("test types: " + r.error);
        return r.module;
    }();
    return *module;
}

}  // namespace rttest
