/*
 * Exercises the type and member lookups of Help: names to types, registration and release, cached
 * members, constructor choice, default values and the rules for stored fields. The tables behind
 * Help are static, so tests that rely on them fill them first through ilt::InitHelp or Help::Init;
 * one test empties them with ReleaseAll. A LogCapture made before the calls under test counts the
 * reports, so a result and the number of its log lines are checked together. Modules that a test
 * loads or builds sit in function-local statics and are added once per process, even when tests
 * repeat.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <utility>

#include "HelpFixture.h"
#include "LogCapture.h"
#include "engine/content/EngineTypes.h"
#include "runtime/ModuleFile.h"

// A framework type that the test hot module defines again under the same name.
namespace hostprobe {
// Who returns "framework" here and "hot" in the module's type, so one call shows which of the two
// a lookup found.
class Shadowed : public rt::Instance {
public:
    static std::string Who() { return "framework"; }
};
}  // namespace hostprobe

// The shadowing test asserts that this type is in the framework module before it looks at the hot
// one; without it there would be no duplicate name to report.
DURU_REGISTER_TYPES(RegisterHostProbe) {
    rt::Class<hostprobe::Shadowed>(m, "HostProbe.Shadowed").StaticMethod("Who", &hostprobe::Shadowed::Who);
}

namespace {

using zel::IL::Help;
using testsupport::LogCapture;

TEST(ILHelp, AliasesAndFullNamesOfThePrimitiveTypes) {
    ilt::InitHelp();
    const std::pair<const char*, const rt::Type*> rows[] = {
        {"int", rt::TypeOf<int32_t>()},      {"uint", rt::TypeOf<uint32_t>()},   {"sbyte", rt::TypeOf<int8_t>()},
        {"byte", rt::TypeOf<uint8_t>()},     {"short", rt::TypeOf<int16_t>()},   {"ushort", rt::TypeOf<uint16_t>()},
        {"long", rt::TypeOf<int64_t>()},     {"ulong", rt::TypeOf<uint64_t>()},  {"string", rt::TypeOf<std::string>()},
        {"float", rt::TypeOf<float>()},      {"double", rt::TypeOf<double>()},   {"bool", rt::TypeOf<bool>()},
        {"char", rt::TypeOf<char16_t>()},    {"System.Int32", rt::TypeOf<int32_t>()},
        {"System.String", rt::TypeOf<std::string>()},
    };
    // Types are compared by pointer, so "int" and "System.Int32" must lead to the very same Type
    // object.
    for (auto& [name, type] : rows) {
        EXPECT_EQ(Help::GetTypeByFullName(name), type) << name;
        EXPECT_TRUE(Help::IsBaseType(type)) << name;
    }
    EXPECT_FALSE(Help::IsBaseType(ilt::T("Hlp.Unit")));
}

TEST(ILHelp, LookupsMissesAndRegistration) {
    ilt::InitHelp();
    LogCapture log;
    const rt::Type* unit = ilt::T("Hlp.Unit");
    EXPECT_EQ(Help::GetTypeByFullName("Hlp.Unit"), unit);
    EXPECT_EQ(Help::GetTypeByFullName("TQ.Nope"), nullptr);
    // The plain lookup reports a miss as an error, which makes up the whole log count checked
    // below.
    EXPECT_EQ(log.Errors("type:TQ.Nope not find!"), 1u);
    // Starts non-null so that the check for null proves that a failed Try overwrites the out
    // value.
    const rt::Type* found = unit;
    EXPECT_FALSE(Help::TryGetTypeByFullName("TQ.Nope", found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(log.count(), 1u);  // the Try form is silent

    // RegType refuses a type that is already registered, while Reg below accepts the same type
    // again.
    EXPECT_THROW(Help::RegType(unit), rt::ArgumentException);
    size_t before = Help::Count();
    Help::Reg<ilt::Unit>();  // replaces in place
    EXPECT_EQ(Help::Count(), before);

    // Concrete types only, in registry order; inherited attributes count.
    EXPECT_EQ(Help::GetCustomAttributesType(rt::TypeOf<rt::Ref<ilt::Tag>>()),
              (std::vector<const rt::Type*>{unit, ilt::T("Hlp.Hero")}));
    EXPECT_EQ(Help::GetBaseType("Hlp.Unit"), (std::vector<const rt::Type*>{unit, ilt::T("Hlp.Hero")}));
    // A null type is answered with false and does not throw.
    EXPECT_FALSE(Help::HasCustomAttributes(nullptr, rt::TypeOf<rt::Ref<ilt::Tag>>()));

    int visited = 0;
    // The visitor's return value decides whether to go on: it gives true, true, then false on the
    // third type, so the walk stops with visited at 3.
    Help::ForEach([&](const rt::Type*) { return ++visited < 3; });
    EXPECT_EQ(visited, 3);

    // Hooks stay installed for the rest of the process: they touch statics only.
    // Installed once per process, armed again on each run.
    static int hooks = 0;
    static bool fail = true;
    // The static initializer runs once, so a repeated run does not add a second pair of hooks,
    // which would make the counter rise by more than one per release.
    static const bool installed = [] {
        Help::AddReleaseHook([] { ++hooks; });
        Help::AddReleaseHook([] {
            // exchange returns the old flag and clears it, so the hook throws once per arming and
            // later releases pass quietly.
            if (std::exchange(fail, false)) throw std::runtime_error("hook failed");
        });
        return true;
    }();
    (void)installed;
    // Armed again because an earlier run in this process has already used up the flag.
    fail = true;
    // Makes sure at least one member cache exists, so that finding none after ReleaseAll means
    // something.
    Help::GetOrCreate(unit);
    int before_hooks = hooks;
    // The throwing hook must not stop the release: its exception ends up in the log, and the
    // tables are still emptied.
    Help::ReleaseAll();
    EXPECT_EQ(hooks, before_hooks + 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "hook failed"), 1u);
    EXPECT_EQ(Help::Count(), 0u);
    // The set of base types goes too, so even int is unknown until Help is initialized again.
    EXPECT_FALSE(Help::IsBaseType(rt::TypeOf<int32_t>()));
    int caches = 0;
    Help::ForEachCacheType([&](zel::CacheType&) { ++caches; });
    EXPECT_EQ(caches, 0);
}

// Reads a packed module from the build tree and returns its unpacked bytes. A failure is recorded
// with the file name and the unpacker's error but does not end the test: the caller gets an empty
// vector and goes on to Load with it.
std::vector<uint8_t> ModulePayload(const std::string& relative) {
    std::ifstream in(std::string(DURU_BINARY_DIR) + "/modules/" + relative, std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto payload = rt::ModuleFile::Unpack(file, error);
    EXPECT_TRUE(payload) << relative << ": " << error;
    return payload ? *payload : std::vector<uint8_t>{};
}

TEST(ILHelp, HotTypeShadowsTheFrameworkTypeOfTheSameName) {
    static const rt::Module* hot = [] {
        auto r = rt::Registry::Instance().Load(ModulePayload("flag0/HostShadow.dll"));
        // An ASSERT cannot be used here because it returns without a value, and this lambda
        // returns a pointer; the null check therefore follows outside.
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    ASSERT_NE(hot, nullptr);
    ASSERT_NE(rt::Registry::Instance().Framework().FindType("HostProbe.Shadowed"), nullptr);
    LogCapture log;
    // Hands over only the hot module's types, yet framework types are expected in the table too.
    // The capture has to exist already, since the duplicate is reported during this call.
    Help::Init(hot->Types());
    const rt::Type* shadowed = Help::GetTypeByFullName("HostProbe.Shadowed");
    ASSERT_NE(shadowed, nullptr);
    // The hot definition wins over the framework one of the same name.
    EXPECT_EQ(shadowed->GetModule(), hot);
    EXPECT_EQ(shadowed->GetMethod("Who")->Call({}).As<std::string>(), "hot");
    // This text is part of the longer one below, so a count of one for both means a single
    // duplicate was reported and that it was this type.
    EXPECT_EQ(log.Errors("类型重复注册"), 1u);
    EXPECT_EQ(log.Errors("type:HostProbe.Shadowed类型重复注册！"), 1u);
    EXPECT_EQ(Help::GetTypeByFullName("HostProbe.Plain")->GetModule(), hot);
    const rt::Type* generated = nullptr;
    EXPECT_FALSE(Help::TryGetTypeByFullName("<PrivateImplementationDetails>", generated));
    // Framework types are there as well.
    EXPECT_EQ(Help::GetTypeByFullName("zel.RefType"), rt::TypeOf<rt::Ref<zel::RefType>>());
    EXPECT_TRUE(log.Contains("Help.Init Begin"));
    EXPECT_TRUE(log.Contains("assembly:DuruRodev"));
}

TEST(ILHelp, MemberCachesAreKeptPerKind) {
    ilt::InitHelp();
    const rt::Type* unit = ilt::T("Hlp.Unit");
    // "x" is only a field: the property miss is remembered and hides nothing.
    EXPECT_EQ(Help::GetProperty(unit, "x"), nullptr);
    // The second call asks for a miss that is already remembered and must give the same null.
    EXPECT_EQ(Help::GetProperty(unit, "x"), nullptr);
    ASSERT_NE(Help::GetField(unit, "x"), nullptr);
    EXPECT_EQ(Help::GetField(unit, "x")->Name(), "x");
    EXPECT_EQ(Help::GetMethod(unit, "x"), nullptr);
    // The reverse of "x": Level is a property, so the field lookup misses while the property
    // lookup succeeds.
    EXPECT_NE(Help::GetProperty(unit, "Level"), nullptr);
    EXPECT_EQ(Help::GetField(unit, "Level"), nullptr);
    // Members of bases are found from the derived type; the first "Show" wins.
    const rt::Type* hero = ilt::T("Hlp.Hero");
    // The inherited field is the base's own FieldInfo, not a separate one made for Hero.
    EXPECT_EQ(Help::GetField(hero, "hp"), unit->GetField("hp"));
    EXPECT_TRUE(Help::GetMethod(hero, "Show")->Parameters().empty());
    EXPECT_EQ(Help::GetField(nullptr, "x"), nullptr);
    // Compares addresses: repeated calls return a reference to the same cache entry.
    EXPECT_EQ(&Help::GetOrCreate(unit), &Help::GetOrCreate(unit));
}

TEST(ILHelp, CreateInstanceChoosesTheConstructorOfTheParentsBaseClass) {
    ilt::InitHelp();
    LogCapture log;
    const rt::Type* owned = ilt::T("Hlp.Owned");
    rt::Ref<ilt::ParentChild> parent = rt::New<ilt::ParentChild>();
    // The argument's type is ParentChild while the constructor declares Parent, so the match has
    // to accept a base class of the argument.
    rt::Object made = Help::CreateInstaince(owned, rt::Object(parent));
    EXPECT_EQ(made.As<rt::Ref<ilt::Owned>>()->parent.get(), parent.get());
    EXPECT_EQ(Help::GetConstructor(owned, ilt::T("Hlp.ParentChild"))->Parameters()[0], ilt::T("Hlp.Parent"));
    // A parent no constructor takes: the parameterless one.
    EXPECT_EQ(Help::CreateInstaince(owned, rt::Object(rt::New<ilt::Unit>())).As<rt::Ref<ilt::Owned>>()->parent, nullptr);
    // One constructor takes a Parent and the other takes nothing; they are the two choices tried
    // above.
    EXPECT_EQ(Help::GetOrCreate(owned).Ctors().size(), 2u);

    // With no usable constructor this call logs an error and returns null, whereas Help::Create
    // throws MissingMemberException for the same type.
    EXPECT_TRUE(Help::CreateInstaince(ilt::T("Hlp.NoCtor")).IsNull());
    EXPECT_EQ(log.Errors("NoCtor: not find Constructor!"), 1u);
    // An exception from the constructor still reaches the caller, after an error naming the type
    // and the exception itself have been logged.
    EXPECT_THROW(Help::CreateInstaince(ilt::T("Hlp.Boom")), std::runtime_error);
    EXPECT_EQ(log.Errors("type:Hlp.Boom"), 1u);
    EXPECT_EQ(log.Count(engine::LogType::Exception, "ctor failed"), 1u);
}

// InitHelp is not called here, so these results have to hold whatever earlier tests left in the
// tables. An interface gives null, but strings, arrays and lists come back empty rather than null.
TEST(ILHelp, CreateGivesTheDefaultOfEachKindOfType) {
    EXPECT_TRUE(Help::Create(ilt::T("Hlp.IShape")).IsNull());
    rt::Object array = Help::Create(rt::Registry::Instance().ArrayOf(rt::TypeOf<int32_t>()));
    EXPECT_EQ(array.As<rt::ArrayOf<int32_t>>().Count(), 0u);
    EXPECT_EQ(Help::Create(rt::TypeOf<std::string>()).As<std::string>(), "");
    EXPECT_EQ(Help::Create(rt::TypeOf<int32_t>()).As<int32_t>(), 0);
    EXPECT_EQ(Help::Create(rt::TypeOf<double>()).As<double>(), 0.0);
    EXPECT_EQ(Help::Create(ilt::T("Hlp.Point")).As<ilt::Point>(), ilt::Point{});
    EXPECT_EQ(Help::Create(ilt::T("Hlp.Color")).As<ilt::Color>(), ilt::Color::Red);
    EXPECT_EQ(Help::Create(rt::ListOf<int32_t>::GetType()).As<rt::ListOf<int32_t>>().Count(), 0u);
    EXPECT_TRUE(Help::Create(ilt::T("Hlp.Unit")).Is<rt::Ref<ilt::Unit>>());
    EXPECT_THROW(Help::Create(ilt::T("Hlp.NoCtor")), rt::MissingMemberException);
}

TEST(ILHelp, SerializableFieldRules) {
    ilt::InitHelp();
    LogCapture log;
    // Field order of the type, then of its base.
    std::vector<std::string> names;
    // Names are collected in the order returned, so the comparison below checks both the choice of
    // fields and their order.
    for (const rt::FieldInfo* f : Help::GetSerializeField(ilt::T("Hlp.Serial"))) names.push_back(f->Name());
    const std::vector<std::string> expected = {
        "a",      // public number
        "c",      // non-public with the serialize-field marker
        "f",      // interface
        "h",      // class marked serializable
        "i",      // array of numbers
        "j",      // list of numbers
        "color",  // enum
        "k",      // handle without a declared hot type
        "l",      // handle whose declared hot type is registered
        "z",      // the base's field
    };  // left out: b (non-public), d (delegate), e (non-serialized), g (plain class),
        // point (struct not marked), m (unknown hot type), s (static)
    EXPECT_EQ(names, expected);
    // The unknown hot type drops only field m and is reported with the class and field name; the
    // remaining fields are still returned.
    EXPECT_EQ(log.Errors("class:Serial field:m Hlp.Missing不存在此类型!"), 1u);
    // Computed once per type.
    Help::GetSerializeField(ilt::T("Hlp.Serial"));
    // Still one entry in total: a second computation would have reported field m again.
    EXPECT_EQ(log.count(), 1u);

    // Lists and arrays offer no fields of their own, even where the element type has fields to
    // store.
    EXPECT_TRUE(Help::GetSerializeField(rt::ListOf<int32_t>::GetType()).empty());
    EXPECT_TRUE(Help::GetSerializeField(rt::Registry::Instance().ArrayOf(ilt::T("Hlp.Serial"))).empty());
    // An array can be stored as a type, as the last row shows, although GetSerializeField finds no
    // fields in an array.
    const std::pair<const rt::Type*, bool> types[] = {
        {rt::TypeOf<std::string>(), true},
        {ilt::T("Hlp.Color"), true},
        {ilt::T("Hlp.IShape"), true},
        {rt::TypeOf<rt::Object>(), true},  // `object` fields are stored by their value's type
        {ilt::T("Hlp.Unit"), false},
        {rt::Registry::Instance().ArrayOf(ilt::T("Hlp.SerialPart")), true},
    };
    for (auto& [type, serializable] : types)
        EXPECT_EQ(Help::IsSerializableType(type), serializable) << type->FullName();
}

namespace markerprobe {
// Both fields are registered as non-public, so the attribute on "marked" is the only thing that
// sets them apart.
class Stored : public rt::Instance {
public:
    int hidden = 0, marked = 0;
};
}  // namespace markerprobe

TEST(ILHelp, NonPublicFieldsCarryingTheEnginesMarkerAreStored) {
    static const rt::Type* type = [] {
        rt::ModuleBuilder m("ILHelpMarkerTests");
        rt::Class<markerprobe::Stored>(m, "Hlp.Stored")
            .Field("hidden", &markerprobe::Stored::hidden).NonPublic()
            .Field("marked", &markerprobe::Stored::marked).NonPublic().Attr<engine::SerializeField>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return r.module->FindType("Hlp.Stored");
    }();
    ilt::InitHelp();
    // Clears the configured marker before this type's fields are computed; engine::SerializeField
    // has to be recognized without it.
    Help::SetSerializeFieldMarker(nullptr);
    const auto& fields = Help::GetSerializeField(type);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->Name(), "marked");
}

TEST(ILHelp, TypeQuestions) {
    const rt::Type* list = rt::ListOf<int32_t>::GetType();
    const rt::Type* dict = rt::DictionaryOf<std::string, int32_t>::GetType();
    const rt::Type* array = rt::Registry::Instance().ArrayOf(rt::TypeOf<int32_t>());
    EXPECT_TRUE(Help::isListType(list));
    EXPECT_FALSE(Help::isListType(array));
    EXPECT_TRUE(Help::isDictionaryType(dict));
    EXPECT_FALSE(Help::isDictionaryType(list));
    const rt::Type *k = nullptr, *v = nullptr;
    // The key and value types come back through the last two arguments, in that order.
    Help::GetDictionaryKVType(dict, nullptr, k, v);
    EXPECT_EQ(k, rt::TypeOf<std::string>());
    EXPECT_EQ(v, rt::TypeOf<int32_t>());
    EXPECT_EQ(Help::GetElementByList(list), rt::TypeOf<int32_t>());
    const rt::Type* serial = ilt::T("Hlp.Serial");
    // The overloads that take a field also compare the element type: j is a list of int and i an
    // array of int, so j fails the array check although its element matches.
    EXPECT_TRUE(Help::isListType(serial->GetField("j"), rt::TypeOf<int32_t>()));
    EXPECT_TRUE(Help::isArrayType(serial->GetField("i"), rt::TypeOf<int32_t>()));
    EXPECT_FALSE(Help::isArrayType(serial->GetField("j"), rt::TypeOf<int32_t>()));
    // Proper bases only.
    EXPECT_TRUE(Help::isType(ilt::T("Hlp.Hero"), ilt::T("Hlp.Unit")));
    EXPECT_FALSE(Help::isType(ilt::T("Hlp.Unit"), ilt::T("Hlp.Unit")));
    // Given several candidates, one that is a proper base is enough; Hlp.Unit is one, as checked
    // above.
    EXPECT_TRUE(Help::isType(ilt::T("Hlp.Hero"), {ilt::T("Hlp.Parent"), ilt::T("Hlp.Unit")}));
    std::vector<const rt::FieldInfo*> fields;
    // The flags narrow the result to fields that are both static and public, which leaves out
    // instance fields of the type such as x and hp.
    Help::GetFieldsByType(ilt::T("Hlp.Unit"), Help::Static | Help::Public, fields);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->Name(), "count");
}

}  // namespace
