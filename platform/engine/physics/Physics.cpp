/*
 * Ray casts here walk flat lists of colliders: OnEnable puts a collider into its list, OnDisable
 * and the destructor take it out, and a query tests the layer first and the shape second. The two
 * Raycast functions carry the ray into the shape's own space without normalising it again, so the
 * parameter t stays a world distance. Accepted hits go through Keep, which holds the caller's
 * buffer in order. A polygon has two outlines, points_ as set or restored and shape_ as queried,
 * and only OnEnable copies the first into the second.
 */
#include "engine/physics/Physics.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/log/Report.h"
#include "engine/math/Matrix4x4.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"

namespace engine {

namespace {

// The colliders taking part in queries: enabled on active objects. Never
// freed, so colliders that outlive static destruction can still leave.
std::vector<BoxCollider*>& Boxes3D() {
    static auto* list = new std::vector<BoxCollider*>();
    return *list;
}
std::vector<Collider2D*>& Shapes2D() {
    static auto* list = new std::vector<Collider2D*>();
    return *list;
}

// The slot member holds the collider's index in the list, with UINT32_MAX for a collider in none,
// so joining twice still leaves one entry.
template <class C>
void Join(std::vector<C*>& list, C* c, uint32_t C::*slot) {
    if (c->*slot != UINT32_MAX) return;
    c->*slot = uint32_t(list.size());
    list.push_back(c);
}

// Swaps the last collider into the leaving one's place.
template <class C>
void Leave(std::vector<C*>& list, C* c, uint32_t C::*slot) {
    uint32_t at = c->*slot;
    // A collider that never joined or has already left stops here, so OnDisable and the destructor
    // can both call this.
    if (at == UINT32_MAX || at >= list.size()) return;
    C* last = list.back();
    list[at] = last;
    last->*slot = at;
    list.pop_back();
    // Must come after the write to last->*slot: when the leaving collider is itself the last one,
    // both lines write the same slot and it has to end as UINT32_MAX.
    c->*slot = UINT32_MAX;
}

// The default mask of -1 has all 32 bits set. A layer outside 0..31 is in no mask, and the range
// check keeps the shift below the width of the integer.
bool InMask(const Component& c, int32_t mask) {
    int32_t layer = c.sceneObject()->layer();
    return layer >= 0 && layer < 32 && ((uint32_t(mask) >> layer) & 1u) != 0;
}

// Puts a hit into the buffer kept sorted by distance; with every slot taken
// a farther hit is dropped and a nearer one pushes out the farthest. Equal
// distances keep the order they were found in.
template <class H, class Fill>
void Keep(std::span<H> buf, int& count, float distance, Fill&& fill) {
    const int cap = int(buf.size());
    if (cap == 0) return;
    // With three slots holding 2, 5 and 9, a hit at 9 is dropped here. A hit at 4 starts at the
    // last slot, moves 5 over the 9 and lands between 2 and 5.
    if (count == cap && !(distance < buf[cap - 1].distance)) return;
    int at = count < cap ? count : cap - 1;
    while (at > 0 && distance < buf[at - 1].distance) {
        buf[at] = buf[at - 1];
        --at;
    }
    if (count < cap) ++count;
    // Cleared before the fill, because the slot may still hold an older hit and some fills leave
    // the normal or the fraction unset.
    buf[at] = H{};
    buf[at].distance = distance;
    fill(buf[at]);
}

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A unit direction, or false for a zero or non-finite one.
bool UnitDirection(Vector3 d, Vector3& out) {
    if (!Finite(d)) return false;
    float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(m > 1e-12f)) return false;
    out = {d.x / m, d.y / m, d.z / m};
    return true;
}

// Infinity is a valid length, which is why the fraction of a hit is worked out only for a finite
// one.
bool ValidLength(float length) { return !std::isnan(length) && length >= 0; }

// The rectangle of a 2D box in world x, y: centre and the two full edges.
struct Rect2D {
    Vector2 c, a, b;
    float det;
};

// Reads the columns of the object's matrix: the offset goes through as a point, and the first two
// columns scaled by the size become the edges. A size of (2, 2) on an unturned object at (5, 0)
// gives c (5, 0), a (2, 0), b (0, 2) and det 4. A box flattened to no area returns false, so ToBox
// and DirToBox never divide by a zero det. The plane z is the object's own position.
bool Place(const BoxCollider2D& box, float& z, Rect2D& r) {
    const Matrix4x4& L = box.transform()->localToWorldMatrix();
    Vector2 off = box.offset(), size = box.size();
    float sx = std::fabs(size.x), sy = std::fabs(size.y);
    z = L.m23;
    r.c = {L.m00 * off.x + L.m01 * off.y + L.m03, L.m10 * off.x + L.m11 * off.y + L.m13};
    r.a = {L.m00 * sx, L.m10 * sx};
    r.b = {L.m01 * sy, L.m11 * sy};
    r.det = r.a.x * r.b.y - r.a.y * r.b.x;
    return std::fabs(r.det) > 1e-20f && std::isfinite(r.det);
}

// The point in the rectangle's own coordinates, each in [-0.5, 0.5] inside.
Vector2 ToBox(const Rect2D& r, Vector2 p) {
    // Solves p - c = u a + v b by Cramer's rule. For the 2 by 2 box at (5, 0), the point (4, 0)
    // gives q (-1, 0) and u = -1 * 2 / 4 = -0.5, which is on the edge and still counts as inside.
    Vector2 q{p.x - r.c.x, p.y - r.c.y};
    return {(q.x * r.b.y - q.y * r.b.x) / r.det, (r.a.x * q.y - r.a.y * q.x) / r.det};
}
// A direction has no position, so the centre is not subtracted. The result is usually not a unit
// vector, and that is what keeps t in world units.
Vector2 DirToBox(const Rect2D& r, Vector2 d) {
    return {(d.x * r.b.y - d.y * r.b.x) / r.det, (r.a.x * d.y - r.a.y * d.x) / r.det};
}
bool Inside(Vector2 q) { return std::fabs(q.x) <= 0.5f && std::fabs(q.y) <= 0.5f; }

// A polygon's object placement in world x, y: world = A (local + offset) + T.
// `inv` maps back: local = inv (world - T) - offset.
struct Frame2D {
    float a00, a01, a10, a11, tx, ty;
    float i00, i01, i10, i11;
    Vector2 offset;
};

bool PlacePolygon(const PolygonCollider2D& poly, float& z, Frame2D& f) {
    const Matrix4x4& L = poly.transform()->localToWorldMatrix();
    f.a00 = L.m00, f.a01 = L.m01, f.a10 = L.m10, f.a11 = L.m11, f.tx = L.m03, f.ty = L.m13;
    z = L.m23;
    const float det = f.a00 * f.a11 - f.a01 * f.a10;
    // Written as a negated comparison so that a NaN determinant is refused along with a near-zero
    // one, before the inverse is divided by it.
    if (!(std::fabs(det) > 1e-20f) || !std::isfinite(det)) return false;
    f.i00 = f.a11 / det, f.i01 = -f.a01 / det, f.i10 = -f.a10 / det, f.i11 = f.a00 / det;
    f.offset = poly.offset();
    return true;
}
Vector2 ToLocal(const Frame2D& f, Vector2 p) {
    const float x = p.x - f.tx, y = p.y - f.ty;
    return {f.i00 * x + f.i01 * y - f.offset.x, f.i10 * x + f.i11 * y - f.offset.y};
}
Vector2 DirToLocal(const Frame2D& f, Vector2 d) {
    return {f.i00 * d.x + f.i01 * d.y, f.i10 * d.x + f.i11 * d.y};
}
// A local edge normal in world space (by the inverse transpose).
Vector2 NormalToWorld(const Frame2D& f, Vector2 n) {
    // Uses the inverse's columns where a direction would use its rows, which keeps the normal at
    // right angles under uneven scale. With x doubled, the local edge (1, 1) becomes (2, 1) and
    // its normal (1, -1) becomes (0.5, -1); their dot product is 1 - 1 = 0.
    return {f.i00 * n.x + f.i10 * n.y, f.i01 * n.x + f.i11 * n.y};
}

// Even-odd crossing count along +x; an edge counts when p's y lies in
// [lower end, upper end), so shared corners count once.
bool InPolygon(std::span<const Vector2> pts, Vector2 p) {
    bool in = false;
    const size_t n = pts.size();
    // Starting j at the last point brings in the closing edge.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vector2 a = pts[i], b = pts[j];
        // The first test also guarantees that b.y and a.y differ, so the division is defined. In
        // the L of the tests, the point (0.5, 1.5) has one crossing to its right, at x 1, and is
        // inside; (1.5, 1.5) has none and is outside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}
bool InBox(Vector2 mn, Vector2 mx, Vector2 p) {
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y;
}

// Where a planar ray (local o + t d) first meets the polygon's outline, up to
// `limit`; false when it does not. `edge` gets the crossed edge's direction.
bool FirstCrossing(std::span<const Vector2> pts, Vector2 mn, Vector2 mx, Vector2 o, Vector2 d, float limit,
                   float& t, Vector2& edge) {
    // The bounding box first: most shapes are not on the ray's way.
    float t0 = 0, t1 = limit;
    // Narrows [t0, t1] to the part of the ray within the box on both axes; an empty range means
    // that no edge can be reached within the limit.
    for (int i = 0; i < 2; ++i) {
        const float oi = i == 0 ? o.x : o.y, di = i == 0 ? d.x : d.y;
        const float lo = i == 0 ? mn.x : mn.y, hi = i == 0 ? mx.x : mx.y;
        // The ray runs along this pair of sides, so its position alone decides and there is
        // nothing to divide by.
        if (std::fabs(di) < 1e-20f) {
            if (oi < lo || oi > hi) return false;
            continue;
        }
        float a = (lo - oi) / di, b = (hi - oi) / di;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a), t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    bool found = false;
    float best = std::numeric_limits<float>::infinity();
    const size_t n = pts.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vector2 a = pts[j], e{pts[i].x - a.x, pts[i].y - a.y};
        const float den = d.x * e.y - d.y * e.x;  // cross(d, e)
        if (std::fabs(den) < 1e-20f) continue;    // parallel: the neighbouring edges decide
        const Vector2 w{a.x - o.x, a.y - o.y};
        // Solves o + s d = a + u e. From (-2, 1.5) along (1, 0), the edge from (0, 2) to (0, 0)
        // has den -2 and w (2, 0.5), so s = -4 / -2 = 2 and u = -0.5 / -2 = 0.25: the ray meets it
        // at (0, 1.5).
        const float s = (w.x * e.y - w.y * e.x) / den;  // along the ray
        const float u = (w.x * d.y - w.y * d.x) / den;  // along the edge
        // Both ends of an edge count, so a ray through a corner does not slip between two edges.
        // On equal s the edge found first stays.
        if (s >= 0 && s <= limit && u >= 0 && u <= 1 && s < best) best = s, edge = e, found = true;
    }
    if (found) t = best;
    return found;
}

// Seconds added up since the last reset, with separate clocks for 3D and 2D.
double g_time3D = 0, g_time2D = 0;

// A step of zero is accepted. A refused step leaves the caller's clock as it was.
bool ValidStep(const char* who, float step) {
    if (std::isfinite(step) && step >= 0) return true;
    ReportError("{0}: a step of {1} seconds is refused", who, double(step));
    return false;
}

}  // namespace

