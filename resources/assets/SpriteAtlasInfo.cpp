/*
 * Parses the "atlasinfo" stream into three static maps that later answer lookups by sprite, atlas
 * or asset path. Init finds the stream and hands it to Read, which loads the string table first,
 * because later records name their paths by index into it. Packed sprites go into two maps, and
 * the assets of section 3 into assetPathToAtlas alone, so HasSprite stays false for those. The
 * maps are not emptied before a read, so Release has to come before the same data is read again.
 */
#include "resources/assets/SpriteAtlasInfo.h"

#include <limits>

#include "core/log/LOG.h"
#include "core/util/BinaryWRExtensions.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/StrKeyReader.h"
#include "runtime/Format.h"
#include "runtime/GZipStream.h"
#include "runtime/TypeErrors.h"

namespace BF {

namespace {

int32_t ReadInt(rt::BinaryReader& reader) { return BinaryWRExtensions::Read7BitEncodedInt(reader); }

// A count of records that take at least one byte each: negative counts and
// counts beyond the bytes left are refused before anything is allocated.
int32_t ReadCount(rt::BinaryReader& reader, const char* what) {
    // Zero is a valid count. With 5 bytes left a count of 5 passes and 6 raises the end-of-stream
    // error.
    const int32_t n = ReadInt(reader);
    if (n < 0) throw rt::InvalidDataException(rt::Format("atlasinfo: the {0} count {1} is negative", what, n));
    rt::Stream& s = reader.BaseStream();
    if (s.CanSeek() && n > s.Length() - s.Position()) throw rt::EndOfStreamException();
    return n;
}

// Room to set aside for `n` records: only a stream that knows its length has
// had the count checked against its bytes; the others grow as records arrive.
size_t Reservable(rt::BinaryReader& reader, int32_t n) { return reader.BaseStream().CanSeek() ? size_t(n) : 0; }

// The returned reference points into the table's own list, so it holds only as long as the table
// does.
const std::string& ReadStr(const StrKeyReader& table, rt::BinaryReader& reader) {
    const int32_t index = ReadInt(reader);
    if (index < 0 || size_t(index) >= table.list.size())
        throw rt::IndexOutOfRangeException(
            rt::Format("atlasinfo: the string index {0} is outside the table of {1}", index, table.list.size()));
    return table.list[size_t(index)];
}

}  // namespace

const SpriteAtlasInfo::Paths& SpriteAtlasInfo::Empty() {
    static const Paths empty = std::make_shared<const std::vector<std::string>>();
    return empty;
}

void SpriteAtlasInfo::Init(const ReaderCallback& callback) {
    rt::Ref<rt::Stream> stream = ResourcesPack::FindBaseStream("atlasinfo");
    if (!stream) {
        LOG::Error("atlasinfo stream == null");
        return;
    }
    Read(stream, callback);
}

void SpriteAtlasInfo::Read(const rt::Ref<rt::Stream>& stream, const ReaderCallback& callback) {
    // Declared before the reader, so it runs after the reader is gone. It swallows errors from
    // Close because a throw from a destructor while another error is under way would end the
    // program.
    struct Closer {
        rt::Stream& s;
        ~Closer() {
            try {
                s.Close();
            } catch (...) {
            }
        }
    } closer{*stream};

    rt::BinaryReader reader(*stream);
    StrKeyReader table;
    table.Reader(reader);

    // Atlases and the sprites packed in them; a sprite keeps its first atlas.
    const int32_t atlases = ReadCount(reader, "atlas");
    for (int32_t a = 0; a < atlases; ++a) {
        const std::string& atlas = ReadStr(table, reader);
        const int32_t n = ReadCount(reader, "sprite");
        // Checked before the list is built, so a repeated atlas leaves the earlier one's sprites
        // untouched.
        if (atlasSprites.contains(atlas))
            throw rt::ArgumentException(rt::Format("atlasinfo: the atlas {0} is listed twice", atlas));
        auto sprites = std::make_shared<std::vector<std::string>>();
        sprites->reserve(Reservable(reader, n));
        // The map and the loop share this one vector, which is how sprites read before a damaged
        // record stay visible.
        atlasSprites.emplace(atlas, sprites);
        const Paths one = std::make_shared<const std::vector<std::string>>(1, atlas);
        for (int32_t i = 0; i < n; ++i) {
            const std::string& sprite = ReadStr(table, reader);
            // If atlas A lists x and atlas B lists x and y, B's list becomes "", "y", and both
            // maps still name A for x.
            if (assetPathToAtlas.contains(sprite)) {
                sprites->emplace_back();  // kept by its first atlas: a hole here
                continue;
            }
            assetPathToAtlas.emplace(sprite, one);
            sprites->push_back(sprite);
            spriteToAtlas.emplace(sprite, atlas);
        }
    }

    // Assets that use atlas sprites, with the atlases they need.
    const int32_t assets = ReadCount(reader, "asset");
    for (int32_t m = 0; m < assets; ++m) {
        const std::string& asset = ReadStr(table, reader);
        const int32_t k = ReadCount(reader, "atlas");
        auto needs = std::make_shared<std::vector<std::string>>();
        needs->reserve(Reservable(reader, k));
        // The list is filled before it enters the map, so an asset cut short in the middle is not
        // stored at all.
        for (int32_t i = 0; i < k; ++i) needs->push_back(ReadStr(table, reader));
        // Sprites share this map, so an asset path that already came in as a packed sprite also
        // counts as listed twice.
        if (!assetPathToAtlas.emplace(asset, std::move(needs)).second)
            throw rt::ArgumentException(rt::Format("atlasinfo: the asset {0} is listed twice", asset));
    }

    // The table is a local here, so the callback must copy what it wants to keep. The stream is
    // still open and is closed once the callback returns or throws.
    if (callback) callback(table, reader);
}

bool SpriteAtlasInfo::HasSprite(const std::string& assetPath) { return spriteToAtlas.contains(assetPath); }

// The pointer stays valid while further entries are added, but not past Release.
const std::string* SpriteAtlasInfo::GetAtlasOfSprite(const std::string& spritePath) {
    auto it = spriteToAtlas.find(spritePath);
    return it == spriteToAtlas.end() ? nullptr : &it->second;
}

// The caller shares ownership of the list, so it outlives Release.
SpriteAtlasInfo::Paths SpriteAtlasInfo::GetSpritesByAtlas(const std::string& atlasPath) {
    auto it = atlasSprites.find(atlasPath);
    return it == atlasSprites.end() ? Empty() : it->second;
}

SpriteAtlasInfo::Paths SpriteAtlasInfo::GetByAssetPath(const std::string& assetPath) {
    auto it = assetPathToAtlas.find(assetPath);
    return it == assetPathToAtlas.end() ? Empty() : it->second;
}

void SpriteAtlasInfo::Release() {
    assetPathToAtlas.clear();
    atlasSprites.clear();
    spriteToAtlas.clear();
}

}  // namespace BF
