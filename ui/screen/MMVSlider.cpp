/*
 * Ties a slider and a text field together so that an edit in either shows in the other. OnInit
 * installs the listeners on both controls: the slider's listener calls the handler and writes the
 * field silently, while the field's listener parses the text and sets the slider. SetValue writes
 * both controls without notifying, so the handler is not called. Each control is optional and
 * skipped when absent.
 */
#include "ui/screen/MMVSlider.h"

#include <cmath>
#include <exception>
#include <functional>
#include <string>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Delegate.h"
#include "runtime/Format.h"
#include "runtime/Number.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
// Longer field texts are no number anyone typed.
constexpr size_t kMaxFieldText = 64;

// Hot code hands its change handler over as a delegate; one that throws is
// logged and the slider keeps going.
void OnInitWithDelegate(MMVSlider& s, const std::string& text, rt::Ref<rt::Delegate> onChangeValue) {
    // Stays empty for a null delegate, which the slider's listener tests for. Otherwise the lambda
    // holds its own reference, keeping the delegate alive as long as the listener.
    std::function<void(float)> fn;
    if (onChangeValue)
        fn = [onChangeValue](float v) {
            try {
                onChangeValue->Call(v);
            } catch (const std::exception& ex) {
                Log::Error("MMVSlider: change handler failed: {0}", std::string(ex.what()));
            }
        };
    s.OnInit(text, std::move(fn));
}
}  // namespace

void MMVSlider::OnInit(const std::string& text, std::function<void(float)> onChangeValue) {
    if (engine::Text* d = desc.get()) d->SetText(text);
    // The listeners hold a handle instead of this, so one that fires after the component is gone
    // finds null and does nothing to it.
    engine::Handle<MMVSlider> self(this);
    if (engine::Slider* s = slider.get()) {
        // Clearing first lets OnInit run again without calling the handler twice per change. It
        // also removes listeners that other code added to this event.
        s->onValueChanged().RemoveAllListeners();
        s->onValueChanged().AddListener([self, onChangeValue](float v) {
            if (onChangeValue) onChangeValue(v);
            // Resolved only after the handler has run, since the handler may destroy this
            // component. The silent write keeps the field's own listener from setting the slider
            // again.
            if (MMVSlider* m = self.get())
                if (engine::InputField* f = m->value.get()) f->SetTextWithoutNotify(rt::ToString(v));
        });
    }
    if (engine::InputField* f = value.get()) {
        f->onValueChanged().RemoveAllListeners();
        f->onValueChanged().AddListener([self](const std::string& t) {
            MMVSlider* m = self.get();
            engine::Slider* s = m ? m->slider.get() : nullptr;
            if (!s) return;
            float v = 0;
            // Half-typed text such as a lone minus sign does not parse; the slider then keeps its
            // value and the field keeps the text.
            if (t.size() > kMaxFieldText || !rt::TryParseSingle(t, v) || !std::isfinite(v)) return;
            s->value(v);
        });
    }
}

void MMVSlider::SetMinMax(float mn, float mx) {
    // Both bounds are checked before either is applied, so a bad one leaves the old range and
    // labels whole.
    if (!std::isfinite(mn) || !std::isfinite(mx)) {
        Log::Error("MMVSlider.SetMinMax: bounds must be finite");
        return;
    }
    if (engine::Slider* s = slider.get()) {
        s->minValue(mn);
        s->maxValue(mx);
    }
    if (engine::Text* t = min.get()) t->SetText(rt::ToString(mn, "0.00"));
    // Two decimals for both labels: 1.5 shows as 1.50.
    if (engine::Text* t = max.get()) t->SetText(rt::ToString(mx, "0.00"));
}

void MMVSlider::SetValue(float v) {
    if (!std::isfinite(v)) {
        Log::Error("MMVSlider.SetValue: value must be finite");
        return;
    }
    if (engine::Slider* s = slider.get()) s->SetValueWithoutNotify(v);
    // The silent slider write skips the listener that normally fills the field, so the field is
    // written here too.
    if (engine::InputField* f = value.get()) f->SetTextWithoutNotify(rt::ToString(v, "0.00"));
}

float MMVSlider::GetValue() const {
    const engine::Slider* s = slider.get();
    return s ? s->value() : 0.0f;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterMMVSlider) {
    using namespace BF;
    // OnInit is registered through the delegate wrapper, so exceptions from such handlers are
    // logged; C++ callers of the member function get no such catch.
    engine::ComponentClass<MMVSlider>(m, "BF.MMVSlider")
        .Base<engine::Behaviour>()
        .Field("desc", &MMVSlider::desc)
        .Field("slider", &MMVSlider::slider)
        .Field("min", &MMVSlider::min)
        .Field("max", &MMVSlider::max)
        .Field("value", &MMVSlider::value)
        .Method("OnInit", &OnInitWithDelegate)
        .Method("SetMinMax", &MMVSlider::SetMinMax)
        .Method("SetValue", &MMVSlider::SetValue)
        .Method("GetValue", &MMVSlider::GetValue);
}
