/*
 * Places two kinds of element in canvas units by dividing pixel values by the canvas scale factor.
 * A popup is moved out of sight when enabled, waits one frame, then is placed beside a press point
 * or beside the border stored by an earlier popup. That border, the preset press position and the
 * one-time flag are static, so one popup's placement affects the next. The arrow marker runs in
 * its own update, compares the camera with its last state, and asks RectRangeBase::To for a free
 * spot on the screen border.
 */
#include "ui/screen/MatchPosition.h"

#include <cmath>
#include <limits>

#include "app/host/App.h"
#include "camera/ICamera.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Routine.h"
#include "ui/screen/RectRange.h"
#include "uiinput/InputSystem.h"

namespace BF {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {
// Folds a missing canvas and a zero, negative or non-finite factor into 0, so callers have one
// value to test before dividing.
float ScaleFactor(const engine::Canvas* c) {
    const float s = c ? c->scaleFactor() : 0.0f;
    return std::isfinite(s) && s > 0 ? s : 0.0f;
}
}  // namespace

// ---- MatchPosition -------------------------------------------------------------

MatchPositionBorder::MatchPositionBorder(const RectTransform* rect) {
    if (!rect) return;
    Size = rect->rect().size();
    const Vector2 c = rect->anchoredPosition();
    Center = Vector3(c.x, c.y, 0);
    // The edges follow from the centre only because TargeTrans sets the pivot to the middle:
    // centre x 100 with width 40 gives Left 80 and Right 120.
    Left = c.x - Size.x / 2;
    Right = c.x + Size.x / 2;
    Top = c.y + Size.y / 2;
    Bottom = c.y - Size.y / 2;
}

RectTransform* MatchPosition::TargeTrans() {
    // The lookup and the anchor setup run while the handle is empty; later calls return the cached
    // transform and leave the anchors alone.
    if (!m_TargeTrans) {
        m_TargeTrans = dynamic_cast<RectTransform*>(transform());
        if (RectTransform* rt = m_TargeTrans.get()) {
            rt->anchorMin = Vector2(0.5f, 0.5f);
            rt->anchorMax = Vector2(0.5f, 0.5f);
            rt->pivot = Vector2(0.5f, 0.5f);
        }
    }
    return m_TargeTrans.get();
}

engine::Canvas* MatchPosition::Canvas() const {
    return engine::Canvas::FindFor(transform());
}

const engine::MessageTable* MatchPosition::messageTable() const {
    // Built on the first call on top of the Behaviour table; being static, it outlives the
    // returned pointer's users.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<MatchPosition>(Behaviour::messageTable())
            .Add("OnRectTransformDimensionsChange", &MatchPosition::OnRectTransformDimensionsChange)
            .Build();
    return &table;
}

void MatchPosition::OnRectTransformDimensionsChange() {
    // InputPos is filled by the first placement, so size changes before that are ignored. Later
    // ones place the popup again from the same press point, not from where the pointer is now.
    if (InputPos && isActiveAndEnabled()) Place();
}

void MatchPosition::Place() {
    RectTransform* rt = TargeTrans();
    if (!rt || !sceneObject()->activeInHierarchy()) return;
    // A placement still waiting is dropped, so a burst of size changes ends in one placement.
    if (task_) StopCoroutine(task_);
    rt->anchoredPosition = Vector2(10000, 0);
    // The routine holds a handle, not a raw pointer, because the popup may be destroyed during the
    // frame it waits.
    task_ = StartCoroutine([](engine::Handle<MatchPosition> self) -> rt::Routine {
        co_yield nullptr;
        if (MatchPosition* m = self.get()) {
            // Cleared before placing, so that a later Place does not try to stop a routine that
            // has already run.
            m->task_ = {};
            m->MatchLocalPosition();
        }
    }(this));
}

void MatchPosition::OnDisable() {
    if (task_) StopCoroutine(task_);
    task_ = {};
    // Forgetting the press point makes the next enable read a new one. The preset position is
    // shared, so it lasts until some MatchPosition is disabled.
    InputPos.reset();
    NextInputMousePosition.reset();
}

void MatchPosition::MatchLocalPosition() {
    RectTransform* rt = TargeTrans();
    if (!rt) return;
    const float s = ScaleFactor(Canvas());
    if (s == 0) {
        bad_.Error("MatchPosition: " + sceneObject()->name() +
                   " has no canvas scale factor to divide by; not placed");
        return;
    }
    const float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
    // Screen size in canvas units: 1920x1080 pixels at a factor of 1.5 give 1280x720.
    const Vector2 S(sw / s, sh / s);
    const Border B(rt);
    const float w = B.Size.x, h = B.Size.y;
    if (!InputPos) {
        if (NextInputMousePosition)
            InputPos = NextInputMousePosition;
        else
            InputPos = InputSystem::mousePosition();
    }
    const Vector3 p = *InputPos;
    // Moves the origin from the screen corner to its centre, then scales: pixel (960, 540) on
    // 1920x1080 becomes (0, 0).
    const Vector2 v((p.x - sw / 2) / s, (p.y - sh / 2) / s);
    if (basedOnLast || nextOneTimeBasedOnLast) {
        nextOneTimeBasedOnLast = false;
        const Border& L = LastBorder;
        // Right of the previous popup if it fits, else left of it. With S.x 1280, L.Right 300 and
        // w 200, 500 is below 640 and x becomes 400. This branch leaves LastBorder alone, so a
        // chain of such popups refers to the same one.
        const float x = L.Right + w < S.x / 2 ? L.Right + w / 2 : L.Left - w / 2;
        // Half the height difference. L.Bottom - dy is where the bottom edge falls when both
        // centres are level; if that passes the screen edge, shifting by dy lines up the bottom
        // edges instead, and likewise for the top.
        const float dy = (h - L.Size.y) / 2;
        float y = L.Center.y;
        if (L.Bottom - dy <= -S.y / 2)
            y = L.Center.y + dy;
        else if (L.Top + dy >= S.y / 2)
            y = L.Center.y - dy;
        rt->anchoredPosition = Vector2(x, y);
        return;
    }
    const float px = v.x + m_offset.x, py = v.y + m_offset.y;
    // The left edge sits at the press point unless the popup would cross the right border; then it
    // is flush with it. With S.x 1280, w 200 and px 500, x is 540.
    const float x = px + w < S.x / 2 ? px + w / 2 : S.x / 2 - w / 2;
    float y = py - h / 2;
    if (py - h <= -S.y / 2)
        y = h / 2 - S.y / 2;
    else if (py >= S.y / 2)
        y = S.y / 2 - h / 2;
    rt->anchoredPosition = Vector2(x, y);
    // Has to follow the position write, since Border reads anchoredPosition back.
    LastBorder = Border(rt);
}

void MatchPosition::ResetStatics() {
    LastBorder = Border();
    NextInputMousePosition.reset();
    nextOneTimeBasedOnLast = false;
}

// ---- TowardTarget ------------------------------------------------------------------

float TowardTarget::Angle(Vector2 dir) {
    constexpr float kRad2Deg = 57.29578f;
    // Clamped because rounding can push a unit vector's component just past 1, where acos gives
    // NaN.
    auto acosDeg = [](float v) { return std::acos(std::fmax(-1.0f, std::fmin(1.0f, v))) * kRad2Deg; };
    // acos covers only a quarter turn here, and the signs choose the quadrant: (-0.6, 0.8) gives
    // 180 - 53.13 = 126.87, and (0, -1) gives 270.
    if (dir.x >= 0) return dir.y >= 0 ? acosDeg(dir.x) : 360 - acosDeg(dir.x);
    return dir.y >= 0 ? 180 - acosDeg(-dir.x) : 180 + acosDeg(-dir.x);
}

std::string TowardTarget::ToDistance(float value) {
    if (!std::isfinite(value)) {
        Log::Error("TowardTarget.ToDistance: {0} is no distance", value);
        return {};
    }
    if (value >= 1000) return rt::Format("{0:N2}", value * 0.001f) + "公里";
    // The upper side is below 1000 already; the lower bound keeps a huge negative value within the
    // range of the integer cast. 999.9 is cut to 999, not rounded.
    const float cut = std::fmax(value, float(std::numeric_limits<int32_t>::min()));
    return rt::Format("{0}米", int32_t(cut));
}

float TowardTarget::Tan(float value) {
    return std::tan(value * 0.01745329f);
}

void TowardTarget::CustomUpdate() {
    RectTransform* r = root.get();
    engine::Graphic* arrow = toward.get();
    if (!r || !arrow) return;
    App* app = App::my();
    ICamera* cam = app ? app->currentCamera() : nullptr;
    if (!cam) return;
    const Vector3 cp = cam->position();
    const Vector2 position(cp.x, cp.y), view = cam->viewPort2SceneSize();
    // A new worldPosition alone does not pass this test; it shows at the next camera change.
    if (position == last_cameraPosition && view == last_viewPort2SceneSize) return;
    last_cameraPosition = position;
    last_viewPort2SceneSize = view;
    const Vector2 d = worldPosition - position;
    // Past this test d cannot be zero for a view of non-negative size, which the division by
    // length below relies on.
    if (std::fabs(d.x) <= view.x / 2 && std::fabs(d.y) <= view.y / 2) {
        r->anchoredPosition = HidePosition;
        return;
    }
    const float s = ScaleFactor(arrow->canvas());
    if (s == 0) {
        bad_.Error("TowardTarget: " + sceneObject()->name() +
                   " has no canvas scale factor to divide by; not placed");
        return;
    }
    const float length = d.magnitude();
    const float angle = Angle(Vector2(d.x / length, d.y / length));
    arrow->transform()->localRotation(engine::Quaternion::Euler(0, 0, angle + zeroAngle));
    // To works in pixels, so 65 canvas units are scaled up first (97 at a factor of 1.5) and its
    // answer is scaled back down. That answer counts from the bottom-left screen corner, and no
    // half screen is subtracted.
    const int k = int(std::trunc(65 * s));
    const Vector2 P = RectRangeBase::To(k, k, angle);
    r->anchoredPosition = Vector2(P.x / s, P.y / s);
    if (engine::Text* t = distance.get()) t->SetText(ToDistance(length));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterMatchPosition) {
    using namespace BF;
    using M = MatchPosition;
    engine::ComponentClass<M>(m, "BF.MatchPosition")
        .Base<engine::Behaviour>()
        .Field("m_offset", &M::m_offset)
        .Field("basedOnLast", &M::basedOnLast)
        .StaticField("nextOneTimeBasedOnLast", &M::nextOneTimeBasedOnLast)
        .StaticMethod("SetNextAnchoredPosition", &M::SetNextAnchoredPosition)
        .Method("MatchLocalPosition", &M::MatchLocalPosition);
    using T = TowardTarget;
    engine::ComponentClass<T>(m, "BF.TowardTarget")
        .Base<engine::Behaviour>()
        .Field("worldPosition", &T::worldPosition)
        .Field("root", &T::root)
        .Field("toward", &T::toward)
        .Field("distance", &T::distance)
        .Field("zeroAngle", &T::zeroAngle)
        .StaticField("HidePosition", &T::HidePosition)
        .StaticMethod("Angle", &T::Angle)
        .StaticMethod("ToDistance", &T::ToDistance)
        .StaticMethod("Tan", &T::Tan);
}
