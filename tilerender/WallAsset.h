#pragma once
// WallAsset: a designer wall set. A wall block steps `width` cells along x
// and `height` along y; its pieces are a pier and wall segments towards +x
// and +y, each described by one WallAsset::Sprite. A description without a
// sprite counts as none (no piece, no click box).
#include <cstdint>

#include "engine/content/ScriptableObject.h"
#include "engine/math/Vector.h"
#include "engine/render/Sprite.h"
#include "runtime/RefCounted.h"

namespace BF {

class WallAsset : public engine::ScriptableObject {
public:
    // One piece description.
    class Sprite final : public rt::Instance {
    public:
        engine::Handle<engine::Sprite> sprite;
        engine::Vector3 offset;      // x, y added to the block's local position
        engine::Vector2 sortOffset;  // added to the world x, y for the depth sort
        engine::Vector2 spriteSize;  // sliced draw size
    };
    using SpriteRef = rt::Ref<Sprite>;

    int32_t width = 1;
    int32_t height = 1;
    SpriteRef bigPier1;    // a block that gets no other pier
    SpriteRef bigPier2;    // a block whose only neighbour is at x - width
    SpriteRef xSmallPier;  // inside a run along x
    SpriteRef ySmallPier;  // inside a run along y
    SpriteRef xWall;       // towards the neighbour at x + width
    SpriteRef yWall;       // towards the neighbour at y + height

    // The description when it shows something, else null.
    static Sprite* Usable(const SpriteRef& s) { return s && s->sprite ? s.get() : nullptr; }
    // True when both steps are 1 or more; otherwise logs one error naming
    // `what`, the set and its sizes.
    bool CheckSteps(const char* what) const;
};

}  // namespace BF
