#pragma once
// The player's language choice: kept in the file "SystemLanguageConfig" of
// the local data folder, holding the stored name of the language
// ("ChineseTraditional"), and present only while the choice differs from
// the device's own language.
#include <string>

#include "engine/system/SystemInfo.h"

namespace BF {

class SystemLanguageConfig {
public:
    // The chosen language; the built-in default until Load.
    static inline engine::SystemLanguage lang = engine::SystemLanguage::ChineseSimplified;
    // The choice file's path.
    static std::string save_key();

    // True with `lang` from the choice file when it exists; otherwise `lang`
    // becomes the device's language and false. A file that cannot be read or
    // names no language is logged and deleted; `lang` then stays as it was.
    static bool Load();
    // The device's language: 6 -> 40; 10, 22, 23, 40, 41 as they are; any other -> 42.
    static engine::SystemLanguage GetOSDefaultLanguage();
    // Nothing when `l` is the current choice; otherwise takes it, saved when `save`.
    static void SetSystemLanguage(engine::SystemLanguage l, bool save);
    static engine::SystemLanguage GetSystemLanguage() { return lang; }
    // Writes the choice, or deletes the file when the choice is the device's
    // language. Errors are logged.
    static void Save();
};

}  // namespace BF
