/*
 * Shows one picture tile as a textured rectangle. Init hides the tile, SetSize places it and gives
 * it a cached mesh, and SetTexture starts a load that ends in mainTexture, which builds the
 * material and makes the tile visible. The load may finish at once or later, even after the tile
 * is destroyed. Meshes are shared between tiles and stay in the cache; the material belongs to the
 * tile, and the asset reference is held until Release.
 */
#include "grids/QuadRenderer.h"

#include <cmath>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/IntGroup.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

engine::Shader* QuadRenderer::Unlit_Texture() {
    return ShaderUtils::Unlit_Texture();
}
engine::Shader* QuadRenderer::Unlit_Transparent() {
    return ShaderUtils::Unlit_Transparent();
}

bool QuadRenderer::IsHasAlpha(engine::TextureFormat format) {
    using F = engine::TextureFormat;
    // A format not listed counts as opaque, so a new format with alpha must be added here or its
    // transparency is not shown.
    switch (format) {
        case F::ARGB4444:
        case F::RGBA32:
        case F::DXT5:
        case F::RGBA4444:
        case F::BGRA32:
        case F::RGBAHalf:
        case F::RGBAFloat:
        case F::BC7:
        case F::PVRTC_RGBA2:
        case F::PVRTC_RGBA4:
        case F::ETC2_RGBA1:
        case F::ETC2_RGBA8:
        case F::ASTC_4x4:
        case F::ASTC_5x5:
        case F::ASTC_6x6:
        case F::ASTC_8x8:
        case F::ASTC_10x10:
        case F::ASTC_12x12:
            return true;
        default:
            return false;
    }
}

// Null, or a texture that is no Texture2D, counts as having no alpha.
bool QuadRenderer::IsHasAlpha(const engine::Texture* texture) {
    auto* t2 = dynamic_cast<const engine::Texture2D*>(texture);
    return t2 && IsHasAlpha(t2->format());
}

// Width goes in the upper 32 bits and height in the lower. For 2.5 by 1.5, w is 250 and h is 150,
// giving 250 * 2^32 + 150.
int64_t QuadRenderer::MeshKey(float width, float height) {
    const int64_t w = int64_t(width * 100.0f);
    const int64_t h = int64_t(height * 100.0f);
    return h | int64_t(uint64_t(w) << 32);
}