// [SECTION] colliders

BoxCollider::~BoxCollider() { Leave(Boxes3D(), this, &BoxCollider::slot_); }
void BoxCollider::OnEnable() { Join(Boxes3D(), this, &BoxCollider::slot_); }
void BoxCollider::OnDisable() { Leave(Boxes3D(), this, &BoxCollider::slot_); }

// A collider destroyed while still listed has to leave here, or the next query would follow a
// dangling pointer.
Collider2D::~Collider2D() {
    Leave(Shapes2D(), this, &Collider2D::slot_);
}
void Collider2D::OnEnable() {
    Join(Shapes2D(), this, &Collider2D::slot_);
}
void Collider2D::OnDisable() {
    Leave(Shapes2D(), this, &Collider2D::slot_);
}

PolygonCollider2D::PolygonCollider2D() : Collider2D(true) {}

// The view is of points_, so it shows a new path before the queries use it, and it must not be
// kept across a later SetPath or restore.
std::span<const Vector2> PolygonCollider2D::GetPath(int index) const noexcept {
    if (index != 0) return {};
    return points_;
}

namespace {
// Why a path cannot be a polygon's outline, or null when it can.
const char* PathFault(std::span<const Vector2> path) {
    if (path.size() < 3) return "fewer than 3 points";
    for (const Vector2& p : path)
        if (!Finite(p)) return "a point that is not finite";
    return nullptr;
}
}  // namespace

