/*
 * Measures a scroll view's content against its viewport and turns scrolling on or off to match.
 * SetDirty brings the layout up to date first and measures afterwards, since the decision rests on
 * the current rects. No method here triggers it, so code that changes the content has to call it.
 */
#include "ui/screen/AutoScrollView.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "runtime/Registry.h"

namespace BF {

engine::RectTransform* AutoScrollView::scrollViewRectT() {
    if (!_scrollViewRectT)
        if (engine::ScrollRect* sv = scrollView.get())
            _scrollViewRectT =
                engine::Handle<engine::RectTransform>(dynamic_cast<engine::RectTransform*>(sv->transform()));
    return _scrollViewRectT.get();
}

void AutoScrollView::SetDirty() {
    engine::ScrollRect* sv = scrollView.get();
    engine::RectTransform* content = sv ? sv->content() : nullptr;
    if (!sv || !content) {
        Log::Error("AutoScrollView {0}: no scroll view or content", sceneObject()->name());
        return;
    }
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    // The fitter may resize the view, so it runs after the content has its new size and before the
    // viewport is measured.
    if (TargetSizeFitter* f = targetSizeFitter.get()) {
        f->UpdateNow();
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(scrollViewRectT());
    }
    engine::RectTransform* view = sv->viewRect();
    // content is a raw pointer fetched before the rebuilds, so it is checked again before its rect
    // is read.
    if (!view || !engine::IsAlive(content)) return;
    engine::Rect v = view->rect(), c = content->rect();
    // One axis decides, the width when horizontal is set. Equal sizes count as fitting: content of
    // 400 in a viewport of 400 does not scroll, 401 does.
    const bool scrolls = sv->horizontal() ? v.width < c.width : v.height < c.height;
    if (scrolls) {
        sv->enabled(true);
    } else {
        sv->enabled(false);
        // Without this the content would stay at the offset it was last scrolled to.
        content->anchoredPosition = engine::Vector2{0.0f, 0.0f};
    }
}

DURU_REGISTER_TYPES(RegisterAutoScrollView) {
    using A = AutoScrollView;
    engine::ComponentClass<A>(m, "BF.AutoScrollView")
        .Base<engine::Behaviour>()
        .Field("targetSizeFitter", &A::targetSizeFitter)
        .Field("scrollView", &A::scrollView)
        .Method("SetDirty", &A::SetDirty)
        .Method(
            "get_TargetSizeFitter", +[](A& a) { return a.targetSizeFitter; })
        .Method(
            "get_ScrollView", +[](A& a) { return a.scrollView; })
        .Method(
            "get_scrollViewRectT",
            +[](A& a) { return engine::Handle<engine::RectTransform>(a.scrollViewRectT()); });
}

}  // namespace BF
