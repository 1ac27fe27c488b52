/*
 * Places child rectangles on a circle around the parent's origin, either evenly all the way round
 * or along an arc. Setters, enabling and the layout passes all lead to CalculateRadial, which
 * collects the children, renews the tracker if needed and refuses values that are not finite. The
 * chosen mode then reduces its settings to a start angle and a step, which Place turns into
 * positions. trackedIds_ mirrors the tracker's records, so the two are emptied and filled
 * together.
 */
#include "ui/widgets/SectorLayout.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
enum Fault { kNotNumber = 0, kZeroRadius = 1 };
}

void SectorLayout::Mode(LayoutMode v) {
    _mode = v;
    CalculateRadial();
}
void SectorLayout::Radius(float v) {
    _radius = v;
    CalculateRadial();
}
void SectorLayout::InitAngle(float v) {
    _initAngle = v;
    CalculateRadial();
}
void SectorLayout::SectorAngle(float v) {
    _sectorAngle = v;
    CalculateRadial();
}

void SectorLayout::OnEnable() {
    LayoutGroup::OnEnable();
    CalculateRadial();
}

void SectorLayout::CalculateLayoutInputHorizontal() {
    CalculateRadial();
    // Placing has to come first: ChildBox measures the children where they stand, and would
    // otherwise report the former arrangement.
    SetLayoutInputForAxis(_radius, ChildBox().x, -1, 0);
}

void SectorLayout::CalculateLayoutInputVertical() {
    CalculateRadial();
    SetLayoutInputForAxis(_radius, ChildBox().y, -1, 1);
}

void SectorLayout::SetLayoutHorizontal() {
    CalculateRadial();
}
void SectorLayout::SetLayoutVertical() {
    CalculateRadial();
}

// Compares ids in order, so a mere reordering of the children also counts as a change. The record
// count is checked as well, so a tracker emptied on its own is filled again.
bool SectorLayout::TrackerHolds() const {
    const size_t n = rectChildren_.size();
    if (m_Tracker.records().size() != n || trackedIds_.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (trackedIds_[i] != rectChildren_[i]->GetInstanceID()) return false;
    return true;
}

void SectorLayout::CalculateRadial() {
    CollectLayoutChildren(transform(), rectChildren_);
    // The tracker is emptied and filled again, unless it already drives
    // exactly these children (the rebuilder asks four times a pass; adding
    // to the tracker searches its records, so refilling it costs n squared).
    track_ = !TrackerHolds();
    if (track_) {
        m_Tracker.Clear();
        trackedIds_.clear();
    }
    if (rectChildren_.empty()) return;
    if (!std::isfinite(_radius) || !std::isfinite(_initAngle) || !std::isfinite(_sectorAngle) ||
        (_keepRadLen && !std::isfinite(_keepRadLenVal))) {
        // Emptied even if it still matched, so the children are not held as driven while nothing
        // places them. The next pass with good values finds no match and registers them again.
        m_Tracker.Clear();
        trackedIds_.clear();
        if (logged_.First(kNotNumber))
            Log::Error(
                "SectorLayout {0}: radius {1}, angles {2} {3} or arc {4} is not a number; nothing placed",
                sceneObject()->name(), _radius, _initAngle, _sectorAngle, _keepRadLenVal);
        return;
    }
    if (_mode == LayoutMode::Hypodispersion)
        Hypodispersion();
    else
        Sector();
}

void SectorLayout::Hypodispersion() {
    const size_t n = rectChildren_.size();
    if (n == 0) return;
    // A full turn in radians is divided by n, not n - 1, because the last child is followed by the
    // first again: four children stand 90 degrees apart.
    Place(_initAngle * kDeg2Rad, 6.2831855f / float(n));
}

void SectorLayout::Sector() {
    const size_t count = rectChildren_.size();
    if (count == 0) return;
    const float n = float(count);
    float a = _initAngle * kDeg2Rad;
    const float b = _sectorAngle * kDeg2Rad;
    float c;
    if (_keepRadLen) {
        // Arc length over radius is the angle in radians: 100 along a radius of 200 gives a step
        // of 0.5.
        c = _keepRadLenVal / _radius;
        if (!std::isfinite(c)) {
            // Any arc over no radius: every child sits at the centre anyway.
            if (logged_.First(kZeroRadius))
                Log::Error("SectorLayout {0}: arc length {1} kept over radius {2}; no step",
                           sceneObject()->name(), _keepRadLenVal, _radius);
            c = 0.0f;
        }
        if (_sectorAlignCenter) {
            // Moves the start to the middle of the sector, then back by half the row. With the
            // clockwise flag set, initial angle 0, a sector of 90 degrees, step 0.5 and three
            // children, it goes to 0.785 and back to 0.285, so the second child stands at 45
            // degrees.
            a += _sectorClockwise ? b * 0.5f : b * -0.5f;
            if (count >= 2) {
                if (_sectorClockwise)
                    a -= (n - 1.0f) * 0.5f * c;
                else
                    a += (n - 1.0f) * 0.5f * c;
            }
        }
    } else if (_sectorAlignCenter) {
        // Leaves one step free at both ends: three children on 120 degrees from 0, with the flag
        // set, stand at 30, 60 and 90.
        c = b / (n + 1.0f);
        if (_sectorClockwise)
            a += c;
        else
            a -= c;
    } else {
        // Here the outer children stand on the sector's edges: three on 120 degrees get a step of
        // 60. A single child has no gap to divide by and stays at the start angle.
        c = count == 1 ? 0.0f : b / (n - 1.0f);
    }
    // The flag only decides the sign: set, the angle grows from child to child; not set, it falls.
    Place(a, _sectorClockwise ? c : -c);
}

void SectorLayout::Place(float start, float step) {
    using P = engine::DrivenTransformProperties;
    const engine::Vector2 centre{0.5f, 0.5f};
    const float r = _radius;
    for (size_t i = 0; i < rectChildren_.size(); ++i) {
        engine::RectTransform* child = rectChildren_[i];
        if (track_) {
            m_Tracker.Add(this, child, P::AnchoredPosition | P::Anchors | P::Pivot);
            trackedIds_.push_back(child->GetInstanceID());
        }
        if (child->pivot() != centre || child->anchorMin() != centre || child->anchorMax() != centre) {
            // The size is read before the anchors change, because under stretched anchors it
            // depends on them, and is written back afterwards. With the pivot in the middle,
            // localPosition is the child's centre, which ChildBox counts on.
            engine::Rect rc = child->rect();
            child->pivot = centre;
            child->anchorMin = centre;
            child->anchorMax = centre;
            child->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, rc.width);
            child->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, rc.height);
        }
        const float angle = start + float(i) * step;
        engine::Vector3 p = child->localPosition();
        engine::Vector3 want{r * std::cos(angle), r * std::sin(angle), p.z};
        // Only x and y are decided here, z is kept. A child already in place is not written, so
        // the repeated calls of one layout pass do not move it again.
        if (want != p) child->localPosition(want);
    }
}

