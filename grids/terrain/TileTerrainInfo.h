#pragma once
// TileTerrainInfo: data set in the scene for hot code (a stronghold object
// and the decoration templates placed by distance); stored data only.
#include <cstdint>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace BF {

class TileTerrainInfo : public engine::Behaviour {
public:
    class Data : public rt::Instance {
    public:
        engine::Handle<engine::SceneObject> prefab;
        float distance = 0;
        int32_t min = 0;
        int32_t max = 0;
    };

    engine::Handle<engine::SceneObject> stronghold;
    rt::ListOf<rt::Ref<Data>> datas;  // may be empty (null list)
};

}  // namespace BF
