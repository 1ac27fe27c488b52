/*
 * Evaluates waypoint paths and moves animation targets along them or between two transforms. Path
 * keeps derived tables beside its waypoints: Check builds them when needed,
 * ConvertToConstantPathPerc reads the length table, and GetPoint turns the resulting progress into
 * a point. TweenPath puts those calls in the right order for a component, and PathMoveStep writes
 * its points to the target. TargetMoveStep uses no path; each of its entries interpolates world
 * positions and may remember where the target started.
 */
#include "anim/Path.h"

#include <algorithm>
#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/TypeErrors.h"

namespace zel::Animator {

using engine::Vector2;
using engine::Vector3;

namespace {
std::string VText(const Vector3& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")"; }

// Shortens v to maxLength and leaves shorter vectors as they are. The strict comparison means a
// zero vector never reaches the division, even when maxLength is 0.
Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    const float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v * (maxLength / std::sqrt(sq));
    return v;
}

// Only NaN differs from itself. It has to be stopped here, as every range test further on would be
// false for it and it would end up converted to an index.
void CheckProgress(float perc) {
    if (perc != perc) throw rt::ArgumentException("Path: the progress is NaN");
}
}  // namespace

std::string ControlPoint::ToString() const { return "[" + VText(a) + "|" + VText(b) + "]"; }

[[noreturn]] void Path::TooShort(const char* what) const {
    throw rt::IndexOutOfRangeException(std::string("Path of ") + std::to_string(Count()) +
                                       (isClosed ? " waypoints (closed): " : " waypoints: ") + what);
}

// An open path of 4 waypoints gives 4, a closed one 5 (so 4 segments), and an empty path stays 0
// even when closed.
size_t Path::ClosedCount() const noexcept {
    const size_t n = Count();
    return isClosed && n > 0 ? n + 1 : n;
}

Vector3 Path::At(size_t i) const {
    const size_t n = Count();
    if (i == n && isClosed && n > 0) i = 0;
    if (i >= n) TooShort("a waypoint index is out of range");
    return points[i];
}

int32_t Path::Subdivisions() {
    int32_t s = subdivisionsXSegment;
    if (s < 1) {
        ::Log::Error("Path: subdivisionsXSegment {0} is below 1; 1 is used", s);
        s = 1;
    }
    // Counted as at least 1 for the division below, and in 64 bits so that the product cannot
    // overflow.
    const int64_t n = static_cast<int64_t>(std::max<size_t>(Count(), 1));
    if (n * s > MaxSamples) {
        // With 1000000 waypoints x 10 the product passes 4194304, so 4194304 / 1000000 = 4
        // subdivisions are used. The field itself keeps its value, so the message comes again at
        // the next call.
        const int32_t fit = static_cast<int32_t>(std::max<int64_t>(MaxSamples / n, 1));
        ::Log::Error("Path: {0} waypoints x {1} subdivisions exceed {2} samples; {3} are used", n, s, MaxSamples, fit);
        s = fit;
    }
    return s;
}

// Only missing tables are noticed here, not edited waypoints. Linear refreshes never fill
// controlPoints_, so a path that has only been linear is rebuilt on each call.
void Path::Check() {
    if (pathType == PathType::CatmullRom) {
        if (!percs_ || percs_->empty()) RefreshCache();
    } else if (controlPoints_.empty()) {
        RefreshCache();
    }
}

void Path::RefreshCache() {
    if (!points) points = rt::ListOf<Vector3>::New();
    if (pathType == PathType::Linear) {
        ResetPercs();
    } else if (pathType == PathType::CatmullRom) {
        // The control points come first: both length passes below read them, and this call raises
        // the error for fewer than 2 waypoints before any table is touched.
        ResetControlPoint();
        ResetWPLengths();
        RefreshLength();
    }
}

