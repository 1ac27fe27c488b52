#pragma once
// Which sprite atlas holds a sprite, which sprites an atlas holds and which
// atlases an asset needs before it loads, read once from the resource set's
// "atlasinfo" table:
//   1 string table (StrKeyReader)
//   2 atlases:  count; per atlas: atlas path index, n, n sprite path indexes
//   3 assets:   count; per asset: asset path index, k, k atlas path indexes
//   4 sprites:  handed to the caller's reader (the sprite-name table)
// Counts and indexes are strict 7-bit varints (at most 5 bytes).
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/RefCounted.h"
#include "runtime/Stream.h"

namespace BF {

class StrKeyReader;

class SpriteAtlasInfo {
public:
    // An array of asset paths. Arrays are shared (all sprites of one atlas
    // answer with the same one-element array); callers must not change them.
    using Paths = std::shared_ptr<const std::vector<std::string>>;
    // Reads the part of the file after section 3; the reader stands at its start.
    using ReaderCallback = std::function<void(const StrKeyReader& table, rt::BinaryReader& reader)>;

    // Reads "atlasinfo" from the resource set. A missing file logs
    // "atlasinfo stream == null" and leaves the tables empty. A damaged file
    // (cut short, a varint over 5 bytes, a string index outside the table, a
    // key listed twice) raises its error after the stream is closed; what
    // was read before the damage stays.
    static void Init(const ReaderCallback& callback);
    // The same over a stream that is already open; closes it in every case.
    static void Read(const rt::Ref<rt::Stream>& stream, const ReaderCallback& callback);

    static bool HasSprite(const std::string& assetPath);
    // The atlas a packed sprite was first listed under, or null.
    static const std::string* GetAtlasOfSprite(const std::string& spritePath);
    // The atlas's sprite paths in file order, or Empty. A sprite already
    // listed under an earlier atlas keeps that atlas; its place here is an
    // empty text.
    static Paths GetSpritesByAtlas(const std::string& atlasPath);
    // The atlases the asset needs: for a packed sprite its one atlas, for an
    // asset that uses atlas sprites those atlases, else Empty.
    static Paths GetByAssetPath(const std::string& assetPath);
    static void Release();

    // The shared answer for unknown keys.
    static const Paths& Empty();

private:
    static inline std::unordered_map<std::string, Paths> assetPathToAtlas;
    static inline std::unordered_map<std::string, Paths> atlasSprites;
    static inline std::unordered_map<std::string, std::string> spriteToAtlas;
};

}  // namespace BF
