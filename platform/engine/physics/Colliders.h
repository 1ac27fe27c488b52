#pragma once
// Colliders for the ray queries of Physics.h. A collider takes part in
// queries while it is enabled on an active object; it is placed by its
// object's transform at the moment of the query (nothing is cached, so a
// moved object is found where it now stands).
//   BoxCollider        a box of `size` around `center`, in the object's local space.
//   Collider2D         the base of the 2D colliders: `offset` in the object's
//                      local x, y; the shape lies in the plane z = the object's
//                      world z. The 2D queries report hits by this base.
//   BoxCollider2D      a rectangle of `size` around `offset`.
//   PolygonCollider2D  one closed outline (a path of 3 or more points, in the
//                      object's local x, y, moved by `offset`), convex or not;
//                      a point is inside by the even-odd rule. The queries use
//                      the path taken when the collider last joined them (on
//                      enable): after SetPath, disable and enable it again.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"

namespace engine {

class BoxCollider : public Behaviour {
public:
    BoxCollider() = default;
    ~BoxCollider() override;
    Vector3 center() const noexcept { return center_; }
    void center(Vector3 v) noexcept { center_ = v; }
    Vector3 size() const noexcept { return size_; }
    void size(Vector3 v) noexcept { size_ = v; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct PhysicsRegistration;
    friend class Physics;
    Vector3 center_;
    Vector3 size_ = Vector3::one();
    uint32_t slot_ = UINT32_MAX;  // place in the list of colliders taking part
};

class Collider2D : public Behaviour {
public:
    ~Collider2D() override;
    Vector2 offset() const noexcept { return offset_; }
    void offset(Vector2 v) noexcept { offset_ = v; }

protected:
    explicit Collider2D(bool polygon = false) noexcept : polygon_(polygon) {}
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct PhysicsRegistration;
    friend class Physics2D;
    Vector2 offset_;
    uint32_t slot_ = UINT32_MAX;  // place in the list of 2D colliders taking part
    bool polygon_ = false;        // a PolygonCollider2D (tested without a virtual call)
};

class BoxCollider2D : public Collider2D {
public:
    BoxCollider2D() = default;
    Vector2 size() const noexcept { return size_; }
    void size(Vector2 v) noexcept { size_ = v; }

private:
    friend struct PhysicsRegistration;
    friend class Physics2D;
    Vector2 size_ = Vector2::one();
};

class PolygonCollider2D : public Collider2D, public IStoredFieldCallbacks {
public:
    PolygonCollider2D();
    // 1 once a path is set, else 0.
    int pathCount() const noexcept { return points_.empty() ? 0 : 1; }
    // The stored path (empty before one is set, or for an index other than 0).
    std::span<const Vector2> GetPath(int index = 0) const noexcept;
    std::span<const Vector2> points() const noexcept { return points_; }
    // Replaces the path. Refused with a logged error, the old path kept, for
    // an index other than 0, fewer than 3 points or a point that is not
    // finite. Queries see it after the next enable.
    bool SetPath(int index, std::span<const Vector2> path);
    bool points(std::span<const Vector2> path) { return SetPath(0, path); }

    void OnBeforeStore() override;
    void OnAfterRestore() override;

protected:
    void OnEnable() override;

private:
    friend struct PhysicsRegistration;
    friend class Physics2D;
    std::vector<Vector2> points_;        // the path
    rt::ArrayOf<Vector2> storedPoints_;  // points_ while stored ("m_Points")
    // The shape the queries use, taken on enable; empty when the stored path
    // was not a valid one.
    std::vector<Vector2> shape_;
    Vector2 min_, max_;  // the shape's bounding box, local
};

}  // namespace engine
