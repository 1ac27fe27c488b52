#pragma once
// BuildMaskRenderer: draws a building's one-bit opacity mask over the
// building (an editing and debugging aid): a quad of the mask's texture with
// the unlit transparent shader at render queue 3000. The texture and the
// quad are its own and go with it.
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "tilerender/TextureAlphaAsset.h"

namespace BF {

class SceneBuilding;

class BuildMaskRenderer : public engine::Behaviour {
public:
    // Shows the building's mask at its mask offset; none without a mask.
    static BuildMaskRenderer* ShowBuildMask(SceneBuilding* sb);
    static BuildMaskRenderer* ShowBuildMask(engine::Transform* root, float alphaOffsetX, float alphaOffsetY,
                                            TextureAlphaAsset* alphaAsset);

    void Set(const TextureAlphaMask& mask);
    // Two triangles over the rectangle, uv 0 to 1, normals towards +z.
    static engine::Mesh* CreateMesh(float xMin, float yMin, float xMax, float yMax);

    engine::Texture2D* texture() const { return t2d.get(); }
    engine::Mesh* quad() const { return mesh.get(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void DestroyMade();
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::Texture2D> t2d;
    engine::Handle<engine::Mesh> mesh;
    engine::Handle<engine::Material> material_;
};

}  // namespace BF
