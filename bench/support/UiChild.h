#pragma once
// A UI child of a given size at a given anchored position, for the UI benchmarks.
#include "engine/math/Vector.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/Transform.h"

namespace bench {

inline engine::RectTransform* UiChild(engine::Transform* parent, engine::Vector2 size, engine::Vector2 pos) {
    auto* go = engine::SceneObject::CreateUI("g");
    go->transform()->SetParent(parent, false);
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    return rt;
}

}  // namespace bench
