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
std::vector<BoxCollider2D*>& Boxes2D() {
    static auto* list = new std::vector<BoxCollider2D*>();
    return *list;
}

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
    if (at == UINT32_MAX || at >= list.size()) return;
    C* last = list.back();
    list[at] = last;
    last->*slot = at;
    list.pop_back();
    c->*slot = UINT32_MAX;
}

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
    if (count == cap && !(distance < buf[cap - 1].distance)) return;
    int at = count < cap ? count : cap - 1;
    while (at > 0 && distance < buf[at - 1].distance) {
        buf[at] = buf[at - 1];
        --at;
    }
    if (count < cap) ++count;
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

bool ValidLength(float length) { return !std::isnan(length) && length >= 0; }

// The rectangle of a 2D box in world x, y: centre and the two full edges.
struct Rect2D {
    Vector2 c, a, b;
    float det;
};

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
    Vector2 q{p.x - r.c.x, p.y - r.c.y};
    return {(q.x * r.b.y - q.y * r.b.x) / r.det, (r.a.x * q.y - r.a.y * q.x) / r.det};
}
Vector2 DirToBox(const Rect2D& r, Vector2 d) {
    return {(d.x * r.b.y - d.y * r.b.x) / r.det, (r.a.x * d.y - r.a.y * d.x) / r.det};
}
bool Inside(Vector2 q) { return std::fabs(q.x) <= 0.5f && std::fabs(q.y) <= 0.5f; }

double g_time3D = 0, g_time2D = 0;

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

BoxCollider2D::~BoxCollider2D() { Leave(Boxes2D(), this, &BoxCollider2D::slot_); }
void BoxCollider2D::OnEnable() { Join(Boxes2D(), this, &BoxCollider2D::slot_); }
void BoxCollider2D::OnDisable() { Leave(Boxes2D(), this, &BoxCollider2D::slot_); }

// [SECTION] 3D

int Physics::Raycast(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int32_t layerMask) {
    int count = 0;
    Vector3 dir;
    if (!Finite(ray.origin) || !UnitDirection(ray.direction, dir) || !ValidLength(maxDistance)) return 0;
    for (BoxCollider* box : Boxes3D()) {
        if (!InMask(*box, layerMask)) continue;
        const Matrix4x4& W = box->transform()->worldToLocalMatrix();
        const Vector3 p = ray.origin, c = box->center_;
        Vector3 o{W.m00 * p.x + W.m01 * p.y + W.m02 * p.z + W.m03 - c.x,
                  W.m10 * p.x + W.m11 * p.y + W.m12 * p.z + W.m13 - c.y,
                  W.m20 * p.x + W.m21 * p.y + W.m22 * p.z + W.m23 - c.z};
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
            if (t1 > tmin) tmin = t1, axis = i, side = s;
            if (t2 < tmax) tmax = t2;
            miss = tmin > tmax;
        }
        // A start inside (tmin < 0) or a box behind the start is no hit.
        if (miss || axis < 0 || !(tmin >= 0) || tmin > maxDistance) continue;
        Keep(results, count, tmin, [&](RaycastHit& h) {
            h.collider = Handle<BoxCollider>(box);
            h.point = ray.origin + dir * tmin;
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
    if (std::fabs(dir.z) < 1e-12f) return 0;  // parallel to every box's plane
    for (BoxCollider2D* box : Boxes2D()) {
        if (!InMask(*box, layerMask)) continue;
        float z;
        Rect2D r;
        if (!Place(*box, z, r)) continue;
        float t = (z - ray.origin.z) / dir.z;
        if (!(t >= 0) || t > maxDistance) continue;
        Vector3 p = ray.origin + dir * t;
        if (!Inside(ToBox(r, {p.x, p.y}))) continue;
        Keep(results, count, t, [&](RaycastHit2D& h) {
            h.collider = Handle<BoxCollider2D>(box);
            h.point = {p.x, p.y};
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
    bool still = !(m > 1e-12f);
    Vector2 d = still ? Vector2{} : Vector2{direction.x / m, direction.y / m};
    for (BoxCollider2D* box : Boxes2D()) {
        if (!InMask(*box, layerMask)) continue;
        float z;
        Rect2D r;
        if (!Place(*box, z, r)) continue;
        Vector2 q = ToBox(r, origin);
        if (still) {
            if (!Inside(q)) continue;
            Keep(results, count, 0.0f, [&](RaycastHit2D& h) {
                h.collider = Handle<BoxCollider2D>(box);
                h.point = origin;
            });
            continue;
        }
        Vector2 dq = DirToBox(r, d);
        float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
        int axis = -1;
        bool miss = false;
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
        if (miss || tmax < 0 || tmin > distance) continue;
        bool startsInside = tmin <= 0;
        float t = startsInside ? 0.0f : tmin;
        Keep(results, count, t, [&](RaycastHit2D& h) {
            h.collider = Handle<BoxCollider2D>(box);
            h.point = origin + d * t;
            if (startsInside || axis < 0) {
                h.normal = {-d.x, -d.y};
            } else {
                Vector2 edge = axis == 0 ? r.b : r.a;  // the entered side runs along the other edge
                Vector2 n = Vector2(edge.y, -edge.x).normalized();
                if (n.x * d.x + n.y * d.y > 0) n = {-n.x, -n.y};
                h.normal = n;
            }
            h.fraction = std::isfinite(distance) && distance > 0 ? t / distance : 0;
        });
    }
    return count;
}

void Physics2D::Simulate(float step) {
    if (ValidStep("Physics2D.Simulate", step)) g_time2D += step;
}
double Physics2D::simulatedTime() noexcept { return g_time2D; }
void Physics2D::ResetSimulatedTime() noexcept { g_time2D = 0; }

}  // namespace engine
