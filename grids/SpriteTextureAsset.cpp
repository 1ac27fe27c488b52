/*
 * Makes a picture's drawing resources on first request and keeps them in handles. Each getter
 * returns the kept object if it still exists and otherwise builds it from the stored fields.
 * Release empties the handles, so a later read builds anew.
 */
#include "grids/SpriteTextureAsset.h"

#include "core/log/Log.h"
#include "engine/render/Shader.h"
#include "grids/QuadRenderer.h"
#include "grids/TextureData.h"
#include "runtime/Registry.h"

namespace BF {

// One flag serves both the sprite and the material, so only the first of them to fail is logged.
// Release does not reset it.
bool SpriteTextureAsset::HasTexture(const char* what) {
    if (texture) return true;
    if (!reported_) {
        reported_ = true;
        Log::Error("SpriteTextureAsset '{0}' has no texture: no {1} is made", name(), what);
    }
    return false;
}

engine::Mesh* SpriteTextureAsset::sharedMesh() {
    if (engine::Mesh* m = sharedMesh_.get()) return m;
    engine::Mesh* m = engine::Mesh::Create(name());
    // Kept before it is filled, so a refused record leaves an empty mesh that later calls return
    // without trying and logging again. A record with no vertices also gives an empty mesh, but no
    // error.
    sharedMesh_ = m;
    if (spriteMesh.isSet() && !spriteMesh.UpdateMesh(m))
        Log::Error("SpriteTextureAsset '{0}': its cut-out mesh was refused; the mesh stays empty", name());
    return m;
}

engine::Sprite* SpriteTextureAsset::sprite() {
    if (engine::Sprite* s = sprite_.get()) return s;
    if (!HasTexture("sprite")) return nullptr;
    engine::Texture2D* t = texture.get();
    // Sized from the texture itself, whereas simpleMesh uses the stored width and height.
    sprite_ =
        engine::Sprite::Create(t, engine::Rect(0, 0, float(t->width()), float(t->height())), {0.5f, 0.5f});
    return sprite_.get();
}

engine::Mesh* SpriteTextureAsset::simpleMesh() {
    if (engine::Mesh* m = simpleMesh_.get()) return m;
    // A stored size of 256 by 128 gives a quad of 2.56 by 1.28 units. The mesh belongs to
    // QuadRenderer's cache.
    simpleMesh_ = QuadRenderer::GetOrCreateMesh(float(width) * 0.01f, float(height) * 0.01f);
    return simpleMesh_.get();
}

// The shader is chosen by the same format test the tiles use, so a picture is blended alike in
// both.
engine::Material* SpriteTextureAsset::SharedMaterial() {
    if (engine::Material* m = sharedMaterial_.get()) return m;
    if (!HasTexture("material")) return nullptr;
    engine::Texture2D* t = texture.get();
    const char* shader = QuadRenderer::IsHasAlpha(t->format()) ? "Unlit/Transparent" : "Unlit/Texture";
    engine::Material* m = engine::Material::Create(engine::Shader::Find(shader), name());
    m->mainTexture(t);
    sharedMaterial_ = m;
    return m;
}

void SpriteTextureAsset::Release() {
    engine::Object::DestroyImmediate(sharedMesh_.get());
    sharedMesh_.reset();
    engine::Object::DestroyImmediate(sprite_.get());
    engine::Object::DestroyImmediate(sharedMaterial_.get());
    sprite_.reset();
    sharedMaterial_.reset();
    // Only the handle is dropped: other quads may be drawing this mesh.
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
    // The get_ methods run the getters above, so reading one from a script can create the
    // resource.
    engine::DataAssetClass<SpriteTextureAsset>(m, "BF.SpriteTextureAsset")
        .Base<engine::ScriptableObject>()
        .Field("texture", &SpriteTextureAsset::texture)
        .Field("width", &SpriteTextureAsset::width)
        .Field("height", &SpriteTextureAsset::height)
        .Field("spriteMesh", &SpriteTextureAsset::spriteMesh)
        .Method(
            "get_sharedMesh",
            +[](SpriteTextureAsset& a) { return engine::Handle<engine::Mesh>(a.sharedMesh()); })
        .Method(
            "get_sprite", +[](SpriteTextureAsset& a) { return engine::Handle<engine::Sprite>(a.sprite()); })
        .Method(
            "get_simpleMesh",
            +[](SpriteTextureAsset& a) { return engine::Handle<engine::Mesh>(a.simpleMesh()); })
        .Method(
            "get_SharedMaterial",
            +[](SpriteTextureAsset& a) { return engine::Handle<engine::Material>(a.SharedMaterial()); })
        .Method(
            "Release", +[](SpriteTextureAsset& a) { a.Release(); });
}
