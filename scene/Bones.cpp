/*
 * Looks up transforms by name below a root and remembers each answer. GetBone asks its map first
 * and falls back on FindByName, which walks the children with its own stack and never tests the
 * root's own name.
 */
#include "scene/Bones.h"

#include <vector>

#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

engine::Transform* Bones::GetBone(const std::string& name) {
    engine::Transform* r = root.get();
    if (!r) return nullptr;
    auto it = bones.find(name);
    if (it != bones.end()) return it->second.get();
    engine::Transform* found = FindByName(r, name);
    // A null is kept as well, so a bone added later under this name is found only once its entry
    // is erased from the map.
    bones.emplace(name, engine::Handle<engine::Transform>(found));
    return found;
}

engine::Transform* Bones::FindByName(engine::Transform* root, const std::string& name) {
    if (!root) return nullptr;
    // Depth first without recursion: a deep hierarchy does not grow the stack.
    std::vector<std::pair<engine::Transform*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto& [t, next] = stack.back();
        if (next >= t->childCount()) {
            stack.pop_back();
            continue;
        }
        // The increment goes through the reference into the stack entry, so the walk resumes at
        // the next sibling. The emplace_back below may invalidate that reference; it is fetched
        // anew each round.
        engine::Transform* child = t->GetChild(next++);
        if (!child) continue;
        if (child->sceneObject()->name() == name) return child;
        stack.emplace_back(child, 0);
    }
    return nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBones) {
    using BF::Bones;
    rt::Class<Bones>(m, "BF.Bones")
        .Ctor<engine::Handle<engine::Transform>>()
        .Field("root", &Bones::root)
        .Method(
            "GetBone",
            +[](Bones& b, std::string name) { return engine::Handle<engine::Transform>(b.GetBone(name)); })
        .StaticMethod(
            "FindByName", +[](engine::Handle<engine::Transform> root, std::string name) {
                return engine::Handle<engine::Transform>(Bones::FindByName(root.get(), name));
            });
}
