#pragma once
// Finds the SDK adapter among the registered types by its AutoSDK marker.
#include "app/startup/sdk/ISDK.h"
#include "runtime/Object.h"

namespace BF {

class SDKFactory {
public:
    // The first framework type (registration order) that is a concrete class
    // marked AutoSDK with a static "CreateInstance": made, its isOpenLog set.
    // Null when there is none.
    static ISDK* CreateRealSDK(bool openLog);
    // Pairs an adapter with its hot-update class (AutoSDK.hotType): the hot
    // instance, whose non-public field "realSDK" holds the adapter; null
    // when no pairing succeeds.
    static rt::Object CreateSDK(bool openLog);
};

}  // namespace BF
