#pragma once
// Renderers: components that the cameras draw. A renderer has materials (one
// per sub-mesh), a place in the drawing order (sorting layer, order in the
// layer, and its material's render queue), an optional property block whose
// values win over the material's, and world bounds for culling.
//
// Reading material() (or materials()) gives the renderer a copy of its
// shared material the first time and that copy from then on; the renderer
// destroys the copies it made when it is destroyed. Renderers are drawn
// while enabled on an active object; the order of drawing is RenderPass's.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "runtime/Collections.h"

namespace engine {

class Camera;
class Mesh;
class Renderer;
class Sprite;
class Texture2D;
struct DrawCollector;
namespace detail {
void RemoveRenderer(uint32_t& slot);
void DropGoneRenderers();
}

class Renderer : public Behaviour, public IStoredFieldCallbacks {
public:
    // The first shared material, or null.
    Material* sharedMaterial() const;
    void sharedMaterial(Material* m);
    std::vector<Material*> sharedMaterials() const;
    void sharedMaterials(const std::vector<Material*>& ms);
    // The renderer's own copy of its first material (made on first read).
    Material* material();
    void material(Material* m);
    std::vector<Material*> materials();

    int32_t sortingLayerID() const noexcept { return sortingLayerID_; }
    void sortingLayerID(int32_t id);
    std::string sortingLayerName() const;
    void sortingLayerName(std::string_view name);
    int32_t sortingOrder() const noexcept { return sortingOrder_; }
    // Clamped to [-32768, 32767].
    void sortingOrder(int32_t v) noexcept;
    // Kept for callers; the drawing order does not read it.
    int32_t rendererPriority = 0;

    void SetPropertyBlock(const MaterialPropertyBlock& block) { block_ = block; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = block_; }
    bool HasPropertyBlock() const noexcept { return !block_.isEmpty(); }
    const MaterialPropertyBlock& propertyBlock() const noexcept { return block_; }

    // The world box of what the renderer draws (empty at its position when nothing).
    virtual Bounds bounds() const = 0;
    // Whether some camera drew it in the last frame's pass.
    bool isVisible() const noexcept { return visible_; }

    // Hands the pass what to draw for `camera` (internal to the pass).
    virtual void CollectDraws(const Camera& camera, DrawCollector& out) = 0;

    // Order of enabling: the last tie-break of the drawing order.
    uint64_t registrationOrder() const noexcept { return registration_; }

    // The stored form of the materials.
    void OnBeforeStore() override;
    void OnAfterRestore() override;

protected:
    Renderer() = default;
    // One draw item per sub-mesh of `mesh`, each with its material (the last
    // material serves the sub-meshes past the list), at this renderer's frame.
    void AddMeshDraws(const Mesh& mesh, DrawCollector& out);
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    friend class RenderPass;
    friend struct RendererRegistration;
    friend void detail::RemoveRenderer(uint32_t& slot);
    friend void detail::DropGoneRenderers();
    std::vector<Handle<Material>> materials_;
    rt::ArrayOf<Handle<Material>> storedMaterials_;  // materials_ while stored
    std::vector<Handle<Material>> made_;  // copies this renderer made
    int32_t sortingLayerID_ = 0;
    int32_t sortingOrder_ = 0;
    MaterialPropertyBlock block_;
    uint64_t registration_ = 0;
    bool visible_ = false;
    bool seenThisFrame_ = false;
    uint32_t slot_ = 0;  // 1-based place in the pass's list while enabled
};

// Holds the mesh a mesh renderer draws. Reading mesh() copies a shared mesh
// once, like Renderer::material(); the copy is destroyed with the filter.
class MeshFilter : public Behaviour {
public:
    Mesh* sharedMesh() const { return mesh_.get(); }
    void sharedMesh(Mesh* m) { mesh_ = m; }
    Mesh* mesh();
    void mesh(Mesh* m) { mesh_ = m; }

protected:
    void OnDestroy() override;

private:
    friend struct RendererRegistration;
    Handle<Mesh> mesh_;
    Handle<Mesh> made_;
};

// Draws the mesh of the MeshFilter on its object: sub-mesh i with material i
// (the last material for sub-meshes beyond the list).
class MeshRenderer : public Renderer {
public:
    Bounds bounds() const override;
    void CollectDraws(const Camera& camera, DrawCollector& out) override;
};

enum class SpriteDrawMode : int32_t { Simple = 0, Sliced = 1, Tiled = 2 };

// Draws a sprite as a quad (Simple) or, Sliced, as nine quads at `size`
// world units whose corners keep the sprite's borders at their own size
// (shrunk evenly when the size is smaller than the borders). Tiled draws
// like Sliced. The colour multiplies the texture ("_RendererColor").
class SpriteRenderer : public Renderer {
public:
    SpriteRenderer();
    Sprite* sprite() const;
    // Setting a sprite in Simple mode also sets size to the sprite's size.
    void sprite(Sprite* s);
    Color color{1, 1, 1, 1};
    bool flipX = false;
    bool flipY = false;
    SpriteDrawMode drawMode() const noexcept { return drawMode_; }
    void drawMode(SpriteDrawMode m) noexcept { drawMode_ = m; }
    // The drawn size in local units: the sprite's own in Simple mode.
    Vector2 size() const;
    void size(Vector2 s) noexcept { size_ = s; }

    Bounds bounds() const override;
    void CollectDraws(const Camera& camera, DrawCollector& out) override;

    // The quad or nine-slice geometry in local space (positions, uvs,
    // triangle indices): what CollectDraws draws. Empty without a sprite.
    struct Geometry {
        std::vector<Vector3> positions;
        std::vector<Vector2> uvs;
        std::vector<uint32_t> indices;
    };
    void BuildGeometry(Geometry& out) const;

private:
    void BuildGeometry(const Sprite* sprite, const Texture2D* texture, Geometry& out) const;
    friend struct RendererRegistration;
    Handle<Sprite> sprite_;
    SpriteDrawMode drawMode_ = SpriteDrawMode::Simple;
    Vector2 size_{1, 1};
    Geometry scratch_;
};

}  // namespace engine
