#pragma once
// A texture on one rectangle: width × 0.01 by height × 0.01 units times
// `scale`, anchored at its lower left corner or centred (`isCenter`). Opaque
// "Unlit/TextureEx" when `isFourceRGB` is set or the texture's format has no
// alpha, else "Unlit/TransparentEx". The material is its own (made at the
// first refresh) or one given from outside, which it never destroys. Runs
// Init and Refresh when created; owners call Refresh after a change.
#include <cstdint>

#include "core/geometry/xRect.h"
#include "engine/objects/Component.h"
#include "scene/TextureMeshParts.h"

namespace BF {

class TextureRenderer : public engine::Behaviour {
public:
    engine::Handle<engine::Texture> texture;
    int32_t width = 0;  // pixels; 0 or less: the texture's at the next refresh
    int32_t height = 0;
    int32_t renderQueue = -1;  // above 0: the material's queue; else the shader's
    bool isFourceRGB = false;
    float scale = 1;
    bool isCenter = false;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::Material> sharedMaterial;
    bool isOwnerMaterial = false;
    engine::Handle<engine::Mesh> mesh;
    bool show = true;

    // "Unlit/TextureEx" and "Unlit/TransparentEx" from the shader table.
    static engine::Shader* Unlit_Texture();
    static engine::Shader* Unlit_Transparent();

    engine::Material* SharedMaterial() const { return sharedMaterial.get(); }
    // The unscaled rectangle from the transform's world x, y (it ignores
    // `scale` and `isCenter`).
    xRect rect() const;
    void Init();
    void Refresh();
    // The rectangle at the current size, scale and anchoring. A size that
    // is negative, 0 or no number empties the mesh and hides the renderer
    // (logged).
    void UpdateMesh();

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace BF
