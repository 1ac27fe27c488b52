/*
 * Checks which type names and C++ types a module may register, and that a refused module leaves
 * nothing behind in the registry. The first test runs a table of offending registrations against a
 * builder sealed directly, the next two go through the registry's Add, and the last loads an
 * unpacked module file. All of them work on one registry shared by the process, so the first and
 * last tests note type pointers and the module count before the attempt and compare them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "TestTypes.h"
#include "runtime/DateTime.h"
#include "runtime/ModuleFile.h"

namespace {

using namespace rttest;

// Both containers refer back to Unit itself, so registering these fields needs closed list and
// dictionary types over a type that is still being built. That gives a failed seal more than one
// plain type to undo.
class Unit : public rt::Instance {
public:
    int hp = 1;
    rt::ListOf<rt::Ref<Unit>> children;
    rt::DictionaryOf<std::string, rt::Ref<Unit>> named;
};
class Impostor : public rt::Instance {};

// What a module loaded from bytes may register and what it may not, checked
// on a builder sealed as the loader seals one (not through Add, which trusts
// modules built into the process).
struct RuleCase {
    const char* name;
    void (*take)(rt::ModuleBuilder&);
    // Searched for as a part of the message from Seal, so a case may give only the words that
    // matter to it.
    const char* error;
};

// The first four cases offend by the name they ask for. The last two ask for a new name under Hot
// but bring a C++ type that another module has registered.
const RuleCase kRuleCases[] = {
    {"core type name", [](rt::ModuleBuilder& m) { rt::Class<Impostor>(m, "System.Int32"); },
     "type System.Int32 is a name of the runtime's core module mscorlib"},
    {"core generic definition",
     [](rt::ModuleBuilder& m) { rt::Class<Impostor>(m, "System.Collections.Generic.List`1"); },
     "type System.Collections.Generic.List`1 is a name of the runtime's core module"},
    {"closed generic name",
     [](rt::ModuleBuilder& m) {
         rt::Class<Impostor>(m, "System.Collections.Generic.Dictionary`2[[System.String, mscorlib],[System.Int32, "
                                "mscorlib]]");
     },
     "is a name of the runtime's core module"},
    {"array name", [](rt::ModuleBuilder& m) { rt::Class<Impostor>(m, "Hot.Unit[]"); },
     "type Hot.Unit[] is a name of the runtime's core module"},
    {"C++ type of another module", [](rt::ModuleBuilder& m) { rt::Class<Vec3>(m, "Hot.Vec3"); },
     "type Hot.Vec3 claims the C++ type already registered as Tests.Vec3 (module RuntimeTests)"},
    {"C++ type of a core type", [](rt::ModuleBuilder& m) { rt::Class<rt::DateTime>(m, "Hot.Time"); },
     "claims the C++ type already registered as System.DateTime (module mscorlib)"},
};

TEST(ModuleRules, HotModuleMayNotTakeCoreNamesOrOthersTypesAndLeavesNothing) {
    // Comes before Vec3 is looked up, because the Vec3 case expects that type to be registered
    // already as Tests.Vec3.
    Module();
    auto& reg = rt::Registry::Instance();
    const rt::Type* int32 = reg.FindType("System.Int32");
    const rt::Type* vec3 = rt::TypeOf<Vec3>();
    const rt::Type* time = rt::TypeOf<rt::DateTime>();
    const size_t modules = reg.Modules().size();
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        {
            // The builder lives in its own block, so the checks below see the registry after both
            // the failed seal and the builder's destruction.
            rt::ModuleBuilder m("Hot");
            // A good type with closed containers over it, made while sealing.
            rt::Class<Unit>(m, "Hot.Unit").Field("hp", &Unit::hp).Field("children", &Unit::children)
                .Field("named", &Unit::named);
            c.take(m);
            EXPECT_FALSE(m.Seal(error));
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Nothing of the refused module remains.
        EXPECT_EQ(reg.FindType("System.Int32"), int32);
        EXPECT_EQ(reg.FindType("Hot.Unit"), nullptr);
        // A closed name carries each argument as "type, module" in double brackets. This one would
        // come from the children field.
        EXPECT_EQ(reg.FindType("System.Collections.Generic.List`1[[Hot.Unit, Hot]]"), nullptr);
        EXPECT_EQ(rt::TypeOf<Vec3>(), vec3);
        EXPECT_EQ(rt::TypeOf<rt::DateTime>(), time);
        // Lookup by C++ type is checked apart from lookup by name, since either could keep a stale
        // entry. The next case also registers Unit again and needs it free.
        EXPECT_EQ(rt::TypeOf<rt::Ref<Unit>>(), nullptr);
        EXPECT_EQ(reg.Modules().size(), modules);
    }
}

class Twice : public rt::Instance {};

TEST(ModuleRules, ModulesBuiltInTheProcessMayRegisterATypeAgain) {
    // A trusted module (tests, tools) registering a C++ type again re-points
    // it, as a reloaded module does; core names stay refused for it too.
    auto& reg = rt::Registry::Instance();
    const rt::Module* first = nullptr;
    for (int i = 0; i < 2; ++i) {
        rt::ModuleBuilder m("Again");
        rt::Class<Twice>(m, "Again.Twice");
        // Add takes the builder by move, so each round needs a new one.
        auto r = reg.Add(std::move(m));
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(rt::TypeOf<rt::Ref<Twice>>(), r.module->FindType("Again.Twice"));
        // In the first round this only shows that a module came back, as first is still null. In
        // the second it shows that Add made a new module and did not return the earlier one.
        EXPECT_NE(r.module, first);
        first = r.module;
    }
    rt::ModuleBuilder bad("Again");
    rt::Class<Impostor>(bad, "System.String");
    auto r = reg.Add(std::move(bad));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("System.String is a name of the runtime's core module"), std::string::npos) << r.error;
    EXPECT_EQ(reg.FindType("System.String"), rt::TypeOf<std::string>());
}

// A closed type made over a type of a dropped module must not be handed out
// for a later type that happens to get the same address.
struct Unknown {  // never registered: the module that uses it fails
    int x = 0;
};
// The next field calls for a closed list over Gone, while the unknown field makes the seal fail,
// so that list must go together with Gone.
class Gone : public rt::Instance {
public:
    rt::ListOf<rt::Ref<Gone>> next;
    Unknown unknown;
};
class Next : public rt::Instance {};

TEST(ModuleRules, ClosedTypesOfADroppedModuleNeverServeALaterType) {
    auto& reg = rt::Registry::Instance();
    // Whether a later type gets a freed address is up to the allocator, so several rounds give the
    // reuse more chances to happen.
    for (int i = 0; i < 8; ++i) {
        {
            rt::ModuleBuilder m("Dropped");
            rt::Class<Gone>(m, "Dropped.Gone").Field("next", &Gone::next).Field("unknown", &Gone::unknown);
            std::string error;
            EXPECT_FALSE(m.Seal(error));
        }
        rt::ModuleBuilder m("Later" + std::to_string(i));
        rt::Class<Next>(m, "Later.Next");
        auto r = reg.Add(std::move(m));
        ASSERT_TRUE(r) << r.error;
        // Each round leaves another module with a type called Later.Next, so the type is looked up
        // in this round's module and not in the registry.
        const rt::Type* next = r.module->FindType("Later.Next");
        // If a leftover list over Gone answered for this address, its argument or its full name
        // would give it away. In round 0 the name must end in [[Later.Next, Later0]].
        const rt::Type* list = reg.ListOf(next);
        ASSERT_EQ(list->GenericArguments().size(), 1u);
        EXPECT_EQ(list->GenericArguments()[0], next);
        EXPECT_EQ(list->FullName(), "System.Collections.Generic.List`1[[Later.Next, " + r.module->Name() + "]]");
    }
}

// Reads a built module file and returns its unpacked bytes. A failure is recorded with EXPECT and
// yields an empty vector, because gtest's ASSERT macros cannot be used in a function that returns
// a value.
std::vector<uint8_t> ModulePayload(const std::string& relative) {
    std::ifstream in(std::string(DURU_BINARY_DIR) + "/modules/" + relative, std::ios::binary);
    // Stream buffer iterators copy raw bytes, whereas formatted reading would skip whitespace.
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    auto payload = rt::ModuleFile::Unpack(file, error);
    EXPECT_TRUE(payload) << relative << ": " << error;
    return payload ? *payload : std::vector<uint8_t>{};
}

TEST(ModuleRules, LoadedModuleTakingCoreNamesIsRefusedWithItsReasons) {
    auto& reg = rt::Registry::Instance();
    // Called before the count is taken, so a module brought in by this call cannot be mistaken for
    // one left by the refused load.
    reg.Framework();
    const rt::Type* int32 = reg.FindType("System.Int32");
    const rt::Type* time = rt::TypeOf<rt::DateTime>();
    const size_t modules = reg.Modules().size();
    auto r = reg.Load(ModulePayload("flag0/Usurper.dll"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("type System.Int32 is a name of the runtime's core module mscorlib"), std::string::npos)
        << r.error;
    // Looks in the same error string as the check above: the loader must report both reasons, not
    // stop at the first.
    EXPECT_NE(r.error.find("type Usurp.Time claims the C++ type already registered as System.DateTime"),
              std::string::npos)
        << r.error;
    EXPECT_EQ(reg.FindType("System.Int32"), int32);
    EXPECT_EQ(int32->GetModule(), &reg.Core());
    EXPECT_EQ(rt::TypeOf<rt::DateTime>(), time);
    EXPECT_EQ(reg.FindType("Usurp.Unit"), nullptr);
    EXPECT_EQ(reg.FindModule("Usurper"), nullptr);
    EXPECT_EQ(reg.Modules().size(), modules);
}

}  // namespace
