#pragma once
// The supported languages and the language object of a system language.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang/ILang.h"

namespace BF {

class LangFactory {
public:
    // The supported languages and their display names, by position (set at
    // start-up; the position is the language's index).
    static inline std::vector<engine::SystemLanguage> Alls = {engine::SystemLanguage::ChineseSimplified,
                                                              engine::SystemLanguage::ChineseTraditional};
    static inline std::vector<std::string> Names = {"简体", "繁体"};
    // Makes the language object in place of the rule below when set.
    static inline std::function<std::shared_ptr<ILang>(engine::SystemLanguage)> onCreateLang;

    // The hook's result when set; the default language for 40, 6 and every
    // language not supported; otherwise a new KVLang.
    static std::shared_ptr<ILang> Create(engine::SystemLanguage sl);
    // The position of `sl` in Alls, or -1.
    static int32_t GetIndex(engine::SystemLanguage sl);
    // The first name ("" when there is none).
    static std::string Default();
    // True with the language of that display name; false with Unknown (42).
    static bool TryGet(std::string_view name, engine::SystemLanguage& language);
};

}  // namespace BF
