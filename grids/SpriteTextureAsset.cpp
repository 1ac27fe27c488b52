#include "grids/SpriteTextureAsset.h"

#include <unordered_map>
#include <vector>

#include "core/geometry/FloatToInt.h"
#include "core/log/Log.h"
#include "engine/render/Shader.h"
#include "grids/TextureData.h"
#include "runtime/Registry.h"

namespace BF {

bool SpriteTextureAsset::IsHasAlpha(engine::TextureFormat f) noexcept {
    using F = engine::TextureFormat;
    switch (f) {
        case F::ARGB4444: case F::RGBA32: case F::DXT5: case F::RGBA4444: case F::BGRA32: case F::RGBAHalf:
        case F::RGBAFloat: case F::BC7: case F::PVRTC_RGBA2: case F::PVRTC_RGBA4: case F::ETC2_RGBA1:
        case F::ETC2_RGBA8: case F::ASTC_4x4: case F::ASTC_5x5: case F::ASTC_6x6: case F::ASTC_8x8:
        case F::ASTC_10x10: case F::ASTC_12x12:
            return true;
        default:
            return false;
    }
}

engine::Mesh* SpriteTextureAsset::GetOrCreateQuad(float w, float h) {
    static std::unordered_map<int64_t, engine::Handle<engine::Mesh>> quads;
    const int64_t key = (int64_t(TruncateToInt32(w * 100.0f)) << 32) |
                        int64_t(uint32_t(TruncateToInt32(h * 100.0f)));
    if (engine::Mesh* m = quads[key].get()) return m;
    engine::Mesh* m = engine::Mesh::Create("quad");
    const std::vector<engine::Vector3> v = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
    const std::vector<engine::Vector3> n(4, engine::Vector3(0, 0, 1));
    const std::vector<engine::Vector2> uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    m->SetVertices(v);
    m->SetNormals(n);
    m->SetUVs(0, uv);
    m->SetIndices(std::vector<int32_t>{0, 2, 3, 0, 3, 1}, engine::MeshTopology::Triangles);
    quads[key] = m;
    return m;
}

bool SpriteTextureAsset::HasTexture(const char* what) {
    if (texture) return true;
    if (!reported_) {
        reported_ = true;
        Log::Error("SpriteTextureAsset '{0}' has no texture: no {1} is made", name(), what);
    }
    return false;
}

engine::Sprite* SpriteTextureAsset::sprite() {
    if (engine::Sprite* s = sprite_.get()) return s;
    if (!HasTexture("sprite")) return nullptr;
    engine::Texture2D* t = texture.get();
    sprite_ = engine::Sprite::Create(t, engine::Rect(0, 0, float(t->width()), float(t->height())), {0.5f, 0.5f});
    return sprite_.get();
}

engine::Mesh* SpriteTextureAsset::simpleMesh() {
    if (engine::Mesh* m = simpleMesh_.get()) return m;
    simpleMesh_ = GetOrCreateQuad(float(width) * 0.01f, float(height) * 0.01f);
    return simpleMesh_.get();
}

engine::Material* SpriteTextureAsset::SharedMaterial() {
    if (engine::Material* m = sharedMaterial_.get()) return m;
    if (!HasTexture("material")) return nullptr;
    engine::Texture2D* t = texture.get();
    const char* shader = IsHasAlpha(t->format()) ? "Unlit/Transparent" : "Unlit/Texture";
    engine::Material* m = engine::Material::Create(engine::Shader::Find(shader), name());
    m->mainTexture(t);
    sharedMaterial_ = m;
    return m;
}

void SpriteTextureAsset::Release() {
    engine::Object::DestroyImmediate(sprite_.get());
    engine::Object::DestroyImmediate(sharedMaterial_.get());
    sprite_.reset();
    sharedMaterial_.reset();
    simpleMesh_.reset();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGridsPictureRecords) {
    using BF::SpriteTextureAsset;
    using BF::TextureData;
    rt::Class<TextureData>(m, "BF.TextureData")
        .Field("resName", &TextureData::resName)
        .Field("width", &TextureData::width)
        .Field("height", &TextureData::height);
    engine::DataAssetClass<SpriteTextureAsset>(m, "BF.SpriteTextureAsset")
        .Base<engine::ScriptableObject>()
        .Field("texture", &SpriteTextureAsset::texture)
        .Field("width", &SpriteTextureAsset::width)
        .Field("height", &SpriteTextureAsset::height)
        .Method("get_sprite", +[](SpriteTextureAsset& a) { return engine::Handle<engine::Sprite>(a.sprite()); })
        .Method("get_simpleMesh", +[](SpriteTextureAsset& a) { return engine::Handle<engine::Mesh>(a.simpleMesh()); })
        .Method("get_SharedMaterial",
                +[](SpriteTextureAsset& a) { return engine::Handle<engine::Material>(a.SharedMaterial()); })
        .Method("Release", +[](SpriteTextureAsset& a) { a.Release(); });
}
