#pragma once
// Marks the root object of the lock blocks for the editor tools; no fields.
#include "engine/objects/Component.h"

namespace BF {

class LockBlockRoot : public engine::Behaviour {};

}  // namespace BF
