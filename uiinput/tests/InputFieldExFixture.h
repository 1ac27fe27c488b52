#pragma once
// The framework's text input on the engine field's test canvas: a
// fixed-font label, value and end-edit recorders, keys scripted by frame.
#include <string>
#include <vector>

#include "engine/ui/textinput/tests/InputFieldFixture.h"
#include "uiinput/InputFieldEx.h"
#include "uiinput/richtext/TextParser.h"

namespace uitest {

using BF::InputFieldEx;
using LT = InputField::LineType;

class ExFieldTest : public FieldTest {
protected:
    InputFieldEx* MakeEx(LT line = LT::SingleLine, Vector2 size = {100, 20}) {
        auto* f = Control<InputFieldEx>("Field", {}, size);
        RectTransform* lr = Child(f, "Label", size);
        label = lr->sceneObject()->AddComponent<Text>();
        label->SetFont(font);
        label->SetFontSize(10);
        f->textComponent(label);
        f->lineType(line);
        f->onValueChanged().AddListener([this](std::string v) { changes.push_back(std::move(v)); });
        f->onEndEdit().AddListener([this](std::string v) { ends.push_back(std::move(v)); });
        return f;
    }
    void Reset(InputFieldEx* f) {
        Object::DestroyImmediate(f->sceneObject());
        changes.clear();
        ends.clear();
    }
    static void Char(KeyCode k, char32_t c) {
        KeyEvent e;
        e.keyCode = k;
        e.character = c;
        InputSource::Key(e);
    }
    static int Count(const std::string& s) { return ZEL::TextParser::ParserValidTextLength(s); }
};

}  // namespace uitest