// Changes only points_. The queries go on using shape_ and its bounds until the collider is next
// enabled.
bool PolygonCollider2D::SetPath(int index, std::span<const Vector2> path) {
    if (index != 0) {
        ReportError("PolygonCollider2D.SetPath: path {0} is refused, a collider has one path (index 0)",
                    index);
        return false;
    }
    if (const char* fault = PathFault(path)) {
        ReportError(
            "PolygonCollider2D.SetPath: a path of {0} point(s) with {1} is refused, the old path kept",
            int(path.size()), fault);
        return false;
    }
    points_.assign(path.begin(), path.end());
    return true;
}

// The stored field is a runtime array, so the points are copied into it just before storing.
void PolygonCollider2D::OnBeforeStore() {
    storedPoints_ = rt::ArrayOf<Vector2>::New(points_.size());
    for (size_t i = 0; i < points_.size(); ++i) storedPoints_.Set(i, points_[i]);
}

// Taken as stored; OnEnable checks it.
void PolygonCollider2D::OnAfterRestore() {
    points_.clear();
    const size_t n = storedPoints_.Count();
    // Only the reservation is capped, at 1,048,576 points; a longer array is still copied whole,
    // with the vector growing as needed.
    points_.reserve(std::min<size_t>(n, 1u << 20));
    for (size_t i = 0; i < n; ++i) points_.push_back(storedPoints_[i]);
    // Lets go of the array once copied, since points_ is the working copy from here on.
    storedPoints_ = {};
}