// Stores, for each waypoint between the first and the last, the fraction of the total length at
// which it is reached. Waypoints at x 0, 1 and 4 give distances 1 and 3, length 4 and the table
// [0.25]. The two ends are left out, as they are 0 and 1.
void Path::ResetPercs() {
    length_ = 0.0f;
    const size_t n = ClosedCount();
    if (n < 2) {
        percs_.reset();
        return;
    }
    // Reused: a linear path refreshes on every check.
    std::vector<float>& p = percs_ ? *percs_ : percs_.emplace();
    p.assign(n - 2, 0.0f);
    Vector3 prev = At(0);
    for (size_t k = 1; k < n; ++k) {
        const Vector3 cur = At(k);
        const float d = Vector3::Distance(cur, prev);
        length_ += d;
        // The final segment adds to the length but has no entry, as it ends at fraction 1.
        if (k < n - 1) p[k - 1] = d;
        prev = cur;
    }
    float sum = 0.0f;
    for (float& e : p) {
        sum += e;
        e = sum / length_;
    }
}

// Supplies the neighbours missing at both ends of the spline: entry 0 stands before the first
// waypoint, entry 1 after the last.
void Path::ResetControlPoint() {
    const size_t n = Count();
    if (n < 2) TooShort("a Catmull-Rom path needs at least 2");
    controlPoints_.resize(2);
    if (isClosed) {
        controlPoints_[0] = points[n - 2];
        controlPoints_[1] = points[1];
    } else {
        // With the same point on both sides of the first waypoint the spline's tangent there is
        // zero.
        controlPoints_[0] = points[1];
        const Vector3 last = points[n - 1];
        // The last step is repeated beyond the end: x 0, 1, 3 gives 5, so the curve leaves the
        // last waypoint in the direction of the final segment.
        controlPoints_[1] = last + (last - points[n - 2]);
    }
}

// Sums 10 chords per segment, whatever subdivisionsXSegment says. Entry k is the segment ending at
// waypoint k; the outermost segments borrow their missing neighbour from controlPoints_.
void Path::ResetWPLengths() {
    const size_t c = ClosedCount();
    constexpr int kSubdivisions = 10;
    wpLengths.assign(c, 0.0f);
    Vector3 cps[2];
    Vector3 wps[2];
    for (size_t k = 1; k < c; ++k) {
        cps[0] = k == 1 ? controlPoints_[0] : At(k - 2);
        cps[1] = k == c - 1 ? controlPoints_[1] : At(k + 1);
        wps[0] = At(k - 1);
        wps[1] = At(k);
        Vector3 prev = GetPoint2(0.0f, wps, cps);
        float sum = 0.0f;
        for (int j = 1; j <= kSubdivisions; ++j) {
            const Vector3 p = GetPoint2(static_cast<float>(j) / kSubdivisions, wps, cps);
            sum += Vector3::Distance(p, prev);
            prev = p;
        }
        wpLengths[k] = sum;
    }
}

// Samples the whole curve at N even steps of progress and records the running length at each. 4
// waypoints x 10 subdivisions give 40 samples, 0.025 apart. Progress 0 is not stored; the lookups
// take time 0 and length 0 for it.
void Path::RefreshLength() {
    const size_t N = Count() * static_cast<size_t>(Subdivisions());
    // For a spline the zeros carry no data: a filled percs_ is what tells Check that the tables
    // exist.
    percs_.emplace(N, 0.0f);
    timesTable_.assign(N, 0.0f);
    lengthsTable_.assign(N, 0.0f);
    const float step = 1.0f / static_cast<float>(N);
    Vector3 prev = CatmullRomPoint(0.0f);
    float sum = 0.0f;
    for (size_t k = 1; k <= N; ++k) {
        const float t = static_cast<float>(k) * step;
        const Vector3 p = CatmullRomPoint(t);
        timesTable_[k - 1] = t;
        sum += Vector3::Distance(p, prev);
        lengthsTable_[k - 1] = sum;
        prev = p;
    }
    length_ = sum;
}

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only bend the curve between them.
Vector3 Path::CatmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * ((-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3 + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + p2) * t + 2.0f * p1);
}

Vector3 Path::GetPoint2(float t, const Vector3 (&wps)[2], const Vector3 (&cps)[2]) {
    return CatmullRom(cps[0], wps[0], wps[1], cps[1], t);
}

