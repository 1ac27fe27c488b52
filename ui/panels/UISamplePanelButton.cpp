/*
 * Finds the texts and effect graphics below the button, inactive ones included, to reset the
 * graphics' canvas and write the label.
 */
#include "ui/panels/UISamplePanelButton.h"

#include <exception>

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/UIFxRQGraphic.h"

namespace BF {

// One list shared by all buttons; it must be empty between calls because it holds plain pointers.
std::vector<engine::Text*>& UISamplePanelButton::Scratch() {
    static std::vector<engine::Text*> texts;
    return texts;
}

void UISamplePanelButton::Awake() {
    engine::Button::Awake();
    std::vector<UIFxRQGraphic*> fx;
    sceneObject()->GetComponentsInChildren(fx, true);
    for (UIFxRQGraphic* g : fx) g->canvas = nullptr;
    UpdateText();
}

void UISamplePanelButton::UpdateText() {
    std::vector<engine::Text*>& texts = Scratch();
    texts.clear();
    try {
        sceneObject()->GetComponentsInChildren(texts, true);
        // Equal texts are not set again.
        for (engine::Text* t : texts)
            if (t->sceneObject()->name() == "Text" && t->GetText() != btnName) t->SetText(btnName);
    } catch (...) {
        // Logging instead of rethrowing lets the clear below run.
        Log::Exception(std::current_exception());
    }
    texts.clear();
}

}  // namespace BF
