#pragma once
// TerrainLoader: loads terrain object templates so that only the latest
// request is answered with an object; every earlier one receives none.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"

namespace BF {

class IAsset;

class TerrainLoader {
public:
    // Asset handles of a terrain and its effect (kept for hot code).
    class Loading : public rt::Instance {
    public:
        IAsset* effect = nullptr;
        IAsset* terrain = nullptr;
        int32_t loadCount = 2;
    };

    static inline int32_t assetId = 0;  // the number of the latest request

    // Loads the template resPath (short names through the "Bale" group).
    // When it arrives and this is still the latest request, onend receives an
    // inactive copy on the terrain layer; otherwise (or when the load failed)
    // onend receives null. onend may be empty.
    static void Load(const std::string& resPath, std::function<void(engine::SceneObject*)> onend);
};

}  // namespace BF