// Does not look for changed waypoints, so Check or SetDirty has to come first after an edit. A
// path type other than the two handled here gives the zero vector.
Vector3 Path::GetPoint(float perc) {
    CheckProgress(perc);
    if (pathType == PathType::Linear) return LinearPoint(perc);
    if (pathType == PathType::CatmullRom) return CatmullRomPoint(perc);
    return {};
}

Vector3 Path::LinearPoint(float perc) {
    const size_t n = Count();
    if (perc <= 0.0f) return At(0);
    // An empty list asks for index 0 rather than n - 1, which would wrap around; At then raises
    // the error.
    if (perc >= 1.0f) return isClosed ? At(0) : At(n == 0 ? 0 : n - 1);
    // A single open segment needs no table. With one waypoint At(1) raises the error.
    if (!isClosed && n <= 2) {
        const Vector3 a = At(0);
        const Vector3 b = At(1);
        return Vector3::LerpUnclamped(a, b, perc);
    }
    if (!percs_) ResetPercs();
    if (!percs_) TooShort("it has no segment");  // a closed path of no waypoints
    const std::vector<float>& p = *percs_;
    size_t i = 0;
    float s = 0.0f;
    // The first fraction above perc marks the end of the segment, so its index is also the
    // segment's start waypoint. For x 0, 1, 4 and perc 0.5 no entry is larger than 0.25, so i = 1
    // and s = 0.25.
    auto it = std::upper_bound(p.begin(), p.end(), perc);
    if (it != p.end()) {
        i = static_cast<size_t>(it - p.begin());
        s = i > 0 ? p[i - 1] : 0.0f;
    } else {
        if (p.empty()) TooShort("its fraction table is empty");
        i = p.size();
        s = p.back();
    }
    const Vector3 a = At(i);
    const Vector3 b = At(i + 1);
    // The progress past the segment's start, times the total length, is the distance to go: (0.5 -
    // 0.25) * 4 = 1 from x = 1 gives x = 2. The clamp keeps rounding from passing the next
    // waypoint.
    return a + ClampMagnitude(b - a, (perc - s) * length_);
}

// Gives every segment an equal share of the progress, whatever its length. With 4 open waypoints,
// 0.5 gives u = 1.5: segment 1, halfway. Below 2 waypoints the answer is the zero vector, not an
// error.
Vector3 Path::CatmullRomPoint(float perc) {
    CheckProgress(perc);
    if (Count() < 2) return {};
    if (controlPoints_.size() < 2) ResetControlPoint();
    const size_t c = ClosedCount();
    const float u = static_cast<float>(c - 1) * perc;
    float fi = std::floor(u);
    if (fi < 0.0f) fi = 0.0f;  // a negative progress takes segment 0
    const float last = static_cast<float>(c - 2);
    // At progress 1, u equals the number of segments; holding fi at the last one gives t = 1 there
    // instead of a segment past the end. Larger progress extrapolates from that segment.
    if (fi > last) fi = last;
    const size_t i = static_cast<size_t>(fi);
    const float t = u - fi;
    const Vector3 p0 = i == 0 ? controlPoints_[0] : At(i - 1);
    const Vector3 p1 = At(i);
    const Vector3 p2 = At(i + 1);
    const Vector3 p3 = i + 2 > c - 1 ? controlPoints_[1] : At(i + 2);
    return CatmullRom(p0, p1, p2, p3, t);
}

// Interpolates the time between the two samples around target. Times 0.25, 0.5, 0.75, 1 with
// lengths 1, 2, 6, 8 and target 4 give entry 2 and 0.5 + 0.25 * (4 - 2) / (6 - 2) = 0.625. For a
// target of 0 or more the divisor is above zero even with repeated lengths, as the entry found is
// larger than target and the one before is not.
float Path::LookUpConstantPerc(std::span<const float> times, std::span<const float> lengths, float target) {
    auto it = std::upper_bound(lengths.begin(), lengths.end(), target);
    if (it == lengths.end()) return 1.0f;
    const size_t i = static_cast<size_t>(it - lengths.begin());
    const float t0 = i > 0 ? times[i - 1] : 0.0f;
    const float l0 = i > 0 ? lengths[i - 1] : 0.0f;
    return t0 + (times[i] - t0) * (target - l0) / (lengths[i] - l0);
}

