#pragma once
// The font table: every font asset of the two font folders, loaded at
// start-up and kept by object name until Release.
//   "Assets/Arts/UIData/Fonts/"       fonts ending in ".TTF" (any case)
//   "Assets/Arts/UIData/BitmapFont/"  custom fonts (".fontdef", case kept)
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace engine {
class Font;
}

namespace BF {

class IAsset;

class FontLoad {
public:
    // Font name -> its handle (one reference each).
    static inline std::optional<std::unordered_map<std::string, IAsset*>> Fonts;
    // Called with every TrueType font as it arrives; set from outside.
    static inline std::function<bool(engine::Font*)> sIsRequest;

    // Loads every font asset of the bundle table and installs Get as the
    // rich text's font provider.
    static void Init();
    // Null for an unknown name, a load still under way, or an asset that is no font.
    static engine::Font* Get(const std::string& name);
    static bool IsFontAsset(const std::string& assetPath);
    // Gives back one reference on every font and drops the table.
    static void Release();
    static void OnFontLoadEnd(engine::Font* font);
    static void RequestCharactersInTexture(engine::Font*) {}
};

}  // namespace BF
