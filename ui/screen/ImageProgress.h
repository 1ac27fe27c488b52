#pragma once
// A progress bar on a filled image with a thumb that rides at the fill's end.
#include "engine/objects/Event.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/canvas/Image.h"

namespace BF {

class ImageProgress : public engine::Behaviour {
public:
    using ImageProgressEvent = engine::Event<float>;

    engine::Handle<engine::Image> image;
    engine::Handle<engine::RectTransform> thumb;
    ImageProgressEvent onValueChange;

    // The fill amount (0 without an image).
    float value() const;
    // Sets without notifying; onValueChange with the new fill when it changed.
    void value(float v);
    // Clamps to [0, 1]; false when equal to the fill (or no image, or NaN).
    bool SetValueWithoutNotify(float v);
};

}  // namespace BF
