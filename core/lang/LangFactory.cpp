/*
 * Maps system languages to positions, names and language objects through two parallel lists, Alls
 * and Names. Create relies on GetIndex, whose result also picks the name.
 */
#include "core/lang/LangFactory.h"

#include "core/lang/KVLang.h"
#include "core/lang/Lang.h"

namespace BF {

std::shared_ptr<ILang> LangFactory::Create(engine::SystemLanguage sl) {
    if (onCreateLang) return onCreateLang(sl);
    using engine::SystemLanguage;
    const int32_t i = GetIndex(sl);
    // Traditional Chinese has index 1 in the initial lists and gets a new KVLang; a list of names
    // shorter than Alls gives it an empty name.
    if (sl == SystemLanguage::ChineseSimplified || sl == SystemLanguage::Chinese || i < 0) return Lang::defaultLang();
    return std::make_shared<KVLang>(sl, size_t(i) < Names.size() ? Names[size_t(i)] : std::string());
}

int32_t LangFactory::GetIndex(engine::SystemLanguage sl) {
    for (size_t i = 0; i < Alls.size(); ++i)
        if (Alls[i] == sl) return int32_t(i);
    return -1;
}

std::string LangFactory::Default() { return Names.empty() ? std::string() : Names[0]; }

bool LangFactory::TryGet(std::string_view name, engine::SystemLanguage& language) {
    for (size_t i = 0; i < Names.size() && i < Alls.size(); ++i)
        if (Names[i] == name) {
            language = Alls[i];
            return true;
        }
    language = engine::SystemLanguage::Unknown;
    return false;
}

}  // namespace BF