float Path::WalkConstantPerc(std::span<const float> times, std::span<const float> lengths, float target) {
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] > target) {
            const float t0 = i > 0 ? times[i - 1] : 0.0f;
            const float l0 = i > 0 ? lengths[i - 1] : 0.0f;
            return t0 + (times[i] - t0) * (target - l0) / (lengths[i] - l0);
        }
    }
    return 1.0f;
}

// Reads the tables as they are, so Check must have run before. The ends are answered exactly,
// without the table.
float Path::ConvertToConstantPathPerc(float perc) {
    CheckProgress(perc);
    if (pathType == PathType::Linear) return perc;
    if (perc >= 1.0f) return 1.0f;
    if (perc <= 0.0f) return 0.0f;
    // Without a usable length the raw progress is returned; the negated test also catches NaN.
    if (!(length_ > 0.0f) || !std::isfinite(length_)) return perc;
    return LookUpConstantPerc(timesTable_, lengthsTable_, length_ * perc);
}

void Path::GetAllPoints(std::vector<Vector2>& out) {
    Check();
    if (pathType == PathType::CatmullRom) {
        const size_t M = Count() * static_cast<size_t>(Subdivisions());
        // Nothing to sample, and M is the divisor below.
        if (M == 0) return;
        out.reserve(out.size() + M + 1);
        // Both ends are included, so 4 waypoints x 10 subdivisions append 41 points.
        for (size_t i = 0; i <= M; ++i) {
            const Vector3 p = CatmullRomPoint(static_cast<float>(i) / static_cast<float>(M));
            out.push_back({p.x, p.y});
        }
        return;
    }
    for (size_t i = 0; i < Count(); ++i) {
        const Vector3 p = points[i];
        out.push_back({p.x, p.y});
    }
}

// The waypoints are copied into a list of the clone's own, so editing one path leaves the other
// alone. The caches are not copied; the clone builds them on its first Check.
rt::Ref<Path> Path::Clone() const {
    auto p = rt::New<Path>();
    for (size_t i = 0; i < Count(); ++i) p->points.Add(points[i]);
    p->pathType = pathType;
    p->isClosed = isClosed;
    p->subdivisionsXSegment = 10;
    return p;
}

// ---- TweenPath ---------------------------------------------------------------

Path& TweenPath::Live() const {
    if (!path) throw rt::NullReferenceException("TweenPath on '" + name() + "' has no path");
    return *path;
}

Vector3 TweenPath::GetPoint(float perc, bool lengthPerc) {
    Path& p = Live();
    // Must precede the conversion, which reads the length table built here.
    p.Check();
    if (lengthPerc && p.pathType == PathType::CatmullRom) perc = p.ConvertToConstantPathPerc(perc);
    return p.GetPoint(perc);
}

Vector3 TweenPath::localPointToWorld(Vector3 local) const { return transform()->TransformPoint(local); }
Vector3 TweenPath::worldPointToLocal(Vector3 world) const { return transform()->InverseTransformPoint(world); }

std::vector<Vector3> TweenPath::toWorldPoint(bool isClosed) const {
    std::vector<Vector3> out;
    toWorldPoint(isClosed, out);
    return out;
}

// Appends to out without clearing it. The isClosed argument decides on the closing point, not the
// path's own flag.
void TweenPath::toWorldPoint(bool isClosed, std::vector<Vector3>& out) const {
    const Path& p = Live();
    const size_t first = out.size();
    const auto& m = transform()->localToWorldMatrix();
    for (size_t i = 0; i < p.points.Count(); ++i) out.push_back(m.MultiplyPoint3x4(p.points[i]));
    // The index taken at the start finds this path's first point even when out already held
    // others.
    if (isClosed && out.size() > first) out.push_back(out[first]);
}

