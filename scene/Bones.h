#pragma once
// Bones found by name under a root: a depth-first search (each child's name
// tested before its own subtree, children in order) whose answers, absent
// ones included, are kept.
#include <string>
#include <unordered_map>

#include "engine/objects/Transform.h"
#include "runtime/Object.h"

namespace BF {

class Bones final : public rt::Instance {
public:
    Bones() = default;
    explicit Bones(engine::Transform* root) : root(root) {}
    explicit Bones(engine::Handle<engine::Transform> root) : root(std::move(root)) {}

    engine::Handle<engine::Transform> root;
    std::unordered_map<std::string, engine::Handle<engine::Transform>> bones;

    // Null without a root; a kept answer (a kept null too); else searched and kept.
    engine::Transform* GetBone(const std::string& name);
    static engine::Transform* FindByName(engine::Transform* root, const std::string& name);
};

}  // namespace BF
