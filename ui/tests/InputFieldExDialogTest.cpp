// The dialog's input control driving the framework's text input: the silent
// set keeps the field's text limit, the output is the typed text.
#include <gtest/gtest.h>

#include "runtime/Object.h"
#include "ui/dialogs/DialogCtrls.h"
#include "uiinput/tests/InputFieldExFixture.h"

namespace uitest {
namespace {

using BF::Dialog::DInputField;
using BF::Dialog::InputFieldData;

class InputFieldExDialog : public ExFieldTest {};

TEST_F(InputFieldExDialog, DialogControlDrivesTheFieldSilently) {
    InputFieldEx* f = MakeEx();
    f->TextParserCharacterLimit(4);
    auto* ctrl = f->sceneObject()->AddComponent<DInputField>();
    ctrl->input = engine::Handle<engine::Component>(f);
    ctrl->Init(nullptr);
    auto ipd = rt::New<InputFieldData>();
    ipd->currentText = "current";
    ipd->defaultText = "default";
    ctrl->Set(rt::Object(ipd));
    EXPECT_EQ(f->text(), "curr") << "cut to the field's limit";
    EXPECT_EQ(f->TextParserCharacterLength(), 4);
    EXPECT_TRUE(changes.empty()) << "no change notification";

    Focus(f);  // editing begins with everything selected
    Key(KeyCode::End);
    Key(KeyCode::Backspace);
    Type("y");
    Step();
    EXPECT_EQ(ctrl->output().As<std::string>(), "cury");
    ctrl->ResetData();
    EXPECT_EQ(f->text(), "defa");
    ctrl->Release();
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(changes, (std::vector<std::string>{"cur", "cury"}));
}

}  // namespace
}  // namespace uitest
