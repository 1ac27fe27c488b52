#pragma once
// What a canvas draws for one graphic: the last mesh, materials, texture,
// colour and alpha given to it. Works alone: a canvas renderer on an object
// without a graphic is drawn by its canvas in hierarchy order with the mesh,
// material, texture, colour and alpha given to it (times the alpha of the
// canvas groups above), inside the masks and clipping above it.
// Every change of what is drawn raises the change watch of the canvas that
// drew it last, so that canvas collects its geometry again.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/ChangeWatch.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/VertexHelper.h"

namespace engine {

class Material;
class Mesh;
class Texture;

class CanvasRenderer : public Component {
public:
    // The mesh as vertices and triangle indices (copied).
    void SetMesh(const VertexHelper& vh);
    void SetMesh(const Mesh* mesh);
    void Clear();  // no mesh, no materials, no texture
    const std::vector<UIVertex>& vertices() const noexcept { return vertices_; }
    const std::vector<int32_t>& indices() const noexcept { return indices_; }

    int32_t materialCount() const noexcept { return int32_t(materials_.size()); }
    void materialCount(int32_t n);
    void SetMaterial(Material* material, int32_t index);
    void SetMaterial(Material* material, Texture* texture);  // material 0 and the texture
    Material* GetMaterial(int32_t index = 0) const;
    void SetTexture(Texture* texture);
    Texture* texture() const noexcept { return texture_.get(); }
    // The texture whose red channel the UI program takes as the alpha of
    // texture() (a split-alpha sprite); none by default.
    void SetAlphaTexture(Texture* texture);
    Texture* alphaTexture() const noexcept { return alphaTexture_.get(); }

    void SetColor(Color c) noexcept {
        if (c.r != color_.r || c.g != color_.g || c.b != color_.b || c.a != color_.a) color_ = c, Changed();
    }
    Color GetColor() const noexcept { return color_; }
    void SetAlpha(float a) noexcept {
        if (a != alpha_) alpha_ = a, Changed();
    }
    float GetAlpha() const noexcept { return alpha_; }
    // The alpha of the canvas groups above (set by the canvas update).
    float GetInheritedAlpha() const noexcept { return inheritedAlpha_; }

    bool cull() const noexcept { return cull_; }
    void cull(bool v) noexcept {
        if (v != cull_) cull_ = v, Changed();
    }
    bool hasMoved() const noexcept { return false; }
    // Draw position in the canvas's order; -1 when not drawn.
    int32_t absoluteDepth() const noexcept { return depth_; }

    // The clip rectangle from the rect clip masks above, in canvas space.
    void EnableRectClipping(Rect r) noexcept { clip_ = r, clipping_ = true; }
    void DisableRectClipping() noexcept { clipping_ = false; }
    bool hasRectClipping() const noexcept { return clipping_; }
    Rect clipRect() const noexcept { return clip_; }

    bool hasPopInstruction = false;

private:
    friend class Canvas;
    friend struct CanvasWalk;
    friend class Graphic;
    friend class CanvasUpdateRegistry;
    void Changed() noexcept;
    uint32_t watch_ = 0;          // the change watch of the canvas that drew it last
    uint32_t item_ = UINT32_MAX;  // its item in that canvas's batch (none: the whole batch is redone)
    std::vector<UIVertex> vertices_;
    std::vector<int32_t> indices_;
    std::vector<Handle<Material>> materials_;
    Handle<Texture> texture_;
    Handle<Texture> alphaTexture_;
    Color color_ = Color::white();
    float alpha_ = 1.0f;
    float inheritedAlpha_ = 1.0f;
    bool cull_ = false;
    bool clipping_ = false;
    Rect clip_;
    int32_t depth_ = -1;
};

}  // namespace engine
