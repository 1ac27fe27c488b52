#pragma once
// The engine's input field with a placeholder text and a clear button: the
// button shows while there is text and clears it. Main thread only.
#include <functional>
#include <string>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"

namespace engine {
class Button;
class InputField;
class Text;
}  // namespace engine

namespace BF {

class BFInputField : public engine::Behaviour {
public:
    engine::InputField* Input() const { return ipt_main.get(); }
    engine::Text* PlaceHold() const { return txt_placehold.get(); }
    // "" without a field.
    std::string Text() const;
    // Through the field, which notifies its listeners.
    void Text(const std::string& value);

    // Stored.
    engine::Handle<engine::InputField> ipt_main;
    engine::Handle<engine::Text> txt_placehold;
    engine::Handle<engine::Button> btn_clear;

    std::function<void()> InputAct, ClearAct;

protected:
    void OnEnable() override;
    void Start() override;

private:
    void OnInput(const std::string& text);
    void OnClear();
};

}  // namespace BF
