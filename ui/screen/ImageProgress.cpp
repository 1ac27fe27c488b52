/*
 * Keeps the bar's value in the image's fill amount alone, with no copy in this class. The
 * notifying setter builds on SetValueWithoutNotify and uses its result to decide whether
 * onValueChange fires.
 */
#include "ui/screen/ImageProgress.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

namespace BF {

float ImageProgress::value() const {
    const engine::Image* img = image.get();
    return img ? img->fillAmount() : 0.0f;
}

// Listeners get the value read back from the image, so they see the clamped fill and not the
// argument.
void ImageProgress::value(float v) {
    if (SetValueWithoutNotify(v)) onValueChange.Invoke(value());
}

bool ImageProgress::SetValueWithoutNotify(float v) {
    engine::Image* img = image.get();
    if (!img) return false;
    // Checked before the clamp, which lets NaN through; NaN also equals nothing, so it would pass
    // as a change.
    if (std::isnan(v)) {
        Log::Error("ImageProgress: value is NaN; ignored");
        return false;
    }
    v = std::clamp(v, 0.0f, 1.0f);
    // Compared after clamping: 1.5 on a full bar becomes 1, equals the fill and raises no event.
    if (v == img->fillAmount()) return false;
    img->fillAmount(v);
    if (engine::RectTransform* t = thumb.get()) {
        const auto* r = static_cast<const engine::RectTransform*>(img->transform());
        // A fill of 0.25 on an image 200 wide puts the thumb at x = 50.
        t->anchoredPosition = engine::Vector2{v * r->sizeDelta().x, 0.0f};
    }
    return true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterImageProgress) {
    using namespace BF;
    engine::ComponentClass<ImageProgress>(m, "BF.ImageProgress")
        .Base<engine::Behaviour>()
        .Field("image", &ImageProgress::image)
        .Field("thumb", &ImageProgress::thumb)
        .Field("onValueChange", &ImageProgress::onValueChange)
        .Property("value", static_cast<float (ImageProgress::*)() const>(&ImageProgress::value),
                  static_cast<void (ImageProgress::*)(float)>(&ImageProgress::value))
        .Method("SetValueWithoutNotify", &ImageProgress::SetValueWithoutNotify);
}