void PolygonCollider2D::OnEnable() {
    // The stored path becomes the shape; a damaged stored one (from a
    // template) leaves a shape that nothing hits.
    shape_.clear();
    if (const char* fault = PathFault(points_)) {
        // An empty path is the normal state of a collider that was never given one, so only a
        // damaged path is reported.
        if (!points_.empty())
            ReportError(
                "PolygonCollider2D: the stored path of {0} point(s) has {1}, the collider hits nothing",
                int(points_.size()), fault);
    } else {
        shape_ = points_;
        // Reading the first point is fine here because PathFault has already required at least
        // three.
        min_ = max_ = shape_[0];
        for (const Vector2& p : shape_) {
            min_ = {std::min(min_.x, p.x), std::min(min_.y, p.y)};
            max_ = {std::max(max_.x, p.x), std::max(max_.y, p.y)};
        }
    }
    // Joins the query list even when shape_ is empty; both 2D queries skip a polygon without a
    // shape.
    Collider2D::OnEnable();
}

// [SECTION] 3D

int Physics::Raycast(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int32_t layerMask) {
    int count = 0;
    Vector3 dir;
    if (!Finite(ray.origin) || !UnitDirection(ray.direction, dir) || !ValidLength(maxDistance)) return 0;
    for (BoxCollider* box : Boxes3D()) {
        if (!InMask(*box, layerMask)) continue;
        // The ray moves into the box's space, where the box is aligned to the axes, so turned and
        // stretched boxes need no case of their own.
        const Matrix4x4& W = box->transform()->worldToLocalMatrix();
        const Vector3 p = ray.origin, c = box->center_;
        Vector3 o{W.m00 * p.x + W.m01 * p.y + W.m02 * p.z + W.m03 - c.x,
                  W.m10 * p.x + W.m11 * p.y + W.m12 * p.z + W.m13 - c.y,
                  W.m20 * p.x + W.m21 * p.y + W.m22 * p.z + W.m23 - c.z};
        // Left unnormalised on purpose. For a unit box stretched by 4 in z and a ray from z 10
        // down, o.z is 2.5 and d.z is -0.25; the faces lie at t = 8 and 12, and 8 is the true
        // world distance to the surface at z 2.
        Vector3 d{W.m00 * dir.x + W.m01 * dir.y + W.m02 * dir.z, W.m10 * dir.x + W.m11 * dir.y + W.m12 * dir.z,
                  W.m20 * dir.x + W.m21 * dir.y + W.m22 * dir.z};
        float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
        int axis = -1;
        float side = 0;
        bool miss = false;
        for (int i = 0; i < 3 && !miss; ++i) {
            float h = std::fabs(box->size_[i]) * 0.5f;
            if (std::fabs(d[i]) < 1e-12f) {
                miss = std::fabs(o[i]) > h;
                continue;
            }
            float t1 = (-h - o[i]) / d[i], t2 = (h - o[i]) / d[i];
            float s = -1;  // entering through the low face, whose normal points down the axis
            if (t1 > t2) std::swap(t1, t2), s = 1;
            // The latest entry over the three axes is where the ray really gets into the box, so
            // its axis and side name the face that was hit.
            if (t1 > tmin) tmin = t1, axis = i, side = s;
            if (t2 < tmax) tmax = t2;
            miss = tmin > tmax;
        }
        // A start inside (tmin < 0) or a box behind the start is no hit.
        if (miss || axis < 0 || !(tmin >= 0) || tmin > maxDistance) continue;
        Keep(results, count, tmin, [&](RaycastHit& h) {
            h.collider = Handle<BoxCollider>(box);
            h.point = ray.origin + dir * tmin;
            // Row `axis` of the world-to-local matrix is that face's normal carried to world space
            // by the inverse transpose. Scale changes its length, hence the normalising below.
            Vector3 n{W.Get(axis, 0) * side, W.Get(axis, 1) * side, W.Get(axis, 2) * side};
            h.normal = n.normalized();
        });
    }
    return count;
}

