/*
 * Settles in OnBeginDrag whether a drag belongs to this view or to the one around it, and keeps
 * the answer in isSelf. OnDrag and OnEndDrag follow that answer without judging the direction
 * again, so a change of direction midway does not switch views. Start finds the outer view, and
 * RunEnd calls the end callbacks.
 */
#include "ui/screen/VHScrollRect.h"

#include <cmath>
#include <exception>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
void RunEnd(const std::function<void()>& f, const char* what) {
    if (!f) return;
    // `f` refers to the member itself, so the copy keeps the function alive when the callback
    // replaces or clears that member while running.
    std::function<void()> run = f;
    try {
        run();
    } catch (const std::exception& e) {
        Log::Error("VHScrollRect.{0}: {1}", what, e.what());
    } catch (...) {
        Log::Error("VHScrollRect.{0}: unknown exception", what);
    }
}
}  // namespace

void VHScrollRect::Start() {
    ScrollRect::Start();
    if (parentScroll) return;
    // Starts at the parent, since this object's own scroll view would otherwise be the first one
    // found.
    for (engine::Transform* t = transform()->parent(); t; t = t->parent()) {
        if (!t->sceneObject()) continue;
        if (auto* sr = t->sceneObject()->GetComponent<engine::ScrollRect>()) {
            parentScroll = engine::Handle<engine::ScrollRect>(sr);
            return;
        }
    }
}

bool VHScrollRect::OwnsDrag(engine::Vector2 d) {
    const float ax = std::fabs(d.x), ay = std::fabs(d.y);
    // A vertical view looks at direction alone: (2, 10) is its own, (10, 10) is not.
    if (isVertical) return ax < ay;
    if (ax <= ay) return false;
    const float x = horizontalNormalizedPosition();
    // At the left end a move of (8, 1) goes to the outer view, while (-8, 1) stays here; the next
    // line mirrors this for the right end.
    if (d.x > 0.0f && x <= 0.0f) return false;
    if (d.x < 0.0f && x >= 1.0f) return false;
    return true;
}

void VHScrollRect::OnBeginDrag(engine::PointerEventData& e) {
    engine::ScrollRect* parent = parentScroll.get();
    // The test against `this` matters because handing the drag to itself would call this override
    // again without end.
    isSelf = !parent || parent == this || OwnsDrag(e.delta);
    if (isSelf)
        ScrollRect::OnBeginDrag(e);
    else
        parent->OnBeginDrag(e);
}

void VHScrollRect::OnDrag(engine::PointerEventData& e) {
    engine::ScrollRect* parent = parentScroll.get();
    // An outer view lost during the drag gives null, and the rest of the drag goes to the base
    // class.
    if (isSelf || !parent)
        ScrollRect::OnDrag(e);
    else
        parent->OnDrag(e);
}

void VHScrollRect::OnEndDrag(engine::PointerEventData& e) {
    engine::ScrollRect* parent = parentScroll.get();
    if (isSelf || !parent) {
        ScrollRect::OnEndDrag(e);
    } else {
        parent->OnEndDrag(e);
    }
    // Chosen by isSelf alone, so the parent's callback runs even if the outer view has gone by
    // now. It comes after the drag has been ended, so the callback may change the views.
    if (isSelf)
        RunEnd(ThisOnEndDragFunction, "ThisOnEndDragFunction");
    else
        RunEnd(ParentOnEndDragFunction, "ParentOnEndDragFunction");
}

DURU_REGISTER_TYPES(RegisterVHScrollRect) {
    using V = VHScrollRect;
    engine::ComponentClass<V>(m, "BF.VHScrollRect")
        .Base<engine::ScrollRect>()
        .Field("parentScroll", &V::parentScroll)
        .Field("isVertical", &V::isVertical)
        .Field("isSelf", &V::isSelf)
        .Attr<rt::NonSerializedAttribute>()
        .Method(
            "set_ParentOnEndDragFunction",
            +[](V& v, rt::Ref<rt::Delegate> d) {
                // Passing null clears the callback; otherwise the lambda holds its own reference
                // to the delegate.
                v.ParentOnEndDragFunction = d ? std::function<void()>([d] { d->Call(); }) : nullptr;
            })
        .Method(
            "set_ThisOnEndDragFunction", +[](V& v, rt::Ref<rt::Delegate> d) {
                v.ThisOnEndDragFunction = d ? std::function<void()>([d] { d->Call(); }) : nullptr;
            });
}

}  // namespace BF
