#pragma once
// One textured rectangle tile of a large background picture. Tiles of equal
// size share one rectangle mesh from a process-wide cache (keyed at 0.01
// world units); the texture is loaded through the asset manager and shown
// with an unlit material, opaque or transparent by the texture's format.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace BF {

class IAsset;

class QuadRenderer : public engine::Behaviour {
public:
    engine::Handle<engine::Texture> currentTexture;
    float scale = 1;       // kept for callers
    int32_t x = 0, y = 0;  // the tile's column and row in its picture
    xRect selfRect;
    IAsset* asset = nullptr;
    bool isLoaded = false;

    // "Unlit/Texture" and "Unlit/Transparent".
    static engine::Shader* Unlit_Texture();
    static engine::Shader* Unlit_Transparent();
    // Whether the format carries alpha that the transparent shader should show.
    static bool IsHasAlpha(const engine::Texture* texture);
    static bool IsHasAlpha(engine::TextureFormat format);
    // The cached mesh of that size, made on first request; null (logged) for a
    // size that is not finite or too large for the key.
    static engine::Mesh* GetOrCreateMesh(float width, float height);
    // A rectangle from (0, 0) to (width, height), anchored at its lower left.
    static engine::Mesh* CreateMesh(float width, float height);
    // The cache key: trunc(height * 100) ORed with trunc(width * 100) << 32.
    static int64_t MeshKey(float width, float height);
    static inline std::unordered_map<int64_t, engine::Handle<engine::Mesh>> Meshs;

    engine::MeshRenderer* meshRenderer();
    // Hides the renderer and keeps the tile's column and row.
    void Init(int32_t x, int32_t y);
    void SetSize(engine::Vector3 startPosition, float x, float y, float width, float height);
    // The rectangle overlaps this tile's (touching edges do not).
    bool inContains(const xRect& rect) const { return rect.Overlaps(selfRect); }

    // False when this tile already asked for a picture, or for a short name
    // missing from the "Bale" group; else true, and onEnd runs once the
    // texture is shown.
    bool SetTexture(const std::string& assetPath, std::function<void()> onEnd);
    using TextureEnd = std::function<void(engine::Texture2D*)>;
    // Loads into `handle` (false when it is already set); onTexture gets the
    // texture, or null when the asset is none or no texture.
    static bool LoadTexture(IAsset*& handle, std::string assetPath, TextureEnd onTexture);
    // A new material for the texture at render queue 1900; enables the renderer.
    void mainTexture(engine::Texture* texture);
    // Gives the picture's reference back.
    void Release();

protected:
    void OnDestroy() override;

private:
    engine::MeshFilter* meshFilter();
    engine::Handle<engine::MeshRenderer> meshRenderer_;
    engine::Handle<engine::MeshFilter> meshFilter_;
    engine::Handle<engine::Material> material_;  // made here, destroyed with the tile
};

}  // namespace BF
