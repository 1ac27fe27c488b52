#pragma once
// Atlas frame data for models and one frame of it shown on a skinned model:
// ModelAnim writes the three atlas values on the shared material of the
// first skinned mesh renderer below its object (the material's main texture
// and the frame's atlas give the sizes). Main thread only.
#include <cstdint>
#include <string>

#include "anim/AnimAtlasInfo.h"
#include "engine/content/ScriptableObject.h"
#include "engine/objects/Component.h"

namespace BF {

// A data asset holding a model's atlas frames (filled by the content tools).
class ModelAnimAsset final : public engine::ScriptableObject {
public:
    AnimAtlasInfo atlas;
};

class ModelComponent final : public engine::Behaviour {
public:
    engine::Handle<ModelAnimAsset> asset;
};

class ModelAnim final : public engine::Behaviour {
public:
    engine::Handle<ModelAnimAsset> asset;
    std::string Name;
    int32_t frame = 0;

    // Shows frame `frame` of animation `Name`; nothing without an asset, a
    // renderer, its material or the frame's atlas.
    void UpdateFrame();
};

}  // namespace BF
