/*
 * Ties an engine input field to a clear button and two optional callbacks. Start adds the
 * listeners; from then on text changes reach OnInput, which shows or hides the button and calls
 * InputAct, and clicks reach OnClear, which empties the field and calls ClearAct. A handle that is
 * not set is skipped.
 */
#include "uiinput/BFInputField.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"
#include "runtime/Registry.h"

namespace BF {

std::string BFInputField::Text() const {
    engine::InputField* f = ipt_main.get();
    return f ? f->text() : std::string();
}

void BFInputField::Text(const std::string& value) {
    if (engine::InputField* f = ipt_main.get()) f->text(value);
}

// Each enabling empties the field, so text does not survive a disable and re-enable.
void BFInputField::OnEnable() {
    if (engine::InputField* f = ipt_main.get()) f->text("");
}

void BFInputField::Start() {
    // The listeners capture a handle instead of this, so a call that comes after the component is
    // gone does nothing.
    const engine::Handle<BFInputField> h(this);
    if (engine::Button* b = btn_clear.get()) {
        b->onClick.AddListener([h] {
            if (BFInputField* s = h.get()) s->OnClear();
        });
        b->sceneObject()->SetActive(false);
    }
    if (engine::InputField* f = ipt_main.get()) {
        f->onValueChanged().AddListener([h](std::string text) {
            if (BFInputField* s = h.get()) s->OnInput(text);
        });
    }
}

void BFInputField::OnInput(const std::string& text) {
    if (engine::Button* b = btn_clear.get()) b->sceneObject()->SetActive(!text.empty());
    if (InputAct) {
        std::function<void()> act = InputAct;  // the callback may replace itself
        act();
    }
}

void BFInputField::OnClear() {
    // Nothing here hides the button; that follows from the field's change notification reaching
    // OnInput.
    if (engine::InputField* f = ipt_main.get()) f->text("");
    if (ClearAct) {
        std::function<void()> act = ClearAct;
        act();
    }
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBFInputField) {
    using F = BF::BFInputField;
    engine::ComponentClass<F>(m, "BF.BFInputField")
        .Base<engine::Behaviour>()
        .Field("ipt_main", &F::ipt_main)
        .Field("txt_placehold", &F::txt_placehold)
        .Field("btn_clear", &F::btn_clear)
        .Method(
            "get_Text", +[](F& f) { return f.Text(); })
        .Method(
            "set_Text", +[](F& f, std::string v) { f.Text(v); });
}
