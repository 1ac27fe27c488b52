#pragma once
// A panel asset's switch of its blurred-background wish: a panel whose
// startBlurExcep is off takes isOpen of the first active BlurOpen among its
// children at Init. Registered "BF.BlurOpen" (stored field isOpen).
#include "engine/objects/Component.h"

namespace BF {

class BlurOpen : public engine::Behaviour {
public:
    bool isOpen = true;
};

}  // namespace BF