void Physics::Simulate(float step) {
    if (ValidStep("Physics.Simulate", step)) g_time3D += step;
}
double Physics::simulatedTime() noexcept { return g_time3D; }
void Physics::ResetSimulatedTime() noexcept { g_time3D = 0; }

// [SECTION] 2D

int Physics2D::GetRayIntersection(const Ray& ray, std::span<RaycastHit2D> results, float maxDistance,
                                  int32_t layerMask) {
    int count = 0;
    Vector3 dir;
    if (!Finite(ray.origin) || !UnitDirection(ray.direction, dir) || !ValidLength(maxDistance)) return 0;
    if (std::fabs(dir.z) < 1e-12f) return 0;  // parallel to every shape's plane
    for (Collider2D* shape : Shapes2D()) {
        if (!InMask(*shape, layerMask)) continue;
        float z, t;
        Vector3 p;
        // This flag alone picks the cast: a shape without it is treated as a BoxCollider2D.
        if (shape->polygon_) {
            auto& poly = static_cast<PolygonCollider2D&>(*shape);
            Frame2D f;
            if (poly.shape_.empty() || !PlacePolygon(poly, z, f)) continue;
            // The shape's plane is taken as world z = const, whatever the object's tilt. From z 10
            // along -z, a shape at z -2 gives t = -12 / -1 = 12.
            t = (z - ray.origin.z) / dir.z;
            if (!(t >= 0) || t > maxDistance) continue;
            p = ray.origin + dir * t;
            Vector2 q = ToLocal(f, {p.x, p.y});
            if (!InBox(poly.min_, poly.max_, q) || !InPolygon(poly.shape_, q)) continue;
        } else {
            Rect2D r;
            if (!Place(static_cast<BoxCollider2D&>(*shape), z, r)) continue;
            t = (z - ray.origin.z) / dir.z;
            if (!(t >= 0) || t > maxDistance) continue;
            p = ray.origin + dir * t;
            if (!Inside(ToBox(r, {p.x, p.y}))) continue;
        }
        Keep(results, count, t, [&](RaycastHit2D& h) {
            h.collider = Handle<Collider2D>(shape);
            h.point = {p.x, p.y};
            // A 2D hit has no z, so this is only the planar part of the reversed ray.
            h.normal = Vector2(-dir.x, -dir.y).normalized();
            h.fraction = std::isfinite(maxDistance) && maxDistance > 0 ? t / maxDistance : 0;
        });
    }
    return count;
}

