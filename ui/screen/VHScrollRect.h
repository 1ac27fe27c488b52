#pragma once
// A scroll view inside another that hands drags across its own direction
// to the outer one. The owner of a drag is decided when it begins, from the
// drag's first move (dx, dy): a vertical view keeps it when |dx| < |dy|; a
// horizontal one hands it on when |dx| <= |dy|, or when it is dragged
// further past an end it already reached. Drags and the end of the drag go
// to the same owner, then the owner's end callback runs. The outer view is
// the nearest scroll view among the ancestors unless one is set; without
// one the view keeps every drag. Main thread only.
#include <functional>

#include "engine/ui/controls/ScrollRect.h"

namespace BF {

class VHScrollRect : public engine::ScrollRect {
public:
    // Stored.
    engine::Handle<engine::ScrollRect> parentScroll;
    bool isVertical = true;

    std::function<void()> ParentOnEndDragFunction;
    std::function<void()> ThisOnEndDragFunction;
    bool isSelf = true;

    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;

    // Whether a drag beginning with (dx, dy) is this view's own.
    bool OwnsDrag(engine::Vector2 delta);

protected:
    void Start() override;
};

}  // namespace BF
