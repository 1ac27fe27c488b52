/*
 * Drives the start screen's progress bar, forwards the GUI pass to a replaceable action and
 * registers the start components with the engine under their names. The bar measures its full
 * width in Init, and SetValue scales by it, so Init has to run first.
 */
#include "app/startup/tasks/StartComponents.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void LoginProgress::Init() {
    value = 0.0f;
    if (auto* fill = progress.get()) {
        auto* parent = dynamic_cast<engine::RectTransform*>(fill->parent());
        // Without a RectTransform parent the width is 0, and later values leave the fill empty.
        width = parent ? parent->rect().width : 0.0f;
        fill->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, 0.0f);
    }
    if (auto* mark = target.get()) mark->anchoredPosition = engine::Vector2(0.0f, 0.0f);
    SetActive(false);
}

// With width 400, 0.25 puts marker and fill edge at 100, and 1.5 gives 600, past the parent.
// Either handle may be empty.
void LoginProgress::SetValue(float v) {
    value = v;
    if (auto* mark = target.get()) mark->anchoredPosition = engine::Vector2(width * v, 0.0f);
    if (auto* fill = progress.get())
        fill->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, width * v);
}

void LoginProgress::SetActive(bool active) { sceneObject()->SetActive(active); }

void ONGUI::OnGUI() {
    if (!ongui) return;
    auto f = ongui;  // the action may replace itself
    f();
}

// The strings are the names under which types and members are registered, separate from the C++
// names.
DURU_REGISTER_TYPES(RegisterStartComponents) {
    engine::ComponentClass<LoginProgress>(m, "BF.LoginProgress")
        .Base<engine::Behaviour>()
        .Field("progress", &LoginProgress::progress)
        .Field("target", &LoginProgress::target)
        .Field("width", &LoginProgress::width)
        .Field("value", &LoginProgress::value)
        .Method("Init", &LoginProgress::Init)
        .Method("SetValue", &LoginProgress::SetValue)
        .Method("GetValue", &LoginProgress::GetValue)
        .Method("SetActive", &LoginProgress::SetActive);
    engine::ComponentClass<ONGUI>(m, "BF.ONGUI").Base<engine::Behaviour>();
    engine::ComponentClass<ExceptionLayer>(m, "BF.ExceptionLayer").Base<engine::Behaviour>();
    engine::ComponentClass<XZDefaultLayout>(m, "BF.XZDefaultLayout").Base<engine::Behaviour>();
}

}  // namespace BF