void TweenPath::toWorldPoint(bool isClosed, std::vector<Vector2>& out) const {
    const Path& p = Live();
    const size_t first = out.size();
    const auto& m = transform()->localToWorldMatrix();
    for (size_t i = 0; i < p.points.Count(); ++i) {
        const Vector3 w = m.MultiplyPoint3x4(p.points[i]);
        out.push_back({w.x, w.y});
    }
    if (isClosed && out.size() > first) out.push_back(out[first]);
}

// Bakes the transform into the waypoints and then resets it. The waypoints must be converted
// before the reset, which changes the matrix.
void TweenPath::SaveToWorldPosition() {
    Path& p = Live();
    const auto m = transform()->localToWorldMatrix();
    for (size_t i = 0; i < p.points.Count(); ++i) p.points.Set(i, m.MultiplyPoint3x4(p.points[i]));
    transform()->localPosition({});
    transform()->localEulerAngles({});
    transform()->localScale(Vector3::one());
}

// ---- steps -------------------------------------------------------------------

Vector3 PathMoveStep::PointAt(float perc) {
    TweenPath* p = path.get();
    if (!p) throw rt::NullReferenceException(Where() + ": no path to follow");
    return p->GetPoint(perc, isLengthPerc);
}

// The path's own coordinates are written as the local position without conversion, so the target
// follows the path in its parent's space.
void PathMoveStep::Place(Target& target, const Vector3& p) {
    if (engine::Transform* t = target.transform()) t->localPosition(p);
}
void RTPathMoveStep::Place(Target& target, const Vector3& p) {
    if (engine::RectTransform* r = target.rectTransform()) r->anchoredPosition3D(p);
}

void PathMoveStep::ResetToStart(Target& target, int32_t, int32_t) { Place(target, PointAt(0.0f)); }
void PathMoveStep::ResetToEnd(Target& target, int32_t, int32_t) { Place(target, PointAt(1.0f)); }
void PathMoveStep::SetProgress(Target& target, int32_t, float progress, int32_t) {
    // Tested before the clamp, which would let NaN through. An easing that overshoots to 1.1 stays
    // at the end of the path.
    if (progress != progress) throw rt::ArgumentException(Where() + ": the progress is NaN");
    Place(target, PointAt(std::clamp(progress, 0.0f, 1.0f)));
}

rt::Ref<TargetMoveStep::Data> TargetMoveStep::DataAt(int32_t i) const {
    CheckIndex("datas", datas.Count(), i);
    rt::Ref<Data> d = datas[static_cast<size_t>(i)];
    if (!d) throw rt::NullReferenceException(Where() + ": datas entry " + std::to_string(i) + " is empty");
    return d;
}

void TargetMoveStep::ResetToStart(Target& target, int32_t i, int32_t) {
    // When isSetStart is off the target stays where it is, and the entry's remembered start point
    // is kept.
    if (isSetStart) DataAt(i)->ResetToStart(target);
}
void TargetMoveStep::ResetToEnd(Target& target, int32_t i, int32_t) { DataAt(i)->ResetToEnd(target); }
void TargetMoveStep::SetProgress(Target& target, int32_t i, float progress, int32_t) {
    DataAt(i)->SetProgress(target, progress);
}

void TargetMoveStep::Data::ResetToStart(Target& target) {
    // Cleared before the early return, so an entry without `from` also takes a new start point at
    // its next SetProgress.
    runingFromPoint.reset();
    engine::Transform* f = from.get();
    engine::Transform* t = target.transform();
    if (!f || !t) return;
    t->position(f->position());
    CheckZ(target);
}

void TargetMoveStep::Data::ResetToEnd(Target& target) {
    engine::Transform* e = to.get();
    engine::Transform* t = target.transform();
    if (!e || !t) return;
    t->position(e->position());
    runingFromPoint.reset();
    CheckZ(target);
}

