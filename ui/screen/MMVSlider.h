#pragma once
// A labelled slider with its bounds shown and a numeric field; slider and
// field follow each other. Field text that is not a finite number is ignored.
#include <functional>
#include <string>

#include "engine/ui/controls/Slider.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"

namespace BF {

class MMVSlider : public engine::Behaviour {
public:
    engine::Handle<engine::Text> desc;
    engine::Handle<engine::Slider> slider;
    engine::Handle<engine::Text> min, max;
    engine::Handle<engine::InputField> value;

    void OnInit(const std::string& text, std::function<void(float)> onChangeValue);
    void SetMinMax(float mn, float mx);
    void SetValue(float v);
    float GetValue() const;
};

}  // namespace BF
