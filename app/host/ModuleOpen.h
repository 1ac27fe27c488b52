#pragma once
// Hosts a hot instance whose "Begin" and "End" run when a module's open
// check begins and ends (a panel shows or hides, a header part is shown or
// released). Registered "BF.ModuleOpen".
#include "app/host/ILScriptor.h"

namespace BF {

class ModuleOpen : public zel::ILScriptor {
public:
    // The hot "Begin" / "End" without argument; a missing method is logged.
    void Begin();
    void End();
};

}  // namespace BF
