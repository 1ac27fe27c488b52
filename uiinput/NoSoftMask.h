#pragma once
// Keeps the renderers of its subtree out of a SoftMaskModle above it.
#include "engine/objects/Component.h"

namespace BF {

class NoSoftMask : public engine::Behaviour {};

}  // namespace BF
