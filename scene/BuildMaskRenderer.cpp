/*
 * Puts a textured quad over an object to show its opacity mask. ShowBuildMask creates a child
 * object with this component, has Set build the texture, material and mesh from the mask, then
 * places the child at the given offset. Those three are made anew by each Set and released by
 * DestroyMade, before a rebuild and at the end of the component.
 */
#include "scene/BuildMaskRenderer.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "grids/QuadRenderer.h"
#include "runtime/Registry.h"
#include "scene/SceneBuilding.h"
#include "scene/TextureMeshParts.h"

namespace BF {

BuildMaskRenderer* BuildMaskRenderer::ShowBuildMask(SceneBuilding* sb) {
    if (!sb) return nullptr;
    return ShowBuildMask(sb->transform(), sb->alphaOffsetX, sb->alphaOffsetY, sb->alphaAsset.get());
}

BuildMaskRenderer* BuildMaskRenderer::ShowBuildMask(engine::Transform* root, float alphaOffsetX,
                                                    float alphaOffsetY, TextureAlphaAsset* alphaAsset) {
    if (!root || !alphaAsset) {
        Log::Error("BuildMaskRenderer.ShowBuildMask: {0}",
                   root ? "no mask to show" : "no object to show it on");
        return nullptr;
    }
    engine::SceneObject* go = engine::SceneObject::Create(root->sceneObject()->name());
    auto* r = go->AddComponent<BuildMaskRenderer>();
    r->Set(alphaAsset->alphaMask);
    engine::Transform* t = go->transform();
    // The parent comes first, and the local values after it, so that they are relative to root.
    // The small z offset keeps the quad out of the plane at root's own z.
    t->SetParent(root, false);
    t->localPosition({alphaOffsetX, alphaOffsetY, -0.01f});
    t->localRotation(engine::Quaternion::identity());
    t->localScale({1, 1, 1});
    return r;
}

void BuildMaskRenderer::Awake() {
    texmesh::GetOrAddFilter(sceneObject());
    meshRenderer_ = texmesh::GetOrAddRenderer(sceneObject());
}

// Clearing the handles after destruction lets both Set and OnDestroy call this without destroying
// anything twice.
void BuildMaskRenderer::DestroyMade() {
    engine::Object::DestroyImmediate(mesh.get());
    engine::Object::DestroyImmediate(t2d.get());
    engine::Object::DestroyImmediate(material_.get());
    mesh.reset();
    t2d.reset();
    material_.reset();
}

void BuildMaskRenderer::Set(const TextureAlphaMask& mask) {
    DestroyMade();
    t2d = mask.Create();
    // Set does not rely on Awake having found the renderer.
    if (!meshRenderer_) meshRenderer_ = texmesh::GetOrAddRenderer(sceneObject());
    engine::Material* m = engine::Material::Create(QuadRenderer::Unlit_Transparent(), "BuildMask");
    m->renderQueue(3000);
    m->mainTexture(t2d.get());
    material_ = m;
    if (engine::MeshRenderer* r = meshRenderer_.get()) {
        r->sharedMaterial(m);
        r->enabled(true);
    }
    // These are half extents, so a mask pixel covers 0.04 units. A mask 100 wide gives w = 2 and a
    // quad from -2 to 2, centred on the child's origin.
    const float w = float(mask.width) * 0.02f, h = float(mask.height) * 0.02f;
    mesh = CreateMesh(-w, -h, w, h);
    texmesh::GetOrAddFilter(sceneObject())->sharedMesh(mesh.get());
}

engine::Mesh* BuildMaskRenderer::CreateMesh(float xMin, float yMin, float xMax, float yMax) {
    engine::Mesh* m = engine::Mesh::Create("BuildMask");
    const engine::Vector3 v[] = {{xMin, yMin, 0}, {xMax, yMin, 0}, {xMin, yMax, 0}, {xMax, yMax, 0}};
    const engine::Vector2 uv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const engine::Vector3 n[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Vertices go lower left, lower right, upper left, upper right. Both triangles run clockwise
    // with x to the right and y up; changing the vertex order means changing these indices and the
    // uv list too.
    const int32_t tris[] = {0, 2, 3, 0, 3, 1};
    m->SetVertices(v);
    m->SetUVs(0, uv);
    m->SetNormals(n);
    m->triangles(tris);
    m->RecalculateBounds();
    return m;
}

void BuildMaskRenderer::OnDestroy() {
    DestroyMade();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBuildMaskRenderer) {
    using BF::BuildMaskRenderer;
    engine::ComponentClass<BuildMaskRenderer>(m, "BF.BuildMaskRenderer")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "ShowBuildMask", +[](engine::Handle<BF::SceneBuilding> sb) {
                return engine::Handle<BuildMaskRenderer>(BuildMaskRenderer::ShowBuildMask(sb.get()));
            });
}
