#pragma once
// The loading screen's side of one resource update: what the screen shows
// for each step of the updater, the questions before a download over mobile
// data and before a new program package, and the retry box after a failed
// attempt. The start-up sequence makes one per run and calls it each frame.
#include <cstdint>
#include <memory>

#include "app/startup/start/StartInit.h"
#include "resources/update/VersionUpdate.h"

namespace BF {

class StartInit::UIResourcesCheck {
public:
    explicit UIResourcesCheck(StartInit& si) : si(&si) {}

    engine::Handle<StartInit> si;
    bool isUpdateRes = false;
    VersionUpdate::Step currentStep = VersionUpdate::Step::Null;
    // A patch download of this size or more over mobile data asks first.
    static constexpr int64_t notify_size = 2097152;

    static float Speed(int64_t speed) { return StartInit::Speed(speed); }

    void OnShowUI(VersionUpdate& vu);
    void OnRepeatTask(DTATask& rt);
    void OnShowOpenUrl(VersionUpdate& vu);
    void OnDownPatching(VersionUpdate& vu);

private:
    // Gone with the check: a box button pressed after the update step ended does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace BF
