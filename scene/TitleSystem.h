#pragma once
// The scene's two name-plate systems as the UI sees them: each runs only
// while its `active` flag has no veto (the panel manager vetoes both under a
// full-screen panel, and on request). Their drawing comes with the name
// plates themselves. Registered "BF.Title2DSystem" and "BF.Title3DSystem".
#include "core/containers/BoolValue.h"
#include "engine/objects/Component.h"

namespace BF {

class Title2DSystem : public engine::Behaviour {
public:
    BoolValue active;
};

class Title3DSystem : public engine::Behaviour {
public:
    BoolValue active;
};

}  // namespace BF
