#pragma once
// Asset paths end with the extension of their kind. The engine's extensions:
//   templates ".prefab", scenes ".orrin", materials ".mat", sprite atlases
//   ".atlas", custom fonts ".fontdef", data assets ".asset", shaders ".shader",
//   animator controllers ".controller";
//   images ".png" ".jpg" ".jpeg", fonts ".ttf" ".otf" ".ttc", audio ".wav";
//   anything else is a text asset (bytes).
// Extensions are compared without regard to case.
#include <cstdint>
#include <string_view>

namespace engine {

namespace extensions {
inline constexpr std::string_view kTemplate = ".prefab";
inline constexpr std::string_view kScene = ".orrin";
inline constexpr std::string_view kMaterial = ".mat";
inline constexpr std::string_view kSpriteAtlas = ".atlas";
inline constexpr std::string_view kCustomFont = ".fontdef";
inline constexpr std::string_view kDataAsset = ".asset";
inline constexpr std::string_view kShader = ".shader";
inline constexpr std::string_view kAnimatorController = ".controller";
// A sprite's settings beside its image ("a.png" + ".meta"); not an asset.
inline constexpr std::string_view kSpriteMeta = ".meta";
}  // namespace extensions

// What a bundle entry holds; stored as one byte in the bundle's table.
enum class AssetKind : uint8_t {
    Text = 0,         // bytes (TextAsset)
    Template = 1,     // a template document (Template)
    Scene = 2,        // a scene document, loaded through SceneManager
    Image = 3,        // PNG or JPEG: a Texture2D, or a Sprite over it
    SpriteAtlas = 4,  // packed texture and its sprites (SpriteAtlas)
    Material = 5,     // Material JSON
    Shader = 6,       // shader source (Shader)
    Font = 7,         // font file (Font)
    CustomFont = 8,   // custom font definition (Font, custom)
    AudioClip = 9,    // WAV (AudioClip)
    DataAsset = 10,   // data asset JSON (ScriptableObject)
    AnimatorController = 11,  // animator controller JSON (AnimatorController)
};
inline constexpr uint8_t kAssetKindCount = 12;

// The kind of an asset path by its extension.
AssetKind KindOfPath(std::string_view path) noexcept;
const char* AssetKindName(AssetKind kind) noexcept;
// Whether `path` ends with `extension`, ignoring case.
bool HasExtension(std::string_view path, std::string_view extension) noexcept;
// "Assets/UI/Login.prefab" -> "Login".
std::string_view FileStem(std::string_view path) noexcept;

}  // namespace engine
