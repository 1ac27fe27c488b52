#pragma once
// The scene camera as the rest of the framework sees it. Implementations are
// components; the application keeps the current one as ObjectRef<ICamera>.
#include "core/containers/BoolValue.h"

namespace BF {

class ICamera {
public:
    virtual ~ICamera() = default;
    // The scene camera renders only while this flag has no veto.
    virtual BoolValue& active() = 0;
};

}  // namespace BF
