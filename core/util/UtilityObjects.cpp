#include "core/util/UtilityObjects.h"

#include <vector>

namespace Utility {

std::string GetPath(const engine::SceneObject* root, const engine::SceneObject* child) {
    if (!engine::IsAlive(child)) return "null";
    if (root == child) return "";
    const engine::Transform* stop = engine::IsAlive(root) ? root->transform() : nullptr;
    std::vector<const std::string*> names;
    for (const engine::Transform* t = child->transform(); t && t != stop; t = t->parent())
        names.push_back(&t->sceneObject()->name());
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) path += '/';
        path += **it;
    }
    return path;
}

}  // namespace Utility