// Corners run lower left, lower right, upper left, upper right. The triangles 0-2-3 and 0-3-1
// share the diagonal from 0 to 3 and wind the same way, so both face the same side. The mesh is
// not cached here; GetOrCreateMesh does that.
engine::Mesh* QuadRenderer::CreateMesh(float width, float height) {
    engine::Mesh* m = engine::Mesh::Create("QuadRenderer");
    const engine::Vector3 v[4] = {{0, 0, 0}, {width, 0, 0}, {0, height, 0}, {width, height, 0}};
    const engine::Vector3 n[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const engine::Vector2 uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const int32_t tri[6] = {0, 2, 3, 0, 3, 1};
    m->SetVertices(v);
    m->SetNormals(n);
    m->SetUVs(0, uv);
    m->SetIndices(tri, engine::MeshTopology::Triangles, 0, true);
    return m;
}

engine::Mesh* QuadRenderer::GetOrCreateMesh(float width, float height) {
    // The key truncates to whole hundredths held in 32 bits; beyond that (and
    // for values that are no numbers) the conversion has no defined result.
    constexpr float kLimit = 2.1e7f;
    // Written as a negated "less than" because comparisons with NaN are false: NaN is refused
    // along with sizes that are too large.
    if (!(std::fabs(width) < kLimit && std::fabs(height) < kLimit)) {
        Log::Error("QuadRenderer.GetOrCreateMesh: size {0}x{1} cannot be keyed", width, height);
        return nullptr;
    }
    const int64_t key = MeshKey(width, height);
    // Sizes with the same key share the mesh made first: widths 1.001 and 1.004 both give 100. An
    // empty slot, whether new or left by a destroyed mesh, is filled again.
    engine::Handle<engine::Mesh>& slot = Meshs[key];
    if (!slot) slot = CreateMesh(width, height);
    return slot.get();
}

// Looked up on first use and then kept. Null when there is no scene object, so callers test the
// result.
engine::MeshRenderer* QuadRenderer::meshRenderer() {
    if (!meshRenderer_ && sceneObject()) {
        meshRenderer_ = sceneObject()->GetComponent<engine::MeshRenderer>();
        if (!meshRenderer_) meshRenderer_ = sceneObject()->AddComponent<engine::MeshRenderer>();
    }
    return meshRenderer_.get();
}

engine::MeshFilter* QuadRenderer::meshFilter() {
    if (!meshFilter_ && sceneObject()) {
        meshFilter_ = sceneObject()->GetComponent<engine::MeshFilter>();
        if (!meshFilter_) meshFilter_ = sceneObject()->AddComponent<engine::MeshFilter>();
    }
    return meshFilter_.get();
}

// The tile stays hidden until mainTexture enables the renderer.
void QuadRenderer::Init(int32_t tx, int32_t ty) {
    if (auto* r = meshRenderer()) r->enabled(false);
    x = tx;
    y = ty;
}

// selfRect leaves out startPosition, so rectangles given to inContains must be relative to it too.
// With startPosition.x 10 and px 2.5, the tile stands at x 12.5 while selfRect starts at 2.5.
void QuadRenderer::SetSize(engine::Vector3 startPosition, float px, float py, float width, float height) {
    selfRect = xRect(px, py, width, height);
    if (auto* f = meshFilter()) f->sharedMesh(GetOrCreateMesh(width, height));
    transform()->localPosition(engine::Vector3(startPosition.x + px, startPosition.y + py, startPosition.z));
}

bool QuadRenderer::LoadTexture(IAsset*& handle, std::string assetPath, TextureEnd onTexture) {
    if (handle) return false;
    // A path starting with "Assets/" is used as it is; anything else is a short name to look up. A
    // failed lookup leaves the handle unset, so the caller may try again.
    if (assetPath.rfind("Assets/", 0) != 0) {
        std::string key;
        if (!IntGroup::TryGetValue(IntGroup::Bale, assetPath, key)) return false;
        assetPath = std::move(key);
    }
    auto arrive = [onTexture = std::move(onTexture)](IAsset* a) {
        if (!onTexture) return;
        engine::Object* o = a ? a->asset() : nullptr;
        onTexture(dynamic_cast<engine::Texture2D*>(o));
    };
    // A request that already exists is shared and takes its own reference, which Release gives
    // back. If it is done, the callback runs before this function returns, so the handle is set
    // first.
    if (IAsset* r = AssetManager::GetRequest(assetPath)) {
        r->AddRef();
        handle = r;
        if (r->isDone())
            arrive(r);
        else
            r->AddEnd(std::move(arrive));
        return true;
    }
    handle = AssetManager::Load<engine::Texture2D>(assetPath, std::move(arrive));
    return true;
}

bool QuadRenderer::SetTexture(const std::string& assetPath, std::function<void()> onEnd) {
    engine::Handle<QuadRenderer> self(this);
    return LoadTexture(asset, assetPath, [self, onEnd = std::move(onEnd)](engine::Texture2D* t) {
        QuadRenderer* q = self.get();
        if (!q) {
            // Destroyed while its picture loaded: nothing to show, but the
            // caller still hears the load is over so its counts settle.
            if (onEnd) onEnd();
            return;
        }
        // Set even when the texture is null: it means the load has ended, not that it succeeded.
        q->isLoaded = true;
        q->mainTexture(t);
        if (onEnd) onEnd();
    });
}

// Each call replaces the tile's material, so the previous one is destroyed first or it would pile
// up. A null texture gets the opaque shader.
void QuadRenderer::mainTexture(engine::Texture* texture) {
    currentTexture = texture;
    if (engine::Material* old = material_.get()) engine::Object::Destroy(old);
    engine::Material* m =
        engine::Material::Create(IsHasAlpha(texture) ? Unlit_Transparent() : Unlit_Texture(), "QuadRenderer");
    material_ = m;
    m->renderQueue(1900);
    m->mainTexture(texture);
    if (auto* r = meshRenderer()) {
        r->sharedMaterial(m);
        r->enabled(true);
    }
}

// Clearing the pointer makes a second call harmless and lets SetTexture load again.
void QuadRenderer::Release() {
    if (asset) asset->SubRef();
    asset = nullptr;
}

// Destroys only the material: the mesh may be in use by other tiles, and the asset reference is
// given back through Release.
void QuadRenderer::OnDestroy() {
    if (engine::Material* m = material_.get()) engine::Object::Destroy(m);
    material_.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterQuadRenderer) {
    engine::ComponentClass<BF::QuadRenderer>(m, "BF.QuadRenderer")
        .Base<engine::Behaviour>()
        .Field("x", &BF::QuadRenderer::x)
        .Field("y", &BF::QuadRenderer::y)
        .Field("scale", &BF::QuadRenderer::scale)
        .Method("Init", &BF::QuadRenderer::Init)
        .Method("SetSize", &BF::QuadRenderer::SetSize)
        .Method("inContains", &BF::QuadRenderer::inContains)
        .Method("Release", &BF::QuadRenderer::Release);
}
