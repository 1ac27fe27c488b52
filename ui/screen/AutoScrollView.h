#pragma once
// Switches a scroll view off while its content fits: SetDirty rebuilds the
// content's layout (and, with a target size fitter, fits the view and
// rebuilds its layout too), then enables the view when the viewport is
// smaller than the content along its scroll axis, or else disables it and
// puts the content back at (0, 0). Main thread only.
#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "engine/ui/controls/ScrollRect.h"
#include "ui/screen/TargetSizeFitter.h"

namespace BF {

class AutoScrollView : public engine::Behaviour {
public:
    // Stored.
    engine::Handle<TargetSizeFitter> targetSizeFitter;
    engine::Handle<engine::ScrollRect> scrollView;

    TargetSizeFitter* TargetSizeFitter_() const { return targetSizeFitter.get(); }
    engine::ScrollRect* ScrollView() const { return scrollView.get(); }
    engine::RectTransform* scrollViewRectT();

    void SetDirty();

private:
    engine::Handle<engine::RectTransform> _scrollViewRectT;
};

}  // namespace BF
