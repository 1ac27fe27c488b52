/*
 * Keeps the screen rectangles that border markers must avoid and finds a marker position clear of
 * them. Enabled ranges sit in the shared list Actives, and one late-update callback serves them
 * all, marking a range dirty when a transform it follows has changed. Measuring is put off until
 * To runs: it refreshes the dirty ranges, copies their edges into s_boxes and tests the border
 * point against them. The subclasses differ only in how they measure their rectangle. Edges and
 * results are pixels from the bottom-left screen corner.
 */
#include "ui/screen/RectRange.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "camera/RTCameraRaycaster.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "runtime/Builder.h"

namespace BF {

using engine::RectTransform;
using engine::Vector2;

namespace {
constexpr float kRad2Deg = 57.29578f;
constexpr float kDeg2Rad = 0.01745329f;

bool Within(float a, float b, float band) {
    return std::fabs(a - b) <= band;
}
bool Between(float v, float lo, float hi) {
    return lo <= v && v <= hi;
}

// One active range as To reads it, copied once a call into a contiguous
// array: the candidate tests walk every range for every candidate.
struct Box {
    float xMin, yMin, xMax, yMax;
    RectRangeBase::AlterType X, Y;
    bool isValid;
};
// Kept between calls to reuse its storage. To refills it each time, so AnyTouches has meaning only
// after that step.
std::vector<Box> s_boxes;

bool Touches(float xMin, float yMin, float xMax, float yMax, float bxMin, float byMin, float bxMax,
             float byMax) {
    // Strict comparison: true when the interiors overlap, including when one box lies wholly
    // inside the other.
    if (bxMin < xMax && bxMax > xMin && byMin < yMax && yMin < byMax) return true;
    // Adds the case where a corner of the second box lies exactly on the range's outline: a range
    // of 0 to 10 and a box of 10 to 20 on both axes count as touching.
    const bool bottomOrTop = Between(byMin, yMin, yMax) || Between(byMax, yMin, yMax);
    return bottomOrTop && (Between(bxMin, xMin, xMax) || Between(bxMax, xMin, xMax));
}

bool AnyTouches(float bxMin, float byMin, float bxMax, float byMax) {
    for (const Box& b : s_boxes)
        if (Touches(b.xMin, b.yMin, b.xMax, b.yMax, bxMin, byMin, bxMax, byMax)) return true;
    return false;
}
}  // namespace

// ---- one range ------------------------------------------------------------------

void RectRangeBase::Awake() {
    canvas = engine::Canvas::FindFor(transform());
    rectTransform = dynamic_cast<RectTransform*>(transform());
}

void RectRangeBase::OnEnable() {
    // Changes made while disabled were not followed, so the old edges cannot be relied on.
    isDirty = true;
    Actives.push_back(this);
    // The callback is shared, so the first range enabled registers it and later ones find it
    // running.
    if (late_update && lateOwner_.IsCurrent()) return;  // a handle of an earlier manager is stale
    const auto& timers = TimerMgrObj::Instance();
    if (!timers) {
        Log::Error("RectRangeBase: no frame-callback manager, range changes are not followed");
        return;
    }
    late_update = timers->AddLateUpdate(0, [] { return LateUpdateAll(); });
    lateOwner_.Issued();
}

void RectRangeBase::OnDisable() {
    // Actives holds raw pointers, so a range has to leave the list before it goes away. The
    // callback is not removed here; it ends itself once it finds the list empty.
    std::erase(Actives, this);
}

void RectRangeBase::UpdateRect() {
    if (!isDirty) return;
    // Cleared before measuring, so a flag raised during the measurement survives for the next
    // call.
    isDirty = false;
    OnUpdateRect();
}

void RectRangeBase::ScreenRect(const RectTransform* rect, float& x0, float& y0, float& x1, float& y1) const {
    const engine::Canvas* c = canvas.get();
    RTCameraRaycaster::GetRectScreen(rect, c ? c->worldCamera() : nullptr, x0, y0, x1, y1);
}

bool RectRangeBase::ContainsOrOverlaps(float bxMin, float byMin, float bxMax, float byMax) const {
    return Touches(xMin, yMin, xMax, yMax, bxMin, byMin, bxMax, byMax);
}

// ---- the registry ------------------------------------------------------------------

bool RectRangeBase::IsContains(float bxMin, float byMin, float bxMax, float byMax) {
    // Tests the edges as last measured; unlike To, it does not refresh dirty ranges first.
    for (const RectRangeBase* r : Actives)
        if (r->ContainsOrOverlaps(bxMin, byMin, bxMax, byMax)) return true;
    return false;
}

engine::Rect RectRangeBase::ToRect(float bxMin, float byMin, float bxMax, float byMax) {
    const float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
    // The input is in pixels from the screen centre. On 1920x1080, (-100, -50) to (100, 50)
    // becomes a rect at (860, 490) sized 200x100.
    return engine::Rect(sw / 2 + bxMin, sh / 2 + byMin, bxMax - bxMin, byMax - byMin);
}

Vector2 RectRangeBase::ToLB(Vector2 p) {
    return p + Vector2(float(engine::Screen::width()) / 2, float(engine::Screen::height()) / 2);
}

bool RectRangeBase::LateUpdateAll() {
    if (Actives.empty()) {
        // With the handle dropped, the next OnEnable registers a new callback.
        late_update = nullptr;
        lateOwner_ = {};
        return false;
    }
    try {
        for (size_t i = 0; i < Actives.size(); ++i) {
            RectRangeBase* r = Actives[i];
            engine::Transform* own = r->transform();
            engine::Transform* parent = own->parent();
            // Only the flag is set here, so many moves between two calls of To cost one
            // measurement. The engine's changed flag is cleared to let the next change show.
            if (own->hasChanged()) {
                own->hasChanged(false);
                r->isDirty = true;
            } else if (parent && parent->hasChanged()) {
                parent->hasChanged(false);
                r->isDirty = true;
            }
            // Linked elements let a range follow transforms other than its own; UIParentRange
            // stores its first and last active child here.
            const size_t links = r->linkRect.Count();
            for (size_t k = 0; k < links; ++k) {
                RectTransform* link = r->linkRect[k].get();
                if (link && link->hasChanged()) {
                    link->hasChanged(false);
                    r->isDirty = true;
                }
            }
        }
    } catch (const std::exception& e) {
        // Swallowed so that the callback stays registered. Ranges after the failing one are not
        // checked again until the next run.
        Log::Exception(e);
    }
    return true;
}

Vector2 RectRangeBase::BorderPoint(float sw, float sh, float w, float h, float angle) {
    const Vector2 C(sw / 2, sh / 2);
    // Angle of the screen diagonal, about 29.36 degrees on 1920x1080. It separates directions that
    // leave through the sides from those that leave through the top or bottom.
    const float alpha = std::atan(sh / sw) * kRad2Deg;
    const float t = std::tan(angle * kDeg2Rad);
    auto xFromY = [&](float y) { return C.x + (y - C.y) / t; };
    auto yFromX = [&](float x) { return C.y + (x - C.x) * t; };
    // Straight directions are settled first, within one degree, because the tangent grows without
    // bound near 90 and 270.
    if (Within(angle, 90, 1)) return {C.x, sh - h};
    if (Within(angle, 270, 1)) return {C.x, h};
    if (Within(angle, 180, 1)) return {w, C.y};
    if (Within(angle, 0, 1) || Within(angle, 360, 1)) return {sw - w, C.y};
    // Near a corner, within two degrees of the diagonal, the top or bottom edge is chosen.
    if (Within(angle, alpha, 2) || Within(angle, 180 - alpha, 2)) return {xFromY(sh - h), sh - h};
    if (Within(angle, alpha + 180, 2) || Within(angle, 360 - alpha, 2)) return {xFromY(h), h};
    // On 1920x1080 with w and h 65, an angle of 45 gives y = 1015 and x = 960 + 475 = 1435.
    if (Between(angle, alpha, 180 - alpha)) return {xFromY(sh - h), sh - h};
    if (Between(angle, alpha + 180, 360 - alpha)) return {xFromY(h), h};
    // What is left leaves through a side: the right one near 0 and 360, the left one otherwise. At
    // 10 degrees with w 65, x is 1855 and y about 698.
    const float x = (angle <= alpha || angle >= 360 - alpha) ? sw - w : w;
    return {x, yFromX(x)};
}

Vector2 RectRangeBase::To(int width, int height, float angle) {
    const float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
    if (!(sw > 0 && sh > 0)) {
        Log::Error("RectRangeBase.To: no screen to place on ({0} x {1})", sw, sh);
        return {0, 0};
    }
    if (!std::isfinite(angle)) {
        Log::Error("RectRangeBase.To: angle {0} is no direction; the marker stays at the centre", angle);
        return {sw / 2, sh / 2};
    }
    if (angle < 0 || angle > 360) {
        Log::Warning("RectRangeBase.To: angle {0} taken within 0 to 360", angle);
        // fmod keeps the sign, hence the second step: -30 becomes 330, while 400 becomes 40.
        // Exactly 360 is accepted unchanged.
        angle = std::fmod(angle, 360.0f);
        if (angle < 0) angle += 360.0f;
    }
    // These are half extents: the marker's box runs from P - w to P + w, so a width of 65 covers
    // 130 pixels.
    const float w = float(width), h = float(height);
    const Vector2 P = BorderPoint(sw, sh, w, h, angle);

    // Must come before the copy below, or the tests would run on outdated edges.
    for (RectRangeBase* r : Actives)
        if (r->isDirty) r->UpdateRect();
    s_boxes.resize(Actives.size());
    for (size_t i = 0; i < Actives.size(); ++i) {
        const RectRangeBase* r = Actives[i];
        s_boxes[i] = {r->xMin, r->yMin, r->xMax, r->yMax, r->X, r->Y, r->isValid};
    }

    bool overlapped = false;
    // The first touched range that offers a free candidate decides the result. If all of its
    // candidates are blocked, the next touched range gets its turn.
    for (const Box& r : s_boxes) {
        if (!r.isValid || !Touches(r.xMin, r.yMin, r.xMax, r.yMax, P.x - w, P.y - h, P.x + w, P.y + h))
            continue;
        overlapped = true;
        bool found = false;
        Vector2 best;
        float bestDistance = 0;
        auto consider = [&](Vector2 c) {
            // A candidate has to be clear of every range, not just the one being avoided, or the
            // marker would slide from one onto another.
            if (AnyTouches(c.x - w, c.y - h, c.x + w, c.y + h)) return;
            // Squared distance is enough for picking the candidate nearest to the border point.
            const float d = (c - P).sqrMagnitude();
            if (!found || d < bestDistance) {
                found = true;
                best = c;
                bestDistance = d;
            }
        };
        // X and Y say to which sides a marker may be moved. The extra pixel is needed because
        // touching counts as a hit: with xMax 300 and w 65, the centre goes to 366 and the box
        // starts at 301.
        if (r.X == AlterType::Add || r.X == AlterType::All) consider({r.xMax + w + 1, P.y});
        if (r.X == AlterType::Sub || r.X == AlterType::All) consider({r.xMin - w - 1, P.y});
        if (r.Y == AlterType::Add || r.Y == AlterType::All) consider({P.x, r.yMax + h + 1});
        if (r.Y == AlterType::Sub || r.Y == AlterType::All) consider({P.x, r.yMin - h - 1});
        if (found) return best;
    }
    // Reached when every touched range had no free candidate; the marker then stays on the border
    // point, overlapping.
    if (overlapped) Log::Error("not pos");
    return P;
}

// ---- kinds ----------------------------------------------------------------------------

const engine::MessageTable* UISingleRectRange::messageTable() const {
    // These messages mark the range dirty in addition to the checks in LateUpdateAll.
    static const engine::MessageTable table =
        engine::MessageTable::Builder<UISingleRectRange>(Behaviour::messageTable())
            .Add("OnRectTransformDimensionsChange", &UISingleRectRange::SetDirty)
            .Add("OnBeforeTransformParentChanged", &UISingleRectRange::SetDirty)
            .Add("OnDidApplyAnimationProperties", &UISingleRectRange::SetDirty)
            .Build();
    return &table;
}

void UISingleRectRange::OnUpdateRect() {
    // An empty handle with a non-zero id once pointed at something. An id of 0 means no element
    // was ever assigned, and only then does the range fall back to its own rectangle below.
    if (!rect && rect.id() != 0) {
        // The element it followed was destroyed: its own rectangle is not what it marked.
        if (!goneLogged_)
            Log::Error("UISingleRectRange: the element that " + sceneObject()->name() +
                       " covers is gone; it covers nothing");
        goneLogged_ = true;
        isValid = false;
        xMin = yMin = xMax = yMax = 0;
        return;
    }
    if (!rect) rect = dynamic_cast<RectTransform*>(transform());
    ScreenRect(rect.get(), xMin, yMin, xMax, yMax);
    isValid = true;
}

void UIRectRange::OnUpdateRect() {
    // Starts invalid, so a list with no active element covers nothing.
    isValid = false;
    xMin = yMin = xMax = yMax = 0;
    const size_t n = rects.Count();
    for (size_t i = 0; i < n; ++i) {
        RectTransform* r = rects[i].get();
        if (!r || !r->sceneObject()->activeInHierarchy()) continue;
        ScreenRect(r, s_xMin, s_yMin, s_xMax, s_yMax);
        // The first rectangle is taken as it is. Merging it with the zeros above would stretch the
        // range to the screen corner: min(0, 300) is 0. The result also spans gaps, so 0 to 100
        // and 300 to 400 become 0 to 400.
        if (!isValid) {
            xMin = s_xMin, yMin = s_yMin, xMax = s_xMax, yMax = s_yMax;
            isValid = true;
        } else {
            xMin = std::min(xMin, s_xMin), yMin = std::min(yMin, s_yMin);
            xMax = std::max(xMax, s_xMax), yMax = std::max(yMax, s_yMax);
        }
    }
}

void UIParentRange::OnUpdateRect() {
    // Makes room for the two links written below; a longer array is kept.
    if (linkRect.Count() < 2) linkRect = rt::ArrayOf<engine::Handle<RectTransform>>::New(2);
    engine::Transform* t = transform();
    const int n = t->childCount();
    // Gives null for an inactive child or one without a rect transform, which makes the scans
    // below move on.
    auto activeChild = [t](int i) -> RectTransform* {
        engine::Transform* c = t->GetChild(i);
        return c && c->sceneObject()->activeSelf() ? dynamic_cast<RectTransform*>(c) : nullptr;
    };
    RectTransform* first = nullptr;
    RectTransform* last = nullptr;
    for (int i = 0; i < n && !first; ++i) first = activeChild(i);
    for (int i = n - 1; i >= 0 && !last; --i) last = activeChild(i);
    // Linking both ends makes LateUpdateAll mark this range dirty when either child moves.
    linkRect.Set(0, engine::Handle<RectTransform>(first));
    linkRect.Set(1, engine::Handle<RectTransform>(last));
    // Equal means one usable child, or none when both are null. Beyond this block both are set,
    // since the two scans search the same children.
    if (first == last) {
        isValid = first != nullptr;
        if (first)
            ScreenRect(first, xMin, yMin, xMax, yMax);
        else
            xMin = yMin = xMax = yMax = 0;
        return;
    }
    // Only the two end children are measured, so a middle child that reaches outside their common
    // box is not covered.
    ScreenRect(first, xMin, yMin, xMax, yMax);
    ScreenRect(last, s_xMin, s_yMin, s_xMax, s_yMax);
    xMin = std::min(xMin, s_xMin), yMin = std::min(yMin, s_yMin);
    xMax = std::max(xMax, s_xMax), yMax = std::max(yMax, s_yMax);
    isValid = true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRectRanges) {
    using namespace BF;
    using R = RectRangeBase;
    rt::Enum<R::AlterType>(m, "BF.RectRangeBase+AlterType")
        .Value("Null", R::AlterType::Null)
        .Value("Add", R::AlterType::Add)
        .Value("Sub", R::AlterType::Sub)
        .Value("All", R::AlterType::All);
    // The edges and isValid are marked as not serialized because UpdateRect derives them again.
    // The plus sign before the ToRect lambda turns it into a plain function pointer.
    engine::ComponentClass<R>(m, "BF.RectRangeBase")
        .Abstract()
        .Base<engine::Behaviour>()
        .Field("X", &R::X)
        .Field("Y", &R::Y)
        .Field("linkRect", &R::linkRect)
        .Field("xMin", &R::xMin)
        .Attr<rt::NonSerializedAttribute>()
        .Field("yMin", &R::yMin)
        .Attr<rt::NonSerializedAttribute>()
        .Field("xMax", &R::xMax)
        .Attr<rt::NonSerializedAttribute>()
        .Field("yMax", &R::yMax)
        .Attr<rt::NonSerializedAttribute>()
        .Field("isValid", &R::isValid)
        .Attr<rt::NonSerializedAttribute>()
        .Method("Contains", &R::Contains)
        .Method("Overlaps", &R::Overlaps)
        .Method("ContainsOrOverlaps", &R::ContainsOrOverlaps)
        .StaticMethod(
            "ToRect", +[](float x0, float y0, float x1, float y1) { return R::ToRect(x0, y0, x1, y1); })
        .StaticMethod("ToLB", &R::ToLB)
        .Method("SetDirty", &R::SetDirty)
        .Method("UpdateRect", &R::UpdateRect)
        .StaticMethod("IsContains", &R::IsContains)
        .StaticMethod("To", &R::To);
    engine::ComponentClass<UISingleRectRange>(m, "BF.UISingleRectRange")
        .Base<R>()
        .Field("rect", &UISingleRectRange::rect);
    engine::ComponentClass<UIRectRange>(m, "BF.UIRectRange").Base<R>().Field("rects", &UIRectRange::rects);
    engine::ComponentClass<UIParentRange>(m, "BF.UIParentRange").Base<R>();
}
