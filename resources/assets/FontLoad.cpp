/*
 * Fills a table of fonts from the bundle paths and answers lookups by font name. Init creates the
 * table, starts the loads and installs Get; OnLoaded then files the fonts as they arrive, so the
 * table grows over time. Each entry owns the reference its load returned, and Release gives these
 * back.
 */
#include "resources/assets/FontLoad.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/bundles/AssetKinds.h"
#include "engine/text/Font.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/ZELTools.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {
constexpr std::string_view kBitmapFonts = "Assets/Arts/UIData/BitmapFont/";
constexpr std::string_view kFonts = "Assets/Arts/UIData/Fonts/";

bool EndsWithTtf(std::string_view path) { return engine::HasExtension(path, ".TTF"); }

void OnLoaded(const std::string& path, IAsset* handle) {
    engine::Font* font = handle ? dynamic_cast<engine::Font*>(handle->asset()) : nullptr;
    if (!font || !FontLoad::Fonts) {
        // Nothing to keep (the failed load is logged by the asset manager, or the table is gone).
        if (handle) handle->SubRef();
        return;
    }
    // The key is the font's own name, not its path, so files in different places can collide; the
    // first to arrive stays.
    if (!FontLoad::Fonts->emplace(font->name(), handle).second) {
        // Names are unique; a second font of one name is not kept.
        handle->SubRef();
        throw rt::ArgumentException("An item with the same key has already been added. Key: " + font->name());
    }
    if (EndsWithTtf(path)) FontLoad::OnFontLoadEnd(font);
}
}  // namespace

bool FontLoad::IsFontAsset(const std::string& assetPath) {
    std::string_view p(assetPath);
    if (p.starts_with(kBitmapFonts)) return p.ends_with(engine::extensions::kCustomFont);
    return p.starts_with(kFonts) && EndsWithTtf(p);
}

void FontLoad::Init() {
    // Must exist before the loads end, since OnLoaded gives a handle back when there is no table.
    Fonts.emplace();
    std::vector<std::string> paths;
    ABManager::ForEachAssetPath([&](const std::string& path) {
        if (IsFontAsset(path)) paths.push_back(path);
    });
    // Loads start only after the walk over the bundle table has finished.
    for (const std::string& path : paths)
        AssetManager::Load<engine::Font>(path, [path](IAsset* handle) { OnLoaded(path, handle); });
    ZEL::Tools::s_get_font = &FontLoad::Get;
}

engine::Font* FontLoad::Get(const std::string& name) {
    // Get stays installed as the provider after Release, so it has to cope with a missing table.
    if (!Fonts) return nullptr;
    auto it = Fonts->find(name);
    if (it == Fonts->end() || !it->second) return nullptr;
    return dynamic_cast<engine::Font*>(it->second->asset());
}

void FontLoad::Release() {
    if (!Fonts) return;
    auto held = std::move(*Fonts);
    // Dropped before the references go back, so a load ending later finds no table and gives its
    // own handle back.
    Fonts.reset();
    for (auto& [name, handle] : held)
        if (handle) handle->SubRef();
}

void FontLoad::OnFontLoadEnd(engine::Font* font) {
    if (sIsRequest) sIsRequest(font);
}

}  // namespace BF
