#pragma once
// A red point: a badge on a panel's objects whose rules live in its hosted
// hot instance. The panel (or header part) that carries it begins it when
// shown and ends it when hidden. Registered "BF.RedPointPrompt".
#include "app/host/ILScriptor.h"

namespace BF {

class RedPointPrompt : public zel::ILScriptor {
public:
    // The hot "Begin" / "End" without argument; a missing method is logged.
    void Begin();
    void End();
};

}  // namespace BF
