#pragma once
// The demo's game module, loaded once per test program; its types are the
// hot types the framework finds by name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/host/ILHelp.h"
#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"

namespace demotest {

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline const rt::Module* DemoLogic() {
    static const rt::Module* module = [] {
        std::string error;
        auto payload = rt::ModuleFile::Unpack(ReadFile(DEMO_LOGIC_FILE), error);
        EXPECT_TRUE(payload) << error;
        if (!payload) return static_cast<const rt::Module*>(nullptr);
        auto r = rt::Registry::Instance().Load(*payload);
        EXPECT_TRUE(r) << r.error;
        if (r.module) zel::IL::Help::Init(r.module->Types());
        return r.module;
    }();
    return module;
}

}  // namespace demotest
