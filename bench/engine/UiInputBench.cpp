// Typing into a focused single-line text field that already holds 1k or 10k
// characters (fixed font): each key is one edit with its value-changed
// notification and label refresh, and the canvas update that lays the label
// and the caret out again. Keys alternate between a character and Backspace,
// so the length stays put.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/input/Input.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/InputModules.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"

namespace {

class Bench : public engine::InputField {
public:
    void Key(const engine::KeyEvent& e) { ProcessEvent(e); }
};

void TypeKey(benchmark::State& state) {
    using namespace engine;
    ManualClock clock;
    auto player = std::make_unique<Player>(clock);
    Screen::SetResolution(400, 100);
    auto* canvasGo = SceneObject::CreateUI("Canvas");
    canvasGo->AddComponent<Canvas>();
    auto* esGo = SceneObject::Create("EventSystem");
    auto* system = esGo->AddComponent<EventSystem>();
    esGo->AddComponent<StandaloneInputModule>();
    auto* fieldGo = SceneObject::CreateUI("Field");
    fieldGo->transform()->SetParent(canvasGo->transform(), false);
    static_cast<RectTransform*>(fieldGo->transform())->sizeDelta = Vector2{300, 20};
    auto* labelGo = SceneObject::CreateUI("Label");
    labelGo->transform()->SetParent(fieldGo->transform(), false);
    static_cast<RectTransform*>(labelGo->transform())->sizeDelta = Vector2{300, 20};
    auto* label = labelGo->AddComponent<Text>();
    label->SetFont(Font::CreateFixed());
    label->SetFontSize(12);
    auto* field = fieldGo->AddComponent<Bench>();
    field->textComponent(label);
    field->SetTextWithoutNotify(std::string(size_t(state.range(0)), 'w'));
    system->SetSelectedGameObject(fieldGo);
    clock.Advance(0.02);
    player->Step();
    KeyEvent end, typed, back;
    end.keyCode = KeyCode::End;
    typed.character = U'k';
    back.keyCode = KeyCode::Backspace;
    field->Key(end);
    bool add = true;
    for (auto _ : state) {
        field->Key(add ? typed : back);
        add = !add;
        CanvasUpdateRegistry::PerformUpdate();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(TypeKey)->Name("ui/input_field/type_key")->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
