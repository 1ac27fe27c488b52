/*
 * Keeps a whole number within [min, max] and shows it in a text, a slider and the greying of two
 * buttons. The buttons, the slider and Show all end in SetValue, which clamps and then refreshes
 * the controls. setting_ marks the slider writes made there, so the notifications they raise are
 * not taken for a user's move. Awake only connects the controls and displays nothing itself.
 */
#include "ui/screen/UIAddSub.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "uiinput/GreyObject.h"

namespace BF {

void UIAddSub::Awake() {
    engine::Handle<UIAddSub> self(this);
    auto step = [self](int32_t d) {
        if (UIAddSub* s = self.get()) {
            // Added in 64 bits: a value of 2147483647 plus 1 would overflow int32_t, and is
            // brought back to 2147483647 before SetValue applies the range.
            const int64_t next = int64_t(s->value) + d;
            s->SetValue(int32_t(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max())));
        }
    };
    if (engine::Button* b = addBtn.get()) b->onClick.AddListener([step] { step(1); });
    if (engine::Button* b = subBtn.get()) b->onClick.AddListener([step] { step(-1); });
    if (engine::Slider* sl = progress.get())
        sl->onValueChanged().AddListener([self](float f) {
            UIAddSub* s = self.get();
            if (!s || s->setting_ || !std::isfinite(f)) return;
            // The fraction is dropped towards zero, so 7.9 becomes 7, and the result is then held
            // to the range.
            const int32_t v = int32_t(std::clamp(std::trunc(f), float(s->min), float(s->max)));
            if (v != s->value) s->SetValue(v);
        });
}

// The range and format are stored first because SetValue reads them. With `mn` above `mx` they are
// kept, but the value and the controls stay as they were.
void UIAddSub::Show(int32_t v, int32_t mn, int32_t mx, std::string format) {
    txt = std::move(format);
    min = mn;
    max = mx;
    SetValue(v);
}

void UIAddSub::SetValue(int32_t v) {
    if (min > max) {
        Log::Error("UIAddSub: min {0} above max {1}; value not set", min, max);
        return;
    }
    value = std::clamp(v, min, max);
    if (engine::Text* t = text.get()) {
        // A format that throws leaves the old text in place, and the slider and buttons are still
        // updated.
        try {
            t->SetText(rt::Format(txt, value));
        } catch (const std::exception& e) {
            Log::Error("UIAddSub: bad text format \"{0}\": {1}", txt, std::string(e.what()));
        }
    }
    if (engine::Slider* sl = progress.get()) {
        // Narrowing the range clamps the slider, which notifies: not a user move.
        setting_ = true;
        // Going from 0..10 to 20..30, the new minimum 20 is above the old maximum 10, so the
        // maximum moves to 30 first. Going to -5..5, the minimum can move first.
        if (float(min) > sl->maxValue()) {  // each bound must stay on its side of the other
            sl->maxValue(float(max));
            sl->minValue(float(min));
        } else {
            sl->minValue(float(min));
            sl->maxValue(float(max));
        }
        sl->wholeNumbers(true);
        sl->SetValueWithoutNotify(float(value));
        setting_ = false;
    }
    if (value == min) {
        Grey(subBtn.get(), true);
        Grey(addBtn.get(), false);
    } else {
        Grey(subBtn.get(), false);
        Grey(addBtn.get(), value == max);
    }
}

// Switches only the GreyObject component; a missing button, or one without that component, is left
// as it is.
void UIAddSub::Grey(engine::Button* b, bool on) {
    if (!b) return;
    if (GreyObject* g = b->sceneObject()->GetComponent<GreyObject>()) g->enabled(on);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterUIAddSub) {
    using namespace BF;
    // The casts pick the getter and the setter among the currentValue overloads. That setter
    // ignores an equal value, while SetValue refreshes the controls each time.
    engine::ComponentClass<UIAddSub>(m, "BF.UIAddSub")
        .Base<engine::Behaviour>()
        .Field("addBtn", &UIAddSub::addBtn)
        .Field("subBtn", &UIAddSub::subBtn)
        .Field("progress", &UIAddSub::progress)
        .Field("text", &UIAddSub::text)
        .Field("min", &UIAddSub::min)
        .Field("max", &UIAddSub::max)
        .Field("value", &UIAddSub::value)
        .Field("txt", &UIAddSub::txt)
        .Method("Show", &UIAddSub::Show)
        .Method("SetValue", &UIAddSub::SetValue)
        .Property("currentValue", static_cast<int32_t (UIAddSub::*)() const>(&UIAddSub::currentValue),
                  static_cast<void (UIAddSub::*)(int32_t)>(&UIAddSub::currentValue));
}
