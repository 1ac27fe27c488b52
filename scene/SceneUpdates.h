#pragma once
// Switches of the scene's per-frame passes that the UI sets while a
// full-screen panel covers the scene: the depth sorter and the shadow updater
// skip their own pass while any bit is set (the shadow updater unless a bit
// of IsForceUpdate is set too). The passes themselves come with the scene
// objects. Main thread only.
#include "core/containers/IBit.h"
#include "scene/ShadowUpdate.h"
#include "scene/VirtualZUpdate.h"

namespace BF {


}  // namespace BF
