/*
 * Sorts asset paths by their ending and gives each kind a printable name. Classification rests on
 * one case-blind suffix test, tried against one extension after another until a match returns,
 * with text as the fallback, so every path gets some kind. Nothing here opens a file or keeps
 * state; only the characters of the path count.
 */
#include "engine/bundles/AssetKinds.h"

#include <cctype>

namespace engine {

bool HasExtension(std::string_view path, std::string_view ext) noexcept {
    // Keeps the subtraction below from wrapping around when the path is shorter than the
    // extension.
    if (path.size() < ext.size()) return false;
    std::string_view tail = path.substr(path.size() - ext.size());
    // The casts to unsigned char matter: tolower is undefined for negative values, which UTF-8
    // bytes become where char is signed.
    for (size_t i = 0; i < ext.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

// The result views the caller's characters, so it must not outlive them. Only the last dot cuts:
// "UI/a.png.meta" gives "a.png", and a file named ".meta" gives an empty stem.
std::string_view FileStem(std::string_view path) noexcept {
    size_t slash = path.find_last_of('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = file.find_last_of('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

// The tests can stand in any order, since no extension is the tail of another.
AssetKind KindOfPath(std::string_view p) noexcept {
    namespace x = extensions;
    if (HasExtension(p, x::kTemplate)) return AssetKind::Template;
    if (HasExtension(p, x::kScene)) return AssetKind::Scene;
    if (HasExtension(p, ".png") || HasExtension(p, ".jpg") || HasExtension(p, ".jpeg")) return AssetKind::Image;
    if (HasExtension(p, x::kSpriteAtlas)) return AssetKind::SpriteAtlas;
    if (HasExtension(p, x::kMaterial)) return AssetKind::Material;
    if (HasExtension(p, x::kShader)) return AssetKind::Shader;
    if (HasExtension(p, ".ttf") || HasExtension(p, ".otf") || HasExtension(p, ".ttc")) return AssetKind::Font;
    if (HasExtension(p, x::kCustomFont)) return AssetKind::CustomFont;
    if (HasExtension(p, ".wav")) return AssetKind::AudioClip;
    if (HasExtension(p, x::kDataAsset)) return AssetKind::DataAsset;
    if (HasExtension(p, x::kAnimatorController)) return AssetKind::AnimatorController;
    // Sprite settings land here too: "a.png.meta" ends in ".meta", which no test above accepts.
    return AssetKind::Text;
}

const char* AssetKindName(AssetKind k) noexcept {
    switch (k) {
        case AssetKind::Text: return "text";
        case AssetKind::Template: return "template";
        case AssetKind::Scene: return "scene";
        case AssetKind::Image: return "image";
        case AssetKind::SpriteAtlas: return "sprite atlas";
        case AssetKind::Material: return "material";
        case AssetKind::Shader: return "shader";
        case AssetKind::Font: return "font";
        case AssetKind::CustomFont: return "custom font";
        case AssetKind::AudioClip: return "audio clip";
        case AssetKind::DataAsset: return "data asset";
        case AssetKind::AnimatorController: return "animator controller";
    }
    // Reached only by a value outside the enumerators, such as a byte of 12 cast to AssetKind.
    return "unknown";
}

}  // namespace engine
