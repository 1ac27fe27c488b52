#pragma once
// A plus/minus counter between min and max with a slider that follows it; the
// button at a bound is greyed through its GreyObject.
#include <cstdint>
#include <string>

#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/Slider.h"
#include "engine/ui/layout/Text.h"

namespace BF {

class UIAddSub : public engine::Behaviour {
public:
    engine::Handle<engine::Button> addBtn, subBtn;
    engine::Handle<engine::Slider> progress;
    engine::Handle<engine::Text> text;
    int32_t min = 10;
    int32_t max = 100;
    int32_t value = 20;
    std::string txt = "{0}";

    void Show(int32_t v, int32_t mn, int32_t mx, std::string format);
    // Clamped to [min, max]; text, slider and greys follow.
    void SetValue(int32_t v);
    int32_t currentValue() const { return value; }
    void currentValue(int32_t v) {
        if (v != value) SetValue(v);
    }

protected:
    void Awake() override;

private:
    bool setting_ = false;
    static void Grey(engine::Button* b, bool on);
};

}  // namespace BF
