#pragma once
// What the texture mesh renderers share: the plain rectangle, the check of a
// size before a mesh is made, and the parts of the plain members (a texture,
// a size in pixels, one material made at Init, one dynamic mesh). Sizes are
// texture pixels at 100 per world unit. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace BF {

namespace texmesh {

// The rectangle start .. start + (w, h): vertices start, +(w, 0), +(0, h),
// +(w, h); texture coordinates (0, 0), (1, 0), (0, 1), (1, 1), or mirrored
// in x; triangles n, n + 2, n + 3 and n, n + 3, n + 1 (n: vertices before).
void AppendRect(std::vector<engine::Vector3>& vertices, std::vector<engine::Vector2>& uvs,
                std::vector<int32_t>& triangles, engine::Vector3 start, float w, float h, bool flipX = false);

// Whether w by h world units make a mesh: both finite and above 0. Otherwise
// logs "<who> '<object>': ..." with the size and answers false.
bool GoodSize(const char* who, const engine::Object& owner, float w, float h);

// The mesh filter and mesh renderer of the object, added when missing.
engine::MeshFilter* GetOrAddFilter(engine::SceneObject* go);
engine::MeshRenderer* GetOrAddRenderer(engine::SceneObject* go);

// A new material with the shader of the table (ShaderLoad::Find); null, with
// one logged error naming the shader, when the table has none.
engine::Material* MakeMaterial(const char* who, const std::string& shaderName, engine::Color color);

// Hides the renderer (when there is one).
void Hide(const engine::Handle<engine::MeshRenderer>& renderer);

}  // namespace texmesh

// The fields and steps of the plain members: TextureMeshRender, TMR and
// TCMeshRender. A component derives from its own base and from this.
class TextureRectParts {
public:
    engine::Handle<engine::Texture> texture;
    int32_t width = 0;  // pixels; 0 or less: the texture's at the next refresh
    int32_t height = 0;
    engine::Handle<engine::MeshFilter> meshFilter;
    engine::Handle<engine::MeshRenderer> meshRenderer;
    engine::Handle<engine::Material> sharedMaterial;
    engine::Handle<engine::Mesh> mesh;
    bool show = true;

    engine::Material* SharedMaterial() const { return sharedMaterial.get(); }

protected:
    virtual ~TextureRectParts() = default;
    // Nothing once the mesh filter is known; else finds filter and renderer,
    // makes the material (shader coloured `color`) and sets it, hides the
    // renderer and gives the filter a new dynamic mesh.
    void InitParts(engine::SceneObject* go, const char* who, const char* shaderName, engine::Color color);
    // The plain refresh up to the mesh: false when it stopped (no texture:
    // hidden; no material; a size of 0 or less: hidden, mesh emptied, logged).
    // Otherwise the size is settled, the renderer shown when `show`, the
    // texture the main texture, the rectangle rebuilt and on the filter.
    bool RefreshParts(const engine::Object& owner, const char* who);
};

}  // namespace BF
