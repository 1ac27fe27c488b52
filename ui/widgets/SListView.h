#pragma once
// SListView: the framework's list form of CustomLV, with scrolling to either
// end. Main thread only.
#include "engine/ui/controls/ScrollRect.h"
#include "ui/widgets/CustomLV.h"

namespace BF {

template <class TComponent, class TItem>
class SListView : public CustomLV<TComponent, TItem> {
public:
    // Brings the far end into view: a vertical list moves its content up by
    // what exceeds the viewport, a horizontal one left; content that fits
    // stays. The shown items are bound again in every case.
    void ScrollToBottom() {
        this->UpdateView(false);
        engine::RectTransform* content = this->Content();
        engine::RectTransform* view = this->Viewport();
        if (content && view) {
            const engine::Vector2 size = content->sizeDelta(), viewSize = view->rect().size();
            if (this->isHorizontal()) {
                const float d = size.x - viewSize.x;
                if (d > 0) Move(content, {-d, 0.0f});
            } else {
                const float d = size.y - viewSize.y;
                if (d > 0) Move(content, {0.0f, d});
            }
        }
        this->UpdateView(true);
    }
    void ScrollToTop() {
        this->UpdateView(false);
        if (engine::RectTransform* content = this->Content()) Move(content, {});
        this->UpdateView(true);
    }
    // Binds the shown items again.
    void SetScrollUpdate() { this->UpdateView(true); }

private:
    void Move(engine::RectTransform* content, engine::Vector2 to) {
        if (engine::ScrollRect* sr = this->scrollRect.get()) sr->StopMovement();
        content->anchoredPosition = to;
    }
};

}  // namespace BF
