#pragma once
// An editing tool: renders its camera once and writes, for every active UI
// image under it, the block of that picture the image covers (lower-left
// corner at its anchored position, its size) as "<sprite name>.png" into
// "Assets/Arts/UIData/Images/BuiltIn/" below `projectRoot`. A sprite name
// that could leave the folder ("/", "\", "..", NUL) is refused; each file is
// written through a temporary and a rename.
#include <string>

#include "engine/objects/Component.h"
#include "engine/render/Camera.h"

namespace BF {

class BuiltInSpriteExport : public engine::Behaviour {
public:
    static inline const std::string folder = "Assets/Arts/UIData/Images/BuiltIn/";
    // Where the project's folders are; empty: the working directory.
    static inline std::string projectRoot;

    engine::Handle<engine::Camera> mainCamera;

    // The number of files written.
    int OnButton();
};

}  // namespace BF
