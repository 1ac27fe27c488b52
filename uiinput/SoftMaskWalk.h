#pragma once
// Depth-first walks of a subtree in child order (each object before its
// children) over one shared stack, re-entrant: a walk started inside a visit
// works above the outer walk's entries and leaves them as they were.
#include <vector>

#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"

namespace BF::softmask {

std::vector<engine::Transform*>& WalkStack();

// visit(SceneObject*) returns whether to descend into the object's children.
template <class F>
void Walk(engine::Transform* root, F&& visit) {
    if (!root) return;
    std::vector<engine::Transform*>& stack = WalkStack();
    const size_t base = stack.size();
    stack.push_back(root);
    while (stack.size() > base) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        if (!visit(t->sceneObject())) continue;
        for (int i = t->childCount() - 1; i >= 0; --i) stack.push_back(t->GetChild(i));
    }
}

}  // namespace BF::softmask
