#pragma once
// The framework's text input on the engine field's test canvas: a
// fixed-font label, value and end-edit recorders, keys scripted by frame,
// and the frame-callback manager stepped by the frame loop (its driver is
// `timers`; a test destroys it to step the manager by hand).
#include <string>
#include <vector>

#include "core/timers/TimerMgrObj.h"
#include "engine/ui/textinput/tests/InputFieldFixture.h"
#include "uiinput/InputFieldEx.h"
#include "uiinput/richtext/TextParser.h"

namespace uitest {

using BF::InputFieldEx;
using LT = InputField::LineType;

class TimerDriver : public Behaviour {
protected:
    void Update() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->Update();
    }
    void LateUpdate() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->LateUpdate();
    }
};

class ExFieldTest : public FieldTest {
protected:
    ExFieldTest() {
        BF::TimerMgrObj::CreateInstance();
        timers = SceneObject::Create("timers")->AddComponent<TimerDriver>();
    }
    ~ExFieldTest() override {
        player.reset();  // fields end their edits while the manager and the recorders exist
        if (auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }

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

    TimerDriver* timers = nullptr;
};

}  // namespace uitest
