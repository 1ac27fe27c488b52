// The player's stored language choice, "SystemLanguageConfig" in the local
// data folder: arbitrary content either names a language (the choice is
// kept and reads the same after saving) or is logged and deleted with the
// choice left as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/log/Log.h"
#include "engine/files/AppFolders.h"

namespace {
using BF::SystemLanguageConfig;
using fuzz::Check;
namespace fs = std::filesystem;

bool Setup() {
    Log::Set(nullptr);  // errors are expected; keep the run quiet
    engine::AppFolders::SetRoot(fuzz::ScratchDir("language_config").string());
    fs::create_directories(fs::path(SystemLanguageConfig::save_key()).parent_path());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    const std::string path = SystemLanguageConfig::save_key();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const auto before = engine::SystemLanguage(-7);  // no language: Load must not leave it
    SystemLanguageConfig::lang = before;
    std::error_code ec;
    if (SystemLanguageConfig::Load()) {
        const engine::SystemLanguage chosen = SystemLanguageConfig::lang;
        Check(engine::SystemLanguageName(chosen) != nullptr);
        // Saved and read again, the choice is the same (or, being the
        // device's own, no file at all).
        SystemLanguageConfig::Save();
        if (fs::exists(path, ec)) {
            SystemLanguageConfig::lang = before;
            Check(SystemLanguageConfig::Load() && SystemLanguageConfig::lang == chosen);
        } else {
            Check(chosen == SystemLanguageConfig::GetOSDefaultLanguage());
        }
    } else {
        Check(SystemLanguageConfig::lang == before && !fs::exists(path, ec));
    }
    fs::remove(path, ec);
    return 0;
}
