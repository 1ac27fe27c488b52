#pragma once
// Small renderer companions:
//   RendererInfo                   mirrors its renderer's sorting order,
//                                  read when it wakes and after every frame
//   RendererBillboard              turns its object to the rotation of each
//                                  camera about to draw its renderer
//   RendererMaterialPropertyBlock  a texture and a colour with the names of
//                                  the shader properties they are meant for,
//                                  kept for scenes and hot code
// Registered "BF.RendererInfo", "BF.RendererBillboard" and
// "BF.RendererMaterialPropertyBlock".
#include <cstdint>
#include <string>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/render/Texture.h"

namespace BF {

class RendererInfo : public engine::Behaviour {
public:
    int32_t sortingOrder = 0;
    void Refresh();

protected:
    void Awake() override { Refresh(); }
    void LateUpdate() override { Refresh(); }
};

class RendererBillboard : public engine::Behaviour {
public:
    const engine::MessageTable* messageTable() const override;
    void OnWillRenderObject();
};

class RendererMaterialPropertyBlock : public engine::Behaviour {
public:
    engine::Handle<engine::Texture2D> texture;
    std::string __texture;
    engine::Color color{1, 1, 1, 1};
    std::string __color;
};

}  // namespace BF
