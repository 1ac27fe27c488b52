// The decoration files over arbitrary bytes, read as a field file and as a
// block file: every input ends in a sound loader state or a logged format
// error, never a read out of bounds, a division by zero or an allocation
// sized by a count from the bytes. What a block keeps is sound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "FuzzCheck.h"
#include "engine/log/EngineLog.h"
#include "runtime/Format.h"
#include "runtime/Stream.h"
#include "scene/SceneDecorLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::EngineLog::SetConsole(false), true);
    (void)quiet;
    const std::span<const uint8_t> bytes(data, size);

    {
        BF::SceneDecorLoader loader;
        std::string error;
        const bool ok = loader.ReadField(bytes, error);
        fuzz::Check(ok == loader.isReady());
        fuzz::Check(ok ? error.empty() : !error.empty());
        if (ok) {
            fuzz::Check(loader.multiple >= 1);
            fuzz::Check(loader.zone->xCount >= 1 && loader.zone->xCount <= BF::SceneDecorLoader::MaxSectors);
            fuzz::Check(loader.zone->yCount >= 1 && loader.zone->yCount <= BF::SceneDecorLoader::MaxSectors);
            fuzz::Check(loader.strKey.list.size() <= size);
        } else {
            fuzz::Check(loader.multiple == 1 && loader.strKey.list.empty());
        }
    }

    BF::StrKeyReader table;
    table.list = {"decor/Tree", "decor/Rock", "decor/Bush"};
    BF::SceneDecorLoader::Block block;
    BF::DecorReader reader(bytes);
    try {
        block.Init(reader, table);
    } catch (const rt::EndOfStreamException&) {
    } catch (const rt::FormatError&) {
    }
    size_t placements = 0;
    for (const auto& [key, content] : block.contents) {
        fuzz::Check(content && content->Count() <= int32_t(table.list.size()));
        for (const auto& [name, positions] : content->resToPosition) {
            fuzz::Check(content->Find(name) == &positions);
            placements += positions.size();
        }
    }
    fuzz::Check(placements * 12 <= size);
    return 0;
}
