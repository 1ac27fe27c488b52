#pragma once
// The sprite-name table: short names to sprite asset paths and sizes, read
// from section 4 of "atlasinfo"; the engine's request for a late-bound atlas;
// and the rich text's sprite, frame-animation and font providers.
//
// Short names: the file name without extension ("a/b/item01.png" is
// "item01"), or for a path with "@" the text after the first "@" up to the
// last "." ("x/@S/item01.png" is "S/item01"), which keeps the size variants
// of one icon apart.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/SpriteAtlas.h"
#include "resources/assets/SSprite.h"
#include "resources/packs/OrderedMap.h"
#include "runtime/Stream.h"

namespace BF {

class StrKeyReader;

// One entry of the table.
class SpritesLoadSD {
public:
    explicit SpritesLoadSD(SpriteInfo i) : info(std::move(i)) {}
    SpriteInfo info;
    std::shared_ptr<SSprite> sprite;  // made on first use, kept for the table's life

    const std::shared_ptr<SSprite>& GetZELSprite();
};

class SpritesLoad {
public:
    using SD = SpritesLoadSD;
    using AtlasAnswer = std::function<void(engine::SpriteAtlas*)>;

    // Reads "atlasinfo" (the atlas tables and this table), lets the
    // adaptive icons sort their variants, answers the engine's atlas
    // requests and installs the rich text's providers. A damaged file raises
    // its error; what was read before stays.
    static void Init();
    // Drops the table (the sprites made from it are not released), stops
    // answering atlas requests and clears the atlas tables.
    static void Release();

    // Section 4: a count, then per sprite its path index, width and height.
    static void ReadSprites(const StrKeyReader& table, rt::BinaryReader& reader);
    // Adds one sprite under its short name; a name already taken logs
    // "name:{0} {1} repat!". A path with "@" and no "." after it is a format
    // error (rt::ArgumentOutOfRangeException).
    static void AddSpriteName(const std::string& assetPath, int32_t width, int32_t height);

    // The engine's request for the atlas of `tag` ("Assets/Atlas/" + tag + ".atlas").
    static void AtlasRequested(const std::string& tag, const AtlasAnswer& answer);

    // The adaptive icon's default variant, else the table's sprite; an
    // unknown name logs "Sprite:{0} not find!" to the engine log.
    static std::shared_ptr<ZEL::ISprite> Get(const std::string& name);
    static std::shared_ptr<ZEL::ISprite> TryGet(const std::string& name);
    // None for an empty name; an unknown one logs "GetAssetPathByName({0}) not find!".
    static std::optional<std::string> GetAssetPathByName(const std::string& name);
    static void ForEach(const std::function<void(const std::shared_ptr<SD>&)>& action);
    static size_t Count() { return nameToAssetPaths.Count(); }

private:
    static inline OrderedMap<std::shared_ptr<SD>> nameToAssetPaths;
    static inline engine::SpriteAtlasManager::RequestEvent::Token atlasListener;
};

}  // namespace BF
