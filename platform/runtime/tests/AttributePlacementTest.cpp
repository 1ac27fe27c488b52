/*
 * Checks which declaration an attribute lands on when types are registered through a chain of
 * builder calls. Each test fills a ModuleBuilder, moves it into the registry, and then reads the
 * attributes back through the reflected type, fields, methods and constructors. The texts carried
 * by the attributes show where each one went. A last test expects registration to fail with a
 * readable name when the attribute's class was not registered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestTypes.h"

namespace attrtest {

class Note : public rt::Attribute {
public:
    explicit Note(std::string t = {}) : text(std::move(t)) {}
    std::string text;
};
class Unlisted : public rt::Attribute {};  // never registered

class Widget : public rt::Instance {
public:
    Widget() = default;
    explicit Widget(int v) : a(v) {}
    int a = 0, b = 0;
    int Run() { return a; }
};

// Private members registered by the class's own bind function.
class Player : public rt::Instance {
public:
    // As a static member it may form pointers to the private field and method, which code outside
    // the class could not. Attr comes after NonPublic, so the setting on the field must leave the
    // field as the attribute's target.
    static void Bind(rt::Class<Player>& c) {
        c.Field("secret", &Player::secret).NonPublic().Attr<Note>("stored").Method("Heal", &Player::Heal);
    }

private:
    int secret = 1;
    void Heal(int v) { secret += v; }
};

}  // namespace attrtest

namespace {

using namespace attrtest;

// Keeps the order of the attributes and passes over those of other classes, so the comparisons
// below check order as well as placement.
std::vector<std::string> Notes(const std::vector<rt::Object>& attrs) {
    std::vector<std::string> out;
    for (const rt::Object& a : attrs)
        if (a.Is<rt::Ref<Note>>()) out.push_back(a.As<rt::Ref<Note>>()->text);
    return out;
}

TEST(AttributePlacement, AnAttributeAttachesToWhatWasDeclaredJustBeforeIt) {
    // Gives the module a new name when the test is repeated in one process.
    static int run = 0;
    rt::ModuleBuilder m("Placement" + std::to_string(++run));
    rt::Class<Note>(m, "Place.Note").Base<rt::Attribute>().Field("text", &Note::text);
    // The current target moves along the chain: Field, Method and Ctor make their member the
    // target, NonPublic keeps it, and Serializable returns it to the type. TypeAttr reaches the
    // type even when a method was declared last.
    rt::Class<Widget>(m, "Place.Widget")
        .Attr<Note>("type, first")
        .Field("a", &Widget::a).Attr<Note>("a")
        .Field("b", &Widget::b).NonPublic().Attr<Note>("b")
        .Serializable().Attr<Note>("type, after a type setting")  // not b's
        .Method("Run", &Widget::Run).Attr<Note>("Run")
        .TypeAttr<Note>("type, explicit")
        .Ctor<int>().Attr<Note>("ctor");
    auto r = rt::Registry::Instance().Add(std::move(m));
    ASSERT_TRUE(r) << r.error;
    const rt::Type* t = r.module->FindType("Place.Widget");
    EXPECT_EQ(Notes(t->GetCustomAttributes(false)),
              (std::vector<std::string>{"type, first", "type, after a type setting", "type, explicit"}));
    EXPECT_EQ(Notes(t->GetField("a")->Attributes()), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Notes(t->GetField("b")->Attributes()), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(t->GetField("b")->IsPublic());
    EXPECT_EQ(Notes(t->GetMethod("Run")->Attributes()), (std::vector<std::string>{"Run"}));
    // Constructors are looked up by their parameter types, so this finds the one taking an int.
    const rt::Type* one[] = {rt::TypeOf<int>()};
    EXPECT_EQ(Notes(t->GetConstructor(one)->Attributes()), (std::vector<std::string>{"ctor"}));
}

TEST(AttributePlacement, PrivateMembersRegisterThroughTheClassBindFunction) {
    static int run = 0;
    rt::ModuleBuilder m("Binding" + std::to_string(++run));
    rt::Class<Note>(m, "Bind.Note").Base<rt::Attribute>();
    rt::Class<Player> player(m, "Bind.Player");
    Player::Bind(player);
    auto r = rt::Registry::Instance().Add(std::move(m));
    ASSERT_TRUE(r) << r.error;
    const rt::Type* t = r.module->FindType("Bind.Player");
    rt::Object p = t->CreateInstance();
    const rt::FieldInfo* secret = t->GetField("secret");
    ASSERT_NE(secret, nullptr);
    EXPECT_FALSE(secret->IsPublic());
    EXPECT_EQ(Notes(secret->Attributes()), (std::vector<std::string>{"stored"}));
    // The field starts at 1, so healing by 4 leaves 5. Both the call and the read go through
    // reflection, although the members are private in C++.
    t->GetMethod("Heal")->Call(p, 4);
    EXPECT_EQ(secret->GetValue(p).As<int>(), 5);
}

TEST(AttributePlacement, AnUnregisteredAttributeClassIsNamedInTheError) {
    struct Case {
        const char* what;
        void (*declare)(rt::ModuleBuilder&);
        const char* error;
    } cases[] = {
        {"on a field",
         [](rt::ModuleBuilder& m) { rt::Class<Widget>(m, "Place.Bad").Field("a", &Widget::a).Attr<Unlisted>(); },
         "attribute attrtest::Unlisted on Place.Bad.a is not a registered type"},
        {"on the type", [](rt::ModuleBuilder& m) { rt::Class<Widget>(m, "Place.Bad").TypeAttr<Unlisted>(); },
         "attribute attrtest::Unlisted on Place.Bad is not a registered type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::ModuleBuilder m("BadAttributes");
        // Declaring the attribute is expected to succeed; the unknown class is reported by Add,
        // through the result's error and not by an exception.
        c.declare(m);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_FALSE(r);
        // Searches for the text, so the error may carry more around it.
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    // Unboxing into an unregistered class names it readably as well.
    try {
        rt::Object(rt::MakeRef<Unlisted>());
        ADD_FAILURE() << "boxing an unregistered class";
    } catch (const rt::InvalidCastException& e) {
        EXPECT_NE(std::string(e.what()).find("attrtest::Unlisted"), std::string::npos) << e.what();
    }
}

}  // namespace
