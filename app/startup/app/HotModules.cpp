/*
 * Puts replaceable slots between the application and the loader zel::hotMgr. App::Init runs the
 * routine from InitDefault to its end and only then asks LoadFailure; App::OnDestroy calls
 * ReleaseAll. An emptied slot means nothing to do: an empty routine, no failure, no release.
 */
#include "app/startup/app/HotModules.h"

#include "app/startup/hot/hotMgr.h"

namespace BF {

std::function<rt::Routine()> HotModules::initDefault = &zel::hotMgr::InitDefault;
std::function<void()> HotModules::releaseAll = &zel::hotMgr::ReleaseAll;

namespace {
// Copies the loader's record, so the answer outlives the next ClearFailure.
std::optional<HotModules::Failure> LoaderFailure() {
    const auto& f = zel::hotMgr::LastFailure();
    if (!f) return std::nullopt;
    return HotModules::Failure{f->module, f->refused, f->reason};
}
}  // namespace

std::function<std::optional<HotModules::Failure>()> HotModules::loadFailure = &LoaderFailure;

rt::Routine HotModules::InitDefault() {
    // A failure of an earlier load (the update module's) is no answer for this one.
    zel::hotMgr::ClearFailure();
    if (!initDefault) return {};
    return initDefault();
}

std::optional<HotModules::Failure> HotModules::LoadFailure() {
    return loadFailure ? loadFailure() : std::nullopt;
}

void HotModules::ReleaseAll() {
    if (releaseAll) releaseAll();
}

void HotModules::Restore() {
    initDefault = &zel::hotMgr::InitDefault;
    releaseAll = &zel::hotMgr::ReleaseAll;
    loadFailure = &LoaderFailure;
}

}  // namespace BF
