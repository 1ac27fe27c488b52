#pragma once
// The scene-object side of the shared utility functions.
#include <string>

#include "engine/objects/SceneObject.h"

namespace Utility {

// The names from the object just below `root` down to `child`, joined with
// '/'; `root`'s own name is left out. When `root` is null or not an ancestor
// the path starts at the top of `child`'s tree. "" when root is child,
// "null" when child is null or destroyed.
std::string GetPath(const engine::SceneObject* root, const engine::SceneObject* child);

}  // namespace Utility