engine::Vector2 SectorLayout::ChildBox() const {
    if (rectChildren_.empty()) return {};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The first child sets the bounds; starting from zero would always include the origin. Two
    // children 40 wide at x -100 and 100 with scale 1 give a width of 240. Rotation is not taken
    // into account.
    bool first = true;
    for (engine::RectTransform* child : rectChildren_) {
        engine::Rect rc = child->rect();
        engine::Vector3 s = child->localScale(), p = child->localPosition();
        float hw = rc.width * 0.5f * std::fabs(s.x), hh = rc.height * 0.5f * std::fabs(s.y);
        if (first) {
            minX = p.x - hw, maxX = p.x + hw, minY = p.y - hh, maxY = p.y + hh;
            first = false;
            continue;
        }
        minX = std::min(minX, p.x - hw);
        maxX = std::max(maxX, p.x + hw);
        minY = std::min(minY, p.y - hh);
        maxY = std::max(maxY, p.y + hh);
    }
    return {maxX - minX, maxY - minY};
}

DURU_REGISTER_TYPES(RegisterSectorLayout) {
    using S = SectorLayout;
    rt::Enum<S::LayoutMode>(m, "BF.SectorLayout+LayoutMode")
        .Value("Sector", S::LayoutMode::Sector)
        .Value("Hypodispersion", S::LayoutMode::Hypodispersion);
    // The fields are bound as plain members, so writing one does not lay out by itself; the set_
    // methods go through the setters, which do.
    engine::ComponentClass<S>(m, "BF.SectorLayout")
        .Base<engine::LayoutGroup>()
        .Field("_mode", &S::_mode)
        .Field("_radius", &S::_radius)
        .Field("_initAngle", &S::_initAngle)
        .Field("_keepRadLen", &S::_keepRadLen)
        .Field("_keepRadLenVal", &S::_keepRadLenVal)
        .Field("_sectorAngle", &S::_sectorAngle)
        .Field("_sectorAlignCenter", &S::_sectorAlignCenter)
        .Field("_sectorClockwise", &S::_sectorClockwise)
        .Method(
            "get_Mode", +[](S& s) { return s.Mode(); })
        .Method(
            "set_Mode", +[](S& s, S::LayoutMode v) { s.Mode(v); })
        .Method(
            "get_Radius", +[](S& s) { return s.Radius(); })
        .Method(
            "set_Radius", +[](S& s, float v) { s.Radius(v); })
        .Method(
            "get_InitAngle", +[](S& s) { return s.InitAngle(); })
        .Method(
            "set_InitAngle", +[](S& s, float v) { s.InitAngle(v); })
        .Method(
            "get_SectorAngle", +[](S& s) { return s.SectorAngle(); })
        .Method(
            "set_SectorAngle", +[](S& s, float v) { s.SectorAngle(v); })
        .Method("CalculateRadial", &S::CalculateRadial);
}

}  // namespace BF
