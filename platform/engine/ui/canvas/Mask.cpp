/*
 * Switches masks on and off and works out the rect that a rect mask clips to. Neither mask draws
 * here: a change marks the draw order dirty from the mask's transform and, where needed, dirties
 * graphics so they are rebuilt. No rect is cached, so canvasRect and clipRect follow the present
 * transforms on each call. Both hit filters go through RectTransformUtility, in the plane of the
 * mask itself.
 */
#include "engine/ui/canvas/Mask.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectMask2D.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace engine {

// [SECTION] stencil mask ---------------------------------------------------------------

Graphic* Mask::graphic() const { return sceneObject()->GetComponent<Graphic>(); }

bool Mask::MaskEnabled() const { return isActiveAndEnabled() && graphic(); }

// The new value is stored before anything is marked, and an unchanged value costs no rebuild.
void Mask::showMaskGraphic(bool v) {
    if (v == m_ShowMaskGraphic) return;
    m_ShowMaskGraphic = v;
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
    if (Graphic* g = graphic()) g->SetMaterialDirty();
}

void Mask::OnEnable() {
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
    // Cleared on each enable, so a mask still without a graphic can be reported once more.
    reported_ = false;
    if (Graphic* g = graphic()) g->SetMaterialDirty();
}

void Mask::OnDisable() {
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
    if (Graphic* g = graphic()) g->SetMaterialDirty();
}

// A disabled mask refuses nothing. On an object whose transform is no RectTransform the cast gives
// null and the point is refused.
bool Mask::IsRaycastLocationValid(Vector2 sp, const Camera* cam) {
    if (!isActiveAndEnabled()) return true;
    return RectTransformUtility::RectangleContainsScreenPoint(dynamic_cast<RectTransform*>(transform()), sp, cam);
}

// [SECTION] rect clip mask -------------------------------------------------------------

Rect RectMask2D::canvasRect() const {
    auto* rt = dynamic_cast<RectTransform*>(transform());
    if (!rt) return Rect();
    Canvas* c = Canvas::FindFor(transform());
    // Without a canvas the corners stay in world space.
    const Transform* root = c ? c->rootCanvas()->transform() : nullptr;
    // Seeded inside out, so the first corner sets all four bounds. The result is an axis-aligned
    // box: a 100 by 100 rect turned by 45 degrees gives one about 141 wide.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Vector3 p : GetWorldCorners(rt)) {
        if (root) p = root->InverseTransformPoint(p);
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // Padding wider than the rect must not turn it inside out: from 0 to 100 with 70 left and 50
    // right, the right edge would be 50 and is held at 70, giving width 0.
    return Rect::MinMaxRect(x0 + m_Padding.x, y0 + m_Padding.y, std::max(x0 + m_Padding.x, x1 - m_Padding.z),
                            std::max(y0 + m_Padding.y, y1 - m_Padding.w));
}

Rect RectMask2D::clipRect() const {
    Rect r = canvasRect();
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        auto* m = t->sceneObject()->GetComponent<RectMask2D>();
        if (!m || !m->isActiveAndEnabled()) continue;
        Rect o = m->canvasRect();
        float x0 = std::max(r.xMin(), o.xMin()), y0 = std::max(r.yMin(), o.yMin());
        float x1 = std::min(r.xMax(), o.xMax()), y1 = std::min(r.yMax(), o.yMax());
        // Masks that do not meet give an empty rect: 0 to 10 against 20 to 30 gives x0 20 and x1
        // 10, held at 20.
        r = Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
    }
    return r;
}

void RectMask2D::padding(Vector4 p) {
    m_Padding = p;
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
}

namespace {
void DirtyBelow(Component* c) {
    std::vector<Graphic*> gs;
    c->GetComponentsInChildren(gs);
    for (Graphic* g : gs) g->SetVerticesDirty();
}
}  // namespace

void RectMask2D::OnEnable() {
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
    DirtyBelow(this);
}
void RectMask2D::OnDisable() {
    CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
    DirtyBelow(this);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, const Camera* cam) {
    if (!isActiveAndEnabled()) return true;
    return RectTransformUtility::RectangleContainsScreenPoint(dynamic_cast<RectTransform*>(transform()), sp, cam);
}

}  // namespace engine
