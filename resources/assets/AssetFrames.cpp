/*
 * Puts callbacks on the timer manager's update list, where the callback's return type, void or
 * bool, separates a single run from a repeated one; without a manager the caller gets a null
 * handle.
 */
#include "resources/assets/AssetFrames.h"

#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"

namespace BF::assetframes {

namespace {
template <class F>
TimerFrame::Handle Add(F fn, const char* what) {
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("TimerMgrObj.Instance is null, {0} dropped!", what);
        return nullptr;
    }
    return mgr->AddUpdate(std::move(fn));
}
}  // namespace

TimerFrame::Handle Next(std::function<void()> fn, const char* what) { return Add(std::move(fn), what); }

TimerFrame::Handle While(std::function<bool()> fn, const char* what) { return Add(std::move(fn), what); }

}  // namespace BF::assetframes
