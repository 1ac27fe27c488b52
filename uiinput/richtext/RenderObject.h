#pragma once
// A plain mesh holder under a rich-text label: a canvas renderer (found or
// added on first use) stretched over its parent, fitted again when the
// parent changes; disabling it clears what its renderer draws.
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/VertexHelper.h"

namespace engine {
class CanvasRenderer;
class Material;
class RectTransform;
class Texture;
}  // namespace engine

namespace ZEL {

class RenderObject : public engine::Behaviour {
public:
    engine::CanvasRenderer* canvasRenderer();
    engine::RectTransform* rectTransform() const;
    void FillMesh(const engine::VertexHelper& vh);
    void UpdateMaterial(engine::Material* material, engine::Texture* texture);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    const engine::MessageTable* messageTable() const override;
    void OnTransformParentChanged();

private:
    engine::Handle<engine::CanvasRenderer> renderer_;
};

}  // namespace ZEL
