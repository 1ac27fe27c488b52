// UISamplePanelButton: its label goes into the texts named "Text" below it,
// inactive ones included, and its effect-ordering graphics forget their canvas.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/Text.h"
#include "ui/panels/UISamplePanelButton.h"
#include "uiinput/UIFxRQGraphic.h"

namespace {

class SampleButtons : public enginetest::EngineTest {};

// Adds a text object under the parent and returns its component. The object is switched off last,
// after its text is set, when an inactive one is asked for.
engine::Text* AddText(engine::SceneObject* parent, const char* name, const char* text, bool active = true) {
    engine::SceneObject* go = engine::SceneObject::CreateUI(name);
    go->transform()->SetParent(parent->transform(), false);
    auto* t = go->AddComponent<engine::Text>();
    t->SetText(text);
    go->SetActive(active);
    return t;
}

TEST_F(SampleButtons, WritesOnlyTextsNamedTextAndClearsEffectCanvases) {
    engine::SceneObject* root = engine::SceneObject::CreateUI("Root");
    auto* canvas = root->AddComponent<engine::Canvas>();
    engine::SceneObject* go = engine::SceneObject::CreateUI("Button");
    go->transform()->SetParent(root->transform(), false);
    // Kept inactive while it is put together, so the button component is not created before
    // btnName is set; activating it later writes the label.
    go->SetActive(false);
    engine::Handle<engine::Text> label(AddText(go, "Text", "old"));
    // Shares the name "Text" but is inactive, to show that the search includes inactive objects.
    engine::Handle<engine::Text> hidden(AddText(go, "Text", "old", false));
    engine::Handle<engine::Text> other(AddText(go, "Label", "keep"));
    engine::SceneObject* fxObject = engine::SceneObject::CreateUI("Fx");
    fxObject->transform()->SetParent(go->transform(), false);
    fxObject->SetActive(false);
    auto* fx = fxObject->AddComponent<BF::UIFxRQGraphic>();
    // Set by hand so that the null found after creation can only come from the button clearing it.
    fx->canvas = canvas;

    auto* button = go->AddComponent<BF::UISamplePanelButton>();
    button->btnName = "Buy";
    go->SetActive(true);  // creation
    EXPECT_EQ(label->GetText(), "Buy");
    EXPECT_EQ(hidden->GetText(), "Buy");
    EXPECT_EQ(other->GetText(), "keep");
    EXPECT_EQ(fx->canvas.get(), nullptr);

    button->btnName = "Sell";
    // After creation a new btnName is written to the labels by an explicit call; the text named
    // "Label" stays untouched again.
    button->UpdateText();
    EXPECT_EQ(label->GetText(), "Sell");
    EXPECT_EQ(other->GetText(), "keep");
    // The button, texts and effect all hang below the root, so this removes the whole tree.
    engine::Object::DestroyImmediate(root);
}

}  // namespace
