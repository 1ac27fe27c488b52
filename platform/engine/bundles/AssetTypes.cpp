// The asset classes in the runtime type registry: loads name the type they
// want, and hot code reaches them by name.
#include "engine/audio/AudioClip.h"
#include "engine/bundles/AssetBundle.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/TextAsset.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace engine {

namespace {
// These free functions take the object as their first parameter, and the registration below binds
// them as methods. A changed parameter or return type here changes what callers by name must pass
// or expect.
int32_t TextureWidth(Texture& t) { return t.width(); }
int32_t TextureHeight(Texture& t) { return t.height(); }
Handle<Texture2D> SpriteTexture(Sprite& s) { return s.texture(); }
Rect SpriteRect(Sprite& s) { return s.rect(); }
Vector2 SpritePivot(Sprite& s) { return s.pivot(); }
float SpritePpu(Sprite& s) { return s.pixelsPerUnit(); }
std::string AtlasTag(SpriteAtlas& a) { return a.tag(); }
int32_t AtlasCount(SpriteAtlas& a) { return a.spriteCount(); }
// Returns a Handle, as the other functions here that give out engine objects do, so a caller that
// keeps it can notice when the object has been destroyed.
Handle<Sprite> AtlasGetSprite(SpriteAtlas& a, std::string name) { return a.GetSprite(name); }
Handle<Shader> ShaderFind(std::string name) { return Shader::Find(name); }
Handle<Shader> MaterialShader(Material& m) { return m.shader(); }
float ClipLength(AudioClip& c) { return c.length(); }
int32_t ClipChannels(AudioClip& c) { return c.channels(); }
int32_t ClipFrequency(AudioClip& c) { return c.frequency(); }
int32_t ClipSamples(AudioClip& c) { return c.samples(); }
// Builds a string of its own, so the result stays valid after the asset is gone.
std::string TextOf(TextAsset& t) { return std::string(t.text()); }
// The bundle is destroyed by this call, so `b` must not be touched afterwards. With `all` true,
// the objects loaded from it go as well.
void BundleUnload(AssetBundle& b, bool all) { b.Unload(all); }
// The atlas manager's registration, reached by name like the engine's own
// non-public entry.
bool RegisterAtlas(Handle<SpriteAtlas> atlas) { return SpriteAtlasManager::Register(atlas.get()); }
// An empty tag that gives the registry a C++ type to hang the static entry on; its one method goes
// to SpriteAtlasManager through RegisterAtlas.
struct AtlasManagerType {};
}  // namespace

// Ties C++ types to the names they are looked up by. The strings are the contract: changing one
// breaks lookups by that name, even though everything still compiles. Texture is registered ahead
// of Texture2D, which names it as its base.
DURU_REGISTER_TYPES(RegisterAssetTypes) {
    rt::Class<Texture>(m, "OrrinEngine.Texture")
        .Base<Object>()
        .Abstract()
        .Method("get_width", &TextureWidth)
        .Method("get_height", &TextureHeight);
    // Adds no methods of its own; width and height are declared on the base, whose wrappers take a
    // Texture reference and so accept a Texture2D.
    rt::Class<Texture2D>(m, "OrrinEngine.Texture2D").Base<Texture>();
    rt::Class<Sprite>(m, "OrrinEngine.Sprite")
        .Base<Object>()
        .Method("get_texture", &SpriteTexture)
        .Method("get_rect", &SpriteRect)
        .Method("get_pivot", &SpritePivot)
        .Method("get_pixelsPerUnit", &SpritePpu);
    rt::Class<SpriteAtlas>(m, "OrrinEngine.U2D.SpriteAtlas")
        .Base<Object>()
        .Method("get_tag", &AtlasTag)
        .Method("get_spriteCount", &AtlasCount)
        .Method("GetSprite", &AtlasGetSprite);
    // Static, because Register is called without an instance, and marked non-public, so a lookup
    // has to allow for non-public types.
    rt::Class<AtlasManagerType>(m, "OrrinEngine.U2D.SpriteAtlasManager")
        .Static()
        .StaticMethod("Register", &RegisterAtlas)
        .NonPublic();
    rt::Class<Shader>(m, "OrrinEngine.Shader").Base<Object>().StaticMethod("Find", &ShaderFind);
    rt::Class<Material>(m, "OrrinEngine.Material").Base<Object>().Method("get_shader", &MaterialShader);
    // Registered without methods, yet still needed so that a load can name Font as the type it
    // wants.
    rt::Class<Font>(m, "OrrinEngine.Font").Base<Object>();
    rt::Class<AudioClip>(m, "OrrinEngine.AudioClip")
        .Base<Object>()
        .Method("get_length", &ClipLength)
        .Method("get_channels", &ClipChannels)
        .Method("get_frequency", &ClipFrequency)
        .Method("get_samples", &ClipSamples);
    rt::Class<TextAsset>(m, "OrrinEngine.TextAsset").Base<Object>().Method("get_text", &TextOf);
    rt::Class<ScriptableObject>(m, "OrrinEngine.ScriptableObject").Base<Object>().Abstract();
    // Unload is the one bundle method registered here; opening and loading are left to C++ callers
    // of AssetBundle.
    rt::Class<AssetBundle>(m, "OrrinEngine.AssetBundle").Base<Object>().Method("Unload", &BundleUnload);
}

}  // namespace engine
