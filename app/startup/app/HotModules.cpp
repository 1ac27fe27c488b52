#include "app/startup/app/HotModules.h"

namespace BF {

rt::Routine HotModules::InitDefault() {
    co_return;
}

void HotModules::ReleaseAll() {}

}  // namespace BF
