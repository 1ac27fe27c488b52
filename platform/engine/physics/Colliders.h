#pragma once
// Box colliders for the ray queries of Physics.h. A collider takes part in
// queries while it is enabled on an active object; it is placed by its
// object's transform at the moment of the query (nothing is cached, so a
// moved object is found where it now stands).
//   BoxCollider    a box of `size` around `center`, in the object's local space.
//   BoxCollider2D  a rectangle of `size` around `offset` in the object's local
//                  x, y; it lies in the plane z = the object's world z.
#include <cstdint>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"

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

class BoxCollider2D : public Behaviour {
public:
    BoxCollider2D() = default;
    ~BoxCollider2D() override;
    Vector2 offset() const noexcept { return offset_; }
    void offset(Vector2 v) noexcept { offset_ = v; }
    Vector2 size() const noexcept { return size_; }
    void size(Vector2 v) noexcept { size_ = v; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct PhysicsRegistration;
    friend class Physics2D;
    Vector2 offset_;
    Vector2 size_ = Vector2::one();
    uint32_t slot_ = UINT32_MAX;
};

}  // namespace engine
