/*
 * Builds a dialog panel in code for a test's UI root. AddDialogPanel registers the two fake
 * component types, then gives the root a function that sets up the panel and lets BuildDialog
 * create the blocker and the template dialog. Each requested control becomes a child object named
 * after its flag, carrying a dialog component that points at the engine or fake component doing
 * the work. The caller's `extra` runs last, on the finished template.
 */
#pragma once
// A small dialog panel for tests and benchmarks: the panel with its blocker
// and a GeneralDialog template whose seven controls carry the standard flag
// names (some may be left out). The check box and the text field are stand-ins
// behind the controls' narrow interfaces.
//
//   uitest::UIRoot ui;
//   dialogtest::AddDialogPanel(ui);                    // all seven controls
//   dialogtest::AddDialogPanel(ui, {"Title", "OkBtn"}); // only these
#include <functional>
#include <set>
#include <string>

#include "UIRootFixture.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/states/StateRoot.h"

namespace dialogtest {

// Holds the state only: setting it notifies nobody, so a test reads or writes `on` directly.
class FakeToggle final : public engine::Behaviour, public BF::Dialog::IDialogToggle {
public:
    bool on = false;
    bool isOn() const override { return on; }
    void isOn(bool value) override { on = value; }
};

class FakeField final : public engine::Behaviour, public BF::Dialog::IDialogInputField {
public:
    std::string value;
    int notified = 0;  // changes that raised the field's notification
    std::string text() const override { return value; }
    void SetTextWithoutNotify(const std::string& v) override { value = v; }
    // Plays the user's typing. Each call counts, even with unchanged text: Type("a") twice gives
    // 2, while SetTextWithoutNotify leaves the count alone.
    void Type(const std::string& v) {
        value = v;
        ++notified;
    }
};

// The static's initialiser runs once per process, and as the function is inline all sources share
// that static. Any number of panels can therefore be added without registering the same type names
// twice.
inline void RegisterTypes() {
    static const bool done = [] {
        rt::ModuleBuilder m("DialogTests");
        engine::ComponentClass<FakeToggle>(m, "DialogTests.FakeToggle")
            .Base<engine::Behaviour>()
            .Field("on", &FakeToggle::on);
        engine::ComponentClass<FakeField>(m, "DialogTests.FakeField")
            .Base<engine::Behaviour>()
            .Field("value", &FakeField::value);
        (void)rt::Registry::Instance().Add(std::move(m));
        return true;
    }();
    (void)done;
}

inline engine::SceneObject* Child(engine::SceneObject& parent, const std::string& name) {
    engine::SceneObject* go = engine::SceneObject::CreateUI(name);
    go->transform()->SetParent(parent.transform(), false);
    return go;
}

inline engine::Text* Label(engine::SceneObject& parent, const std::string& name, const std::string& text) {
    engine::Text* t = Child(parent, name)->AddComponent<engine::Text>();
    t->SetText(text);
    return t;
}

// A state root with the button states Normal and Grey.
inline BF::StateRoot* ButtonStates(engine::SceneObject& go) {
    auto* sr = go.AddComponent<BF::StateRoot>();
    // The length 2 here, the list of names and the loop bound go together; a further state changes
    // all three. Index 0 is Normal and 1 is Grey.
    sr->States = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(2);
    const char* names[] = {"Normal", "Grey"};
    for (size_t i = 0; i < 2; ++i) {
        auto c = rt::New<BF::SR::StateConfig>();
        c->Name = names[i];
        sr->States.Set(i, c);
    }
    // An empty list, so the states are bare names with no elements attached to them.
    sr->elements = rt::ListOf<rt::Ref<BF::SR::Element>>::New();
    return sr;
}

// These names must match the ones BuildDialog asks for. A name it does not ask for is ignored
// without an error, so a misspelt one shows up only as a missing control.
inline const std::set<std::string>& AllControls() {
    static const std::set<std::string> all = {"Title", "Content", "CloseBtn", "OkBtn", "CancelBtn", "Toggle",
                                              "InputField"};
    return all;
}

// The dialog template under `panel`; `labelled` false leaves the push
// buttons without a label.
inline void BuildDialog(engine::SceneObject& go, BF::UIDialogPanel& p, const std::set<std::string>& controls,
                        bool labelled) {
    // The blocker and the dialog object are made whatever `controls` holds; an empty set gives a
    // template without controls.
    engine::SceneObject* blocker = Child(go, "Blocker");
    p.modalGraphic = blocker->AddComponent<BF::EmptyGraphic>();
    engine::SceneObject* d = Child(go, "GeneralDialog");
    p.templator = d->AddComponent<BF::GeneralDialog>();
    auto has = [&](const char* n) { return controls.count(n) != 0; };
    for (const char* n : {"Title", "Content"})
        if (has(n)) {
            engine::SceneObject* c = Child(*d, n);
            // The right side of an assignment is evaluated first since C++17, so the engine Text
            // is added before the DText that points at it.
            c->AddComponent<BF::Dialog::DText>()->text = c->AddComponent<engine::Text>();
        }
    if (has("CloseBtn")) {
        engine::SceneObject* c = Child(*d, "CloseBtn");
        auto* b = c->AddComponent<engine::Button>();
        c->AddComponent<BF::Dialog::DShowHide>()->button = b;
    }
    for (const char* n : {"OkBtn", "CancelBtn"})
        if (has(n)) {
            engine::SceneObject* c = Child(*d, n);
            auto* b = c->AddComponent<engine::Button>();
            auto* ctrl = c->AddComponent<BF::Dialog::DButton>();
            ctrl->button = b;
            ctrl->sr = ButtonStates(*c);
            // Without `labelled`, `text` stays as DButton's construction left it; with it, the
            // label exists but starts empty.
            if (labelled) ctrl->text = Label(*c, "Text", "");
        }
    if (has("Toggle")) {
        engine::SceneObject* c = Child(*d, "Toggle");
        auto* ctrl = c->AddComponent<BF::Dialog::DToggle>();
        ctrl->_Toggle = c->AddComponent<FakeToggle>();
        // The labels of the check box and the text field do not depend on `labelled`, which
        // concerns the push buttons only.
        ctrl->_text = Label(*c, "Label", "");
    }
    if (has("InputField")) {
        engine::SceneObject* c = Child(*d, "InputField");
        auto* ctrl = c->AddComponent<BF::Dialog::DInputField>();
        ctrl->input = c->AddComponent<FakeField>();
        ctrl->placeholder = Label(*c, "Placeholder", "Type here");
        ctrl->btn_reset = Child(*c, "Reset")->AddComponent<engine::Button>();
    }
}

// `extra` may add to the template dialog (an animator set, say).
using Extra = std::function<void(engine::SceneObject&, BF::GeneralDialog&)>;
// Controls come by value and are copied into the builder function, as are the other options, so
// the builder does not depend on the caller's arguments staying alive.
inline void AddDialogPanel(uitest::UIRoot& ui, std::set<std::string> controls = AllControls(), bool labelled = true,
                           Extra extra = nullptr) {
    // Registration comes first, before the builder can add FakeToggle or FakeField as components.
    RegisterTypes();
    ui.AddPanel<BF::UIDialogPanel>("UIDialogPanel",
                                   [controls, labelled, extra](engine::SceneObject& go, BF::UIDialogPanel& p) {
                                       p.defaultDepth = 100;
                                       p.bloomType = BF::UIPanelBase::BloomType::Ignore;
                                       BuildDialog(go, p, controls, labelled);
                                       // Must follow BuildDialog, which sets the `templator`
                                       // dereferenced here. The default null function is skipped.
                                       if (extra) extra(*p.templator->sceneObject(), *p.templator.get());
                                   });
}

}  // namespace dialogtest
