// The sprite atlas table "atlasinfo" arrives in the resource set: the atlas
// sections and the sprite-name table behind them. Damage must come out as an
// exception with the stream closed, and never more names than sprites.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "FuzzCheck.h"
#include "resources/assets/SpriteAtlasInfo.h"
#include "resources/assets/SpritesLoad.h"
#include "runtime/Stream.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(data, size));
    try {
        BF::SpriteAtlasInfo::Read(stream, &BF::SpritesLoad::ReadSprites);
    } catch (const std::exception&) {
    }
    Check(stream->IsClosed());
    // Each sprite record takes at least three bytes.
    Check(BF::SpritesLoad::Count() <= size / 3);
    BF::SpritesLoad::Release();
    return 0;
}
