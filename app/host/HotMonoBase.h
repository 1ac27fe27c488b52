#pragma once
// BF::HotMonoBase: a host component class of its own name ("BF.HotMonoBase")
// that behaves exactly as zel::ILScriptor.
#include "app/host/ILScriptor.h"

namespace BF {

class HotMonoBase : public zel::ILScriptor {};

}  // namespace BF
