#pragma once
// A tinted texture rectangle with a box collider over it and a hit test
// that skips fully transparent texels through a one-bit alpha mask. Drawn
// with "Unlit/TransparentZ" coloured `color`; anchored at its lower left
// corner like the other plain members. Runs Init and Refresh when created.
//
// The box collider comes from its own object. Without one the renderer
// still draws and tests positions; the missing collider is logged once.
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/physics/Colliders.h"
#include "tilerender/TextureAlphaMask.h"
#include "scene/TextureMeshParts.h"

namespace BF {

class TCMeshRender : public engine::Behaviour, public TextureRectParts {
public:
    static inline const engine::Color DefaultColor{1, 1, 1, 1};

    // Without a mask (a size of 0) every texel counts as opaque.
    TextureAlphaMask alphaMask;
    engine::Color color = DefaultColor;
    engine::Handle<engine::BoxCollider> boxCollider;

    void Init();
    void Refresh();
    // Refresh's mesh step alone (the rectangle of the current size).
    void UpdateMesh();
    // Inside the rectangle at the transform's world position (edges
    // included) and not on a fully transparent texel of the mask.
    bool isVaildPosition(float x, float y) const;
    engine::Vector3 centerPosition() const;

protected:
    void Awake() override;

private:
    bool reportedNoCollider_ = false;
};

}  // namespace BF
