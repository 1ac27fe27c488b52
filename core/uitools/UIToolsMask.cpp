// The pointer hit test through masks, and keeping an element under a screen point.
#include "core/uitools/UISeams.h"
#include "core/uitools/UITools.h"
#include "engine/math/Mathf.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/canvas/Mask.h"
#include "engine/ui/canvas/RectMask2D.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace BF {

namespace {
// Soft masks chained by their parents are walked at most this far, so a
// chain that loops back on itself ends.
constexpr int kMaxSoftMaskChain = 256;

// The liveness test must come first, as it also covers null.
bool LiveAndEnabled(const engine::Behaviour* b) { return engine::IsAlive(b) && b->enabled(); }

// A component without a rect transform contains no point, so an enabled mask of that kind hides
// its graphics.
bool Contains(engine::Component* c, engine::Vector2 point, engine::Camera* camera) {
    auto* rt = dynamic_cast<engine::RectTransform*>(c->transform());
    return rt && engine::RectTransformUtility::RectangleContainsScreenPoint(rt, point, camera);
}
}  // namespace

// Asks in turn the stencil masks, the rectangle mask, the soft masks and the graphic's own test.
// The first mask that misses the point ends it with false.
bool UITools::IsMask(engine::Camera* eventCamera, engine::Graphic* graphic, engine::Vector2 pointerPosition) {
    if (!engine::IsAlive(graphic)) return false;
    std::vector<engine::Mask*>& list = masks();
    graphic->sceneObject()->GetComponentsInParent(list);
    for (engine::Mask* mask : list) {
        // Disabled masks do not clip and are passed over. The list is emptied on this exit as well
        // as after the loop, so no mask pointers stay in it between calls.
        if (LiveAndEnabled(mask) && !Contains(mask, pointerPosition, eventCamera)) {
            list.clear();
            return false;
        }
    }
    list.clear();

    auto* clip = graphic->GetComponentInParent<engine::RectMask2D>();
    if (LiveAndEnabled(clip) && !Contains(clip, pointerPosition, eventCamera)) return false;

    if (auto* material = graphic->GetComponent<GraphicMaterialView>(); material && LiveAndEnabled(material->behaviour())) {
        // An invisible hit graphic with no soft mask yet looks for one among its parents. A mask
        // that is found is stored, so later tests skip the search.
        if (!material->mask_parent() && EmptyGraphicMark::Is(graphic))
            material->mask_parent(material->behaviour()->GetComponentInParent<RectSoftAlphaMaskView>());
        RectSoftAlphaMaskView* soft = material->mask_parent();
        // With an enabled soft mask its answer is final, and the graphic's own IsRaycast is not
        // asked.
        if (soft && LiveAndEnabled(soft->behaviour())) return IsInRect(eventCamera, soft, pointerPosition);
    }

    if (auto* own = dynamic_cast<IRaycast*>(graphic)) return own->IsRaycast(pointerPosition, eventCamera);
    return true;
}

// Walks from the given mask up through its parents. A null mask gives true, and so does reaching
// the step limit without a miss.
bool UITools::IsInRect(engine::Camera* eventCamera, RectSoftAlphaMaskView* mask, engine::Vector2 pointerPosition) {
    for (int step = 0; mask && step < kMaxSoftMaskChain; ++step) {
        engine::Behaviour* b = mask->behaviour();
        if (!LiveAndEnabled(b)) break;
        if (!Contains(b, pointerPosition, eventCamera)) return false;
        RectSoftAlphaMaskView* parent = mask->parentMaskView();
        // A missing or disabled parent ends the walk, so masks further up are not tested.
        if (!parent || !LiveAndEnabled(parent->behaviour())) break;
        mask = parent;
    }
    return true;
}

void UITools::FollowScreenPosition(engine::Canvas* canvas, engine::RectTransform* root, engine::Vector2 screenPos) {
    if (!engine::IsAlive(canvas) || !engine::IsAlive(root)) return;
    const engine::Rect r = engine::RectTransformUtility::PixelAdjustRect(root, canvas);
    const float scale = canvas->scaleFactor();
    // Canvas units become screen pixels: a 200 x 100 rectangle at scale 2 covers 400 x 200.
    const float w = r.width * scale, h = r.height * scale;
    const float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
    // Half the size is kept free at each edge. At 400 pixels wide on a 1920 screen, x stays within
    // 200 to 1720, so a pointer at 1900 gives 1720. The margins fit a pivot in the middle of the
    // rectangle.
    const engine::Vector2 p(engine::Mathf::Clamp(screenPos.x, w / 2, sw - w / 2),
                            engine::Mathf::Clamp(screenPos.y, h / 2, sh - h / 2));
    auto* parent = dynamic_cast<engine::RectTransform*>(root->parent());
    // The point is projected onto the parent's plane, so an element without a rect transform as
    // parent stays where it is.
    if (!parent) return;
    engine::Vector3 world;
    // If the projection fails, world holds no usable point and the position is left alone.
    if (engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(parent, p, canvas->worldCamera(), world))
        root->position(world);
}

}  // namespace BF
