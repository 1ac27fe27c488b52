#pragma once
// A text field on a 200 x 64 overlay canvas: a fixed-font label (size 10, so
// narrow characters are 5 pixels wide), a placeholder, the event system, and
// keys scripted frame by frame. The platform is the desktop unless a test
// switches it; it is put back afterwards.
#include <string>
#include <vector>

#include "engine/input/Clipboard.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/loop/Application.h"
#include "engine/objects/World.h"
#include "engine/text/Font.h"
#include "engine/ui/controls/tests/ControlFixture.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"

namespace uitest {

class FieldTest : public ControlTest {
protected:
    FieldTest() {
        Screen::SetResolution(200, 64);
        font = Font::CreateFixed();
    }
    ~FieldTest() override {
        player.reset();  // fields end their edits (and notify) while the recorders below still exist
        Application::platform(RuntimePlatform::LinuxPlayer);
        Input::Reset();
    }

    // A field of `size` at the canvas centre; its label fills it.
    InputField* MakeField(InputField::LineType line = InputField::LineType::SingleLine, Vector2 size = {100, 20}) {
        auto* f = Control<InputField>("Field", {}, size);
        RectTransform* lr = Child(f, "Label", size);
        label = lr->sceneObject()->AddComponent<Text>();
        label->SetFont(font);
        label->SetFontSize(10);
        RectTransform* pr = Child(f, "Hint", size);
        hint = pr->sceneObject()->AddComponent<Text>();
        hint->SetFont(font);
        hint->SetText("type here");
        f->textComponent(label);
        f->placeholder(hint);
        f->lineType(line);
        f->onValueChanged().AddListener([this](std::string v) { changes.push_back(std::move(v)); });
        f->onEndEdit().AddListener([this](std::string v) { ends.push_back(std::move(v)); });
        return f;
    }
    // Selects the field; editing begins in the frame's late update.
    void Focus(InputField* f) {
        system->SetSelectedGameObject(f->sceneObject());
        Step();
    }
    static void Key(KeyCode k, EventModifiers m = EventModifiers::None) {
        KeyEvent e;
        e.keyCode = k;
        e.modifiers = m;
        InputSource::Key(e);
    }
    static void Ctrl(KeyCode k) { Key(k, EventModifiers::Control); }
    static void Shift(KeyCode k) { Key(k, EventModifiers::Shift); }
    static void Type(std::string_view s) { InputSource::TypeText(s); }

    Font* font = nullptr;
    Text* label = nullptr;
    Text* hint = nullptr;
    std::vector<std::string> changes, ends;
};

}  // namespace uitest