int Physics2D::Raycast(Vector2 origin, Vector2 direction, std::span<RaycastHit2D> results, float distance,
                       int32_t layerMask) {
    int count = 0;
    if (!Finite(origin) || !Finite(direction) || !ValidLength(distance)) return 0;
    float m = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero direction is not refused here as in the 3D cast; it turns the query into a test of
    // which shapes hold the origin.
    bool still = !(m > 1e-12f);
    Vector2 d = still ? Vector2{} : Vector2{direction.x / m, direction.y / m};
    for (Collider2D* shape : Shapes2D()) {
        if (!InMask(*shape, layerMask)) continue;
        if (shape->polygon_) {
            PlanarPolygon(static_cast<PolygonCollider2D&>(*shape), origin, d, still, distance, results,
                          count);
            continue;
        }
        auto* box = static_cast<BoxCollider2D*>(shape);
        float z;
        Rect2D r;
        if (!Place(*box, z, r)) continue;
        Vector2 q = ToBox(r, origin);
        if (still) {
            if (!Inside(q)) continue;
            // The normal and fraction are left as Keep cleared them, since nothing is crossed.
            Keep(results, count, 0.0f, [&](RaycastHit2D& h) {
                h.collider = Handle<Collider2D>(box);
                h.point = origin;
            });
            continue;
        }
        Vector2 dq = DirToBox(r, d);
        float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
        int axis = -1;
        bool miss = false;
        // In the box's own coordinates the sides are at -0.5 and 0.5 whatever the size. For a 2 by
        // 2 box at (5, 0) and a cast from (0, 0) along x, q.x is -2.5 and dq.x is 0.5, so it
        // enters at t = 4 and leaves at 6.
        for (int i = 0; i < 2 && !miss; ++i) {
            float qi = i == 0 ? q.x : q.y, di = i == 0 ? dq.x : dq.y;
            if (std::fabs(di) < 1e-12f) {
                miss = std::fabs(qi) > 0.5f;
                continue;
            }
            float t1 = (-0.5f - qi) / di, t2 = (0.5f - qi) / di;
            if (t1 > t2) std::swap(t1, t2);
            if (t1 > tmin) tmin = t1, axis = i;
            if (t2 < tmax) tmax = t2;
            miss = tmin > tmax;
        }
        // Only a box wholly behind the start is dropped by tmax. One with tmin at or below 0 holds
        // the start and is reported at distance 0, unlike in the 3D cast.
        if (miss || tmax < 0 || tmin > distance) continue;
        bool startsInside = tmin <= 0;
        float t = startsInside ? 0.0f : tmin;
        Keep(results, count, t, [&](RaycastHit2D& h) {
            h.collider = Handle<Collider2D>(box);
            h.point = origin + d * t;
            if (startsInside || axis < 0) {
                h.normal = {-d.x, -d.y};
            } else {
                Vector2 edge = axis == 0 ? r.b : r.a;  // the entered side runs along the other edge
                Vector2 n = Vector2(edge.y, -edge.x).normalized();
                // Which way the perpendicular points depends on the edge's direction, and
                // mirroring flips that, so it is turned to face the start.
                if (n.x * d.x + n.y * d.y > 0) n = {-n.x, -n.y};
                h.normal = n;
            }
            h.fraction = std::isfinite(distance) && distance > 0 ? t / distance : 0;
        });
    }
    return count;
}

void Physics2D::PlanarPolygon(PolygonCollider2D& poly, Vector2 origin, Vector2 d, bool still, float distance,
                              std::span<RaycastHit2D> results, int& count) {
    float z;
    Frame2D f;
    if (poly.shape_.empty() || !PlacePolygon(poly, z, f)) return;
    const Vector2 o = ToLocal(f, origin);
    const bool startsInside = InBox(poly.min_, poly.max_, o) && InPolygon(poly.shape_, o);
    // A polygon holding the origin answers at distance 0 before any edge is tried; otherwise
    // FirstCrossing would report the edge where the cast leaves. A still cast from outside has no
    // direction to follow and ends here.
    if (still || startsInside) {
        if (!startsInside) return;
        Keep(results, count, 0.0f, [&](RaycastHit2D& h) {
            h.collider = Handle<Collider2D>(&poly);
            h.point = origin;
            h.normal = {-d.x, -d.y};
        });
        return;
    }
    // The local direction keeps the world's distances: o + t dl maps to origin + t d.
    const Vector2 dl = DirToLocal(f, d);
    float t;
    Vector2 edge;
    if (!FirstCrossing(poly.shape_, poly.min_, poly.max_, o, dl, distance, t, edge)) return;
    Keep(results, count, t, [&](RaycastHit2D& h) {
        h.collider = Handle<Collider2D>(&poly);
        h.point = origin + d * t;
        // The perpendicular is taken in local space, where the edge is, and only then mapped to
        // world space.
        Vector2 n = NormalToWorld(f, {edge.y, -edge.x}).normalized();
        if (n.x * d.x + n.y * d.y > 0) n = {-n.x, -n.y};
        h.normal = n;
        h.fraction = std::isfinite(distance) && distance > 0 ? t / distance : 0;
    });
}

void Physics2D::Simulate(float step) {
    if (ValidStep("Physics2D.Simulate", step)) g_time2D += step;
}
double Physics2D::simulatedTime() noexcept { return g_time2D; }
void Physics2D::ResetSimulatedTime() noexcept { g_time2D = 0; }

}  // namespace engine
