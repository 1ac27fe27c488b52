// The input companion's clear button: shown with text, hidden when cleared.
#include <gtest/gtest.h>

#include "engine/ui/controls/Button.h"
#include "uiinput/BFInputField.h"
#include "uiinput/tests/InputFieldExFixture.h"

namespace uitest {
namespace {

class BFInputFieldTest : public ExFieldTest {};

TEST_F(BFInputFieldTest, ClearButtonFollowsTheText) {
    InputFieldEx* f = MakeEx();
    f->SetTextValue("old", false);
    auto* clear = Control<Button>("Clear", {40, 20}, {10, 10});
    auto* go = SceneObject::CreateUI("Companion");
    go->SetActive(false);
    auto* c = go->AddComponent<BF::BFInputField>();
    c->ipt_main = f;
    c->btn_clear = clear;
    int inputs = 0, clears = 0;
    c->InputAct = [&] { ++inputs; };
    c->ClearAct = [&] { ++clears; };
    go->SetActive(true);
    EXPECT_EQ(c->Text(), "") << "enabling empties the field";
    Step();  // started: the button hides
    EXPECT_FALSE(clear->sceneObject()->activeSelf());

    c->Text("abc");
    EXPECT_TRUE(clear->sceneObject()->activeSelf());
    EXPECT_EQ(inputs, 1);
    clear->Press();
    EXPECT_EQ(f->text(), "");
    EXPECT_FALSE(clear->sceneObject()->activeSelf());
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(clears, 1);

    c->ipt_main = nullptr;  // a lost field reads as empty
    EXPECT_EQ(c->Text(), "");
    c->Text("x");
}

}  // namespace
}  // namespace uitest
