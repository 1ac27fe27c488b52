#pragma once
// GenWall: sprite renderers with a stored local position each, plus the
// counts and scales they were laid out with (all set with the object).
#include <cstdint>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/render/Renderer.h"
#include "runtime/Collections.h"
#include "runtime/Object.h"

namespace BF {

class GenWall : public engine::Behaviour {
public:
    class Item final : public rt::Instance {
    public:
        engine::Handle<engine::SpriteRenderer> sr;
        engine::Vector3 localPosition;
    };

    float scale = 0;
    int32_t xCount = 1;
    int32_t yCount = 1;
    float sourceScale = 0;
    rt::ArrayOf<rt::Ref<Item>> items;

    // The stored position of the first item showing `sr`, else its current
    // local position (zero for none).
    engine::Vector3 GetSourcePosition(engine::SpriteRenderer* sr) const;
};

}  // namespace BF
