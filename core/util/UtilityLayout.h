#pragma once
// The layout side of the shared utility functions: laying a rect out at
// once instead of in the next canvas update. Main thread only; null or
// destroyed arguments do nothing.
#include <string>

#include "engine/objects/RectTransform.h"
#include "engine/ui/layout/Text.h"

namespace Utility {

// Rebuilds the layout of `rect` (and below it) now.
void ResetSizeNow(engine::RectTransform* rect);
// Sets the text; when the text's object has an active layout self
// controller (a content-size fitter, for example), runs its horizontal and
// then its vertical layout now, so the size is right in this frame.
void SetTextConsiderSize(engine::Text* t, std::string text);

}  // namespace Utility
