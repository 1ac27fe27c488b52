#pragma once
// The asset of a building drawn with a separate shadow: the main sprite, the
// shadow sprite (or none), a click mask kept for the game rules and the
// shadow's offset from the sprite.
#include "engine/content/ScriptableObject.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"
#include "tilerender/TextureAlphaAsset.h"

namespace BF {

class SSAssets : public engine::ScriptableObject {
public:
    engine::Handle<engine::Sprite> normal;
    engine::Handle<engine::Sprite> shadow;
    engine::Handle<TextureAlphaAsset> click;
    engine::Vector2 shadowOffset;
};

}  // namespace BF
