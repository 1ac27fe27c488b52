/*
 * Ties a state switcher to the current language: each enable selects the state with the language's
 * index, or state 0 when no language is set.
 */
#include "ui/uiinput/LanguageStateRoot.h"

#include "core/lang/Lang.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

void LanguageStateRoot::OnEnable() {
    StateRoot::OnEnable();
    isSetStart = false;
    const auto& lang = Lang::current();
    SetCurrentState(lang ? lang->index() : 0, true);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLanguageStateRoot) {
    engine::ComponentClass<BF::LanguageStateRoot>(m, "BF.LanguageStateRoot").Base<BF::StateRoot>();
}
