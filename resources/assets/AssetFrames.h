#pragma once
// Frame callbacks of the asset layers, all on TimerMgrObj::Instance()'s
// update list. Without a frame-callback manager the callback is dropped and
// an error names what was asked for; nothing is called.
#include <functional>

#include "core/timers/TimerFrame.h"

namespace BF::assetframes {

// Runs once on the next frame update.
TimerFrame::Handle Next(std::function<void()> fn, const char* what);
// Runs every frame update from the next one while it returns true.
TimerFrame::Handle While(std::function<bool()> fn, const char* what);

}  // namespace BF::assetframes
