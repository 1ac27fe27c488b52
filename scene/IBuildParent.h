#pragma once
// The scene's building parent: the owner of its terrains, which hands out the
// scene's router.
#include "grids/diamond/IFindPathTask.h"
#include "runtime/Object.h"

namespace BF {

class IBuildParent {
public:
    virtual ~IBuildParent() = default;
    // The scene's router, or none before it is set up and after it is gone.
    virtual rt::Ref<IFindPathTask> findPathTask() = 0;
};

}  // namespace BF