void TargetMoveStep::Data::SetProgress(Target& target, float progress) {
    engine::Transform* e = to.get();
    engine::Transform* t = target.transform();
    if (!e || !t) return;
    Vector3 s;
    if (engine::Transform* f = from.get()) {
        s = f->position();
    } else {
        // The start is remembered on the first call. Reading the moved position each time would
        // shift it: from 0 to 10, progress 0.5 gives 5, and 0.6 would then give 8 instead of 6.
        if (!runingFromPoint) runingFromPoint = t->position();
        s = *runingFromPoint;
    }
    const Vector3 end = e->position();
    // Unclamped, so progress outside 0 to 1 carries the target past either point. Both transforms
    // are read on each call, so moving ones are followed.
    Vector3 p = Vector3::LerpUnclamped(s, end, progress);
    if (isCurve && curve) {
        const float c = curve->Evaluate(progress);
        // The curve replaces the height only; x and z stay on the straight line. From y 0 to 10 a
        // curve value of 1.2 gives 12.
        p.y = s.y + (end.y - s.y) * c;
    }
    t->position(p);
    CheckZ(target);
}

// Has to run after the world position is written, since that write also changes the local z fixed
// here.
void TargetMoveStep::Data::CheckZ(Target& target) const {
    if (!isFixedZ) return;
    if (engine::Transform* t = target.transform()) {
        Vector3 l = t->localPosition();
        l.z = fixedZ;
        t->localPosition(l);
    }
}

}  // namespace zel::Animator

// The names are what the runtime knows these types and members by. The path caches are not
// registered as fields, so they are rebuilt from the waypoints.
DURU_REGISTER_TYPES(RegisterAnimatorPaths) {
    using namespace zel::Animator;
    rt::Class<Path>(m, "zel.Animator.Path")
        .Serializable()
        .Field("points", &Path::points)
        .Field("pathType", &Path::pathType)
        .Field("isClosed", &Path::isClosed)
        .Field("subdivisionsXSegment", &Path::subdivisionsXSegment)
        .Method("GetPoint", &Path::GetPoint)
        .Method("ConvertToConstantPathPerc", &Path::ConvertToConstantPathPerc)
        .Method("SetDirty", &Path::SetDirty)
        .Method("Check", &Path::Check)
        .Method("Clone", &Path::Clone)
        .Property("Length", &Path::Length);
    engine::ComponentClass<TweenPath>(m, "zel.Animator.TweenPath")
        .Base<engine::Behaviour>()
        .Field("path", &TweenPath::path)
        .Method("GetPoint", &TweenPath::GetPoint)
        .Method("SaveToWorldPosition", &TweenPath::SaveToWorldPosition)
        .Property("pointCount", &TweenPath::pointCount)
        .Property("isClosedPath", &TweenPath::isClosedPath)
        .Property("pathType", &TweenPath::pathType);
    engine::ComponentClass<PathMoveStep>(m, "zel.Animator.PathMoveStep")
        .Base<StepBase>()
        .Field("path", &PathMoveStep::path)
        .Field("isLengthPerc", &PathMoveStep::isLengthPerc);
    engine::ComponentClass<RTPathMoveStep>(m, "zel.Animator.RTPathMoveStep").Base<PathMoveStep>();
    // runingFromPoint is left out, as it belongs to a running animation and not to the settings.
    rt::Class<TargetMoveStep::Data>(m, "zel.Animator.TargetMoveStep+Data")
        .NestedIn<TargetMoveStep>()
        .Serializable()
        .Field("from", &TargetMoveStep::Data::from)
        .Field("to", &TargetMoveStep::Data::to)
        .Field("isFixedZ", &TargetMoveStep::Data::isFixedZ)
        .Field("fixedZ", &TargetMoveStep::Data::fixedZ)
        .Field("isCurve", &TargetMoveStep::Data::isCurve)
        .Field("curve", &TargetMoveStep::Data::curve);
    engine::ComponentClass<TargetMoveStep>(m, "zel.Animator.TargetMoveStep")
        .Base<StepBase>()
        .Field("datas", &TargetMoveStep::datas)
        .Field("isSetStart", &TargetMoveStep::isSetStart);
}
