/*
 * Replaces the texts held by a list of components with their translations, in place. Awake starts
 * the walk when the current language is not the default, and Set can also be called directly. It
 * tries each entry against the known kinds in turn and hands whatever is left to the hook.
 */
#include "ui/uiinput/LangMono.h"

#include <exception>
#include <string>
#include <vector>

#include "core/lang/Lang.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/ui/controls/Dropdown.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/panels/UISamplePanelButton.h"
#include "ui/states/StateRoot.h"

namespace BF {

namespace {
// Empty elements and empty state slots are skipped, so a partly filled switcher is fine.
void TranslateStates(StateRoot& root) {
    for (size_t e = 0; e < root.elements.Count(); ++e) {
        const rt::Ref<SR::Element> element = root.elements[e];
        if (!element) continue;
        for (size_t s = 0; s < element->stateData.Count(); ++s) {
            const rt::Ref<SR::ElementStateData> data = element->stateData[s];
            if (data) data->strValue = Lang::To(data->strValue);
        }
    }
}

// Works on a copy of the options and sets the whole list once at the end.
void TranslateOptions(engine::Dropdown& dd) {
    std::vector<engine::Dropdown::OptionData> options = dd.options();
    for (auto& o : options) o.text = Lang::To(o.text);
    dd.options(std::move(options));
}

// Without a hook the entry is passed over silently. Exceptions stop here, so one failing entry
// does not keep the later ones from being translated.
void HandOver(engine::Object* entry) {
    const rt::Ref<rt::Delegate> hook = LangMono::OnLangTo;  // a hook may replace itself
    if (!hook) return;
    try {
        hook->Call(engine::Handle<engine::Object>(entry));
    } catch (const std::exception& e) {
        Log::Error(std::string("LangMono.OnLangTo: ") + e.what());
    } catch (...) {
        Log::Error("LangMono.OnLangTo: unknown exception");
    }
}
}  // namespace

void LangMono::Awake() {
    if (!Lang::isDefault()) Set();
}

// Each result overwrites its source, so a second call passes already translated text to Lang::To
// again.
void LangMono::Set() {
    const rt::ArrayOf<engine::Handle<engine::Object>> entries = objs;  // the walk keeps its array
    for (size_t i = 0; i < entries.Count(); ++i) {
        engine::Object* entry = entries[i].get();
        // A cast of a null pointer gives null, so an empty entry fails every test and ends in
        // HandOver.
        if (auto* text = dynamic_cast<engine::Text*>(entry)) {
            text->SetText(Lang::To(text->GetText()));
        } else if (auto* root = dynamic_cast<StateRoot*>(entry)) {
            TranslateStates(*root);
        } else if (auto* dd = dynamic_cast<engine::Dropdown*>(entry)) {
            TranslateOptions(*dd);
        } else if (auto* button = dynamic_cast<UISamplePanelButton*>(entry)) {
            button->btnName = Lang::To(button->btnName);
            button->UpdateText();
        } else {
            HandOver(entry);
        }
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterLangMono) {
    engine::ComponentClass<BF::LangMono>(m, "BF.LangMono")
        .Base<engine::Behaviour>()
        .Field("objs", &BF::LangMono::objs)
        .StaticField("OnLangTo", &BF::LangMono::OnLangTo)
        .Method("Set", &BF::LangMono::Set);
}
