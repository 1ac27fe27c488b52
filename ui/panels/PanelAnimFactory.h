#pragma once
// Picks a panel's open and close animation from the animator set on its
// root object: none without a set or without animator data; the two-section
// player for exactly two sections; otherwise the set played forwards to open
// and backwards to close.
#include <memory>

#include "anim/IPanelAnim.h"
#include "engine/objects/SceneObject.h"

namespace BF {

class PanelAnimFactory {
public:
    static std::unique_ptr<IPanelAnim> Create(engine::SceneObject* root);
};

}  // namespace BF
