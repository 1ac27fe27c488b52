#pragma once
// Marks an object whose terrain data the editor tools export; no fields.
#include "engine/objects/Component.h"

namespace BF {

class TerrainDataExport : public engine::Behaviour {};

}  // namespace BF
