#pragma once
// The click outline of the parent grid's layer 0 as a 2D polygon collider
// (added on first refresh), scaled about its centre by the grid's
// colliderScale. The collider's object sits at the grid's data offset.
#include <array>

#include "engine/math/Vector.h"
#include "engine/physics/Colliders.h"
#include "grids/diamond/DiamondChildren.h"

namespace BF {

class DiamondCollider : public DiamondChildren {
public:
    // Shared scratch of every refresh (main thread only).
    static inline std::array<engine::Vector2, 4> Points{};
    engine::Handle<engine::PolygonCollider2D> polygonCollider2D;

    // The collider exists and is enabled.
    bool isOpen() const;
    // True refreshes; false disables the collider; nothing when unchanged.
    void isOpen(bool value);
    // Adds the collider when missing; with a parent grid rebuilds the outline
    // and enables it again (the queries take the new path); without one the
    // collider stays disabled.
    void Refresh();

private:
    bool UpdateMeshCollider();
};

}  // namespace BF
