/*
 * Keeps copies of the geometry and handles to the materials and textures that a canvas draws for
 * one object. Setters store the new state and call Changed(), which notes this renderer's item on
 * the change watch of the canvas that drew it last. Nothing is drawn here; the canvas reads the
 * stored state when it collects its geometry.
 */
#include "engine/ui/canvas/CanvasRenderer.h"

#include "engine/log/Report.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/CanvasUpdate.h"

namespace engine {

void CanvasRenderer::Changed() noexcept {
    // A renderer no canvas has walked yet (one added to an object already
    // under a canvas) asks that canvas to walk again, so it is drawn.
    if (watch_ == 0 && sceneObject()) CanvasUpdateRegistry::MarkDrawOrderDirty(transform());
    ChangeWatch::Note(watch_, item_);
}

void CanvasRenderer::SetMesh(const VertexHelper& vh) {
    vertices_ = vh.vertices();
    indices_ = vh.indices();
    Changed();
}

void CanvasRenderer::SetMesh(const Mesh* mesh) {
    // Raised up front so the early returns below, which leave the renderer with no geometry, are
    // noted too.
    Changed();
    vertices_.clear();
    indices_.clear();
    if (!mesh) return;
    if (!engine::IsAlive(mesh)) {
        ReportError("CanvasRenderer.SetMesh: the mesh is destroyed");
        return;
    }
    const auto& pos = mesh->vertices();
    const auto& col = mesh->colors32();
    const auto& uv0 = mesh->uv(0);
    const auto& uv1 = mesh->uv(1);
    // The list was just cleared, so every vertex starts from UIVertex defaults and keeps them
    // where the mesh's colour or uv arrays are shorter than its positions.
    vertices_.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        UIVertex& v = vertices_[i];
        v.position = pos[i];
        if (i < col.size()) v.color = col[i];
        if (i < uv0.size()) v.uv0 = uv0[i];
        if (i < uv1.size()) v.uv1 = uv1[i];
    }
    indices_ = mesh->triangles();
}

// Colour, alpha, culling and clipping keep their values.
void CanvasRenderer::Clear() {
    vertices_.clear();
    indices_.clear();
    materials_.clear();
    texture_ = {};
    alphaTexture_ = {};
    Changed();
}

void CanvasRenderer::materialCount(int32_t n) {
    if (n < 0 || n > 64) {
        ReportError("CanvasRenderer.materialCount: {0} is out of range 0..64", n);
        return;
    }
    materials_.resize(size_t(n));
    Changed();
}

void CanvasRenderer::SetMaterial(Material* material, int32_t index) {
    if (index < 0 || index >= 64) {
        ReportError("CanvasRenderer.SetMaterial: index {0} is out of range", index);
        return;
    }
    // Grows to fit, leaving skipped slots empty: index 3 on an empty list gives four slots, 0 to 2
    // without a material. Index 63 reaches the same limit of 64 as materialCount.
    if (size_t(index) >= materials_.size()) materials_.resize(size_t(index) + 1);
    materials_[size_t(index)] = Handle<Material>(material);
    Changed();
}

void CanvasRenderer::SetMaterial(Material* material, Texture* texture) {
    // Slots above 0 are left as they are.
    if (materials_.empty()) materials_.resize(1);
    materials_[0] = Handle<Material>(material);
    texture_ = Handle<Texture>(texture);
    Changed();
}

Material* CanvasRenderer::GetMaterial(int32_t index) const {
    if (index < 0 || size_t(index) >= materials_.size()) return nullptr;
    return materials_[size_t(index)].get();
}

void CanvasRenderer::SetTexture(Texture* texture) {
    texture_ = Handle<Texture>(texture);
    Changed();
}

void CanvasRenderer::SetAlphaTexture(Texture* texture) {
    if (alphaTexture_.get() == texture) return;
    alphaTexture_ = Handle<Texture>(texture);
    Changed();
}

}  // namespace engine
