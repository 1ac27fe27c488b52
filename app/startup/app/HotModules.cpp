#include "app/startup/app/HotModules.h"

#include "app/startup/hot/hotMgr.h"

namespace BF {

std::function<rt::Routine()> HotModules::initDefault = &zel::hotMgr::InitDefault;
std::function<void()> HotModules::releaseAll = &zel::hotMgr::ReleaseAll;

rt::Routine HotModules::InitDefault() {
    if (!initDefault) return {};
    return initDefault();
}

void HotModules::ReleaseAll() {
    if (releaseAll) releaseAll();
}

void HotModules::Restore() {
    initDefault = &zel::hotMgr::InitDefault;
    releaseAll = &zel::hotMgr::ReleaseAll;
}

}  // namespace BF
