#pragma once
// Pooled click boxes for sprites, walls and buildings. The pool itself lives
// in the camera layer (it maps a hit back to the object a box stands for);
// this layer and the scene reach it through the provider the application
// installs at start. Without a provider no box is lent: Take answers null
// and logs once, and every operation on a null box does nothing.
#include "engine/math/Vector.h"
#include "runtime/RefCounted.h"

namespace engine {
class SpriteRenderer;
class Transform;
}  // namespace engine

namespace BF {

// One lent box. A box does not follow its target: owners refit it after a
// move. After Free the box belongs to the pool again and every further call
// on this record does nothing.
class ClickBox : public rt::RefCounted {
public:
    // Fits the box to the sprite's transform and size.
    virtual void Refit(engine::SpriteRenderer* sprite) = 0;
    // Fits the box to the transform with a centre offset and size (2D).
    virtual void Refit(engine::Transform* target, engine::Vector2 center, engine::Vector2 size) = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    // Back to the pool (switched off).
    virtual void Free() = 0;
    virtual bool isFree() const = 0;
};
using ClickBoxRef = rt::Ref<ClickBox>;

class IClickBoxProvider {
public:
    virtual ~IClickBoxProvider() = default;
    virtual ClickBoxRef Take(engine::SpriteRenderer* sprite) = 0;
    virtual ClickBoxRef Take(engine::Transform* target, engine::Vector2 center, engine::Vector2 size) = 0;
};

struct ClickBoxes {
    // Filled by the application at start (tests install fakes).
    static inline IClickBoxProvider* provider = nullptr;

    static ClickBoxRef Take(engine::SpriteRenderer* sprite);
    static ClickBoxRef Take(engine::Transform* target, engine::Vector2 center, engine::Vector2 size);
    // Frees the box and clears the caller's reference (null does nothing).
    static void Release(ClickBoxRef& box);
};

}  // namespace BF
