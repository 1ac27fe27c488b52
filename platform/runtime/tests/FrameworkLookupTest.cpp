#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "runtime/Registry.h"

namespace {

// Each case runs in a freshly started copy of this program (the threadsafe
// death-test style re-executes it), so the lookup under test is the first
// use of the registry in that process, made from a thread of its own.
TEST(FrameworkLookup, FirstLookupOfAProcessFindsTheFrameworkTypes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<bool()> firstUse;
    };
    const Case cases[] = {
        {"FindType", [] {
             const rt::Type* t = rt::Registry::Instance().FindType("OrrinEngine.SerializeField");
             return t && t->GetModule()->Name() == "DuruRodev";
         }},
        {"FindType of a closed generic", [] {
             return rt::Registry::Instance().FindType(
                        "System.Collections.Generic.List`1[[OrrinEngine.SerializeField, DuruRodev]]") != nullptr;
         }},
        {"FindModule", [] {
             const rt::Module* m = rt::Registry::Instance().FindModule("DuruRodev");
             return m && m->FindType("OrrinEngine.SerializeField");
         }},
        {"Modules", [] {
             for (const rt::Module* m : rt::Registry::Instance().Modules())
                 if (m->Name() == "DuruRodev" && m->FindType("OrrinEngine.SerializeField")) return true;
             return false;
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                bool ok = false;
                std::thread([&] { ok = c.firstUse(); }).join();
                std::exit(ok ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << c.what;
    }
}

}  // namespace
