/*
 * Spaces out child objects in local z by their local y: a virtual gather step fills a scratch
 * list, which one shared step then sorts, numbers and empties again.
 */
#include "scene/ItemSortZ.h"

#include <algorithm>

#include "engine/content/EngineTypes.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void ItemSortZ::Awake() {
    if (engine::Application::isPlaying()) engine::Object::Destroy(this);
}

void ItemSortZ::Gather() {
    childs.clear();
    for (engine::Transform* child : transform()->children()) childs.push_back(child);
}

// Sorts upwards but walks backwards, so with the defaults children at y 3, 2 and 1 get z -0.01,
// -0.02 and -0.03. x and y are written back as they were.
void ItemSortZ::SetZ() {
    std::sort(childs.begin(), childs.end(), [](const engine::Transform* a, const engine::Transform* b) {
        return a->localPosition().y < b->localPosition().y;
    });
    float z = startZ;
    for (auto it = childs.rbegin(); it != childs.rend(); ++it) {
        engine::Vector3 p = (*it)->localPosition();
        p.z = z;
        (*it)->localPosition(p);
        z += intervalZ;
    }
    // Raw pointers must not outlive the pass, since a child may be destroyed before the next one.
    childs.clear();
}

void ItemSortZ::Sort() {
    Gather();
    SetZ();
}

void ItemSortAllZ::AddChilds(engine::Transform& parent) {
    for (engine::Transform* child : parent.children()) childs.push_back(child);
}

// A marked child keeps its own z; its children are placed in its local space, one level down only.
void ItemSortAllZ::Gather() {
    childs.clear();
    for (engine::Transform* child : transform()->children()) {
        if (child->sceneObject()->GetComponent<ItemSortChildZ>())
            AddChilds(*child);
        else
            childs.push_back(child);
    }
}

void ItemSortChildZ::Awake() {
    if (engine::Application::isPlaying()) engine::Object::Destroy(this);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterItemSortZ) {
    using namespace BF;
    engine::ComponentClass<ItemSortZ>(m, "BF.ItemSortZ")
        .Base<engine::Behaviour>()
        .Field("startZ", &ItemSortZ::startZ)
        .Field("intervalZ", &ItemSortZ::intervalZ);
    // Inherits startZ and intervalZ through its base, so they are not listed again.
    engine::ComponentClass<ItemSortAllZ>(m, "BF.ItemSortAllZ").Base<ItemSortZ>();
    engine::ComponentClass<ItemSortChildZ>(m, "BF.ItemSortChildZ").Base<engine::Behaviour>();
}
