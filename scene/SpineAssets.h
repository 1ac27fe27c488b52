#pragma once
// SpineAssets: the asset of a skeleton building with a separate shadow and
// platform: the skeleton data, and two sprites drawn as batched records at
// their offsets (either may be none).
#include "engine/animation/Skeleton.h"
#include "engine/content/ScriptableObject.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"

namespace BF {

class SpineAssets : public engine::ScriptableObject {
public:
    engine::Handle<engine::SkeletonDataAsset> asset;
    engine::Handle<engine::Sprite> shadow;
    engine::Vector2 shadow_offset;
    engine::Handle<engine::Sprite> platform;
    engine::Vector2 platform_offset;
};

}  // namespace BF
