/*
 * Turns the updater's current step into loading-screen text, bar values and message boxes.
 * OnShowUI reads the step on each call, redraws progress for the running ones and starts one-time
 * actions only when the step differs from the last seen. Answers travel back through flags: the
 * box buttons set isContinue on the update or isRun on the task. Since a box can outlast what it
 * asks about, its callbacks hold weak references and check them when pressed.
 */
#include "app/startup/start/StartUIResources.h"

#include <algorithm>

#include "app/startup/sdk/AndroidHelper.h"
#include "app/startup/tasks/TryAgainTask.h"
#include "app/startup/start/StartText.h"
#include "core/util/UtilityText.h"
#include "device/Browser.h"
#include "device/Network.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/PatchUnite.h"
#include "runtime/Format.h"

namespace BF {

namespace {

bool OnMobileData() {
    return device::Network::internetReachability() == device::NetworkReachability::ReachableViaCarrierDataNetwork;
}

std::string Percent(float value) { return rt::Format("{0:0.00}", value); }

}  // namespace

void StartInit::UIResourcesCheck::OnShowUI(VersionUpdate& vu) {
    StartInit* s = si.get();
    if (!s) return;
    auto info = ABServerInfo::current();
    const bool quiet = info->isQuietUpdate;
    // The step is remembered before the switch, so a second call in the same step finds `changed`
    // false and neither installs nor asks again.
    const VersionUpdate::Step step = vu.CurrentStep();
    const bool changed = step != currentStep;
    currentStep = step;
    using Step = VersionUpdate::Step;
    switch (step) {
        case Step::DownPrograming: {
            // 0 while the size is not known; never below what was received.
            const int64_t now = std::max<int64_t>(vu.currentsize(), 0);
            const int64_t total = vu.downsize() > 0 ? std::max(vu.downsize(), now) : 0;
            // An unknown size gives total 0, which would divide by zero, so the bar stays at 0
            // while the text still shows the received amount and the speed.
            const float p = total != 0 ? float(double(now) / double(total)) : 0.0f;
            s->UpdateSliderAndText(
                StartText(info->installApkContent, Utility::ToMb(total), Utility::ToMb(now), Utility::ToMb(vu.downspeed())),
                p);
            break;
        }
        case Step::InstallProgram:
            if (changed) AndroidHelper::InstallApk(vu.install_apk_file());
            break;
        case Step::ShowProgramUrl:
            if (changed) OnShowOpenUrl(vu);
            break;
        case Step::DownPatching: {
            // The entering call only decides about mobile data and draws no progress. It comes
            // before the quiet check because a quiet update needs isContinue or the question too.
            if (changed) {
                OnDownPatching(vu);
                break;
            }
            if (quiet) break;
            // The bytes received against the larger of them and the server's
            // sizes: a wrong size never shows above 100 % or below 0.
            const int64_t now = std::max<int64_t>(vu.currentsize(), 0), total = std::max(vu.downsize(), now);
            float p = total >= 1 ? float(double(now) / double(total)) : 0.0f;
            // Text and bar share this floor: 10 of 100 received gives 0.1, raised to 0.3 and shown
            // as 30.00, while 50 of 100 stays 0.5.
            p = std::max(p, 0.3f);
            s->UpdateSliderAndText(StartText(info->resContent, Utility::ToMb(now), Utility::ToMb(total),
                                              Utility::ToMb(vu.downspeed()), Percent(p * 100.0f)),
                                   p);
            break;
        }
        case Step::UnpackPatching: {
            if (quiet) break;
            auto unzip = vu.decormpressInfo();
            // Without unpack information yet, the line shows progress 0 and no file name.
            const float p = unzip ? unzip->progress() : 0.0f;
            s->UpdateSliderAndText(
                StartText(info->uncompressPatch, unzip ? unzip->file() : std::string(), Percent(p * 100.0f)), p);
            break;
        }
        case Step::InstallPatching: {
            // Set ahead of the quiet check, so a quiet update records that it reached installing
            // as well.
            isUpdateRes = true;
            if (quiet) break;
            auto unite = vu.patchunite();
            s->UpdateSliderAndText(
                StartText(info->instalContent, unite ? unite->current() : 0, unite ? unite->total() : 0), -1);
            break;
        }
        default: break;
    }
}

// Either sets isContinue at once or leaves that to the box button. A size equal to notify_size
// already asks.
void StartInit::UIResourcesCheck::OnDownPatching(VersionUpdate& vu) {
    StartInit* s = si.get();
    if (!s) return;
    if (OnMobileData() && vu.downsize() >= notify_size) {
        auto info = ABServerInfo::current();
        std::weak_ptr<VersionUpdate> run = vu.weak_from_this();
        s->dialog->Show(info->mobileTitle, StartText(info->mobileContent, Utility::ToMb(vu.downsize())), info->mobileBtn,
                        [run] {
                            if (auto r = run.lock()) r->isContinue = true;
                        });
        return;
    }
    vu.isContinue = true;
}

void StartInit::UIResourcesCheck::OnShowOpenUrl(VersionUpdate& vu) {
    StartInit* s = si.get();
    if (!s) return;
    auto info = ABServerInfo::current();
    std::weak_ptr<VersionUpdate> run = vu.weak_from_this();
    engine::Handle<StartInit> owner = si;
    s->dialog->Show(info->programTitle, info->programContent, info->programBtn, [run, owner]() -> bool {
        auto r = run.lock();
        if (!r) return true;
        // Read when the button is pressed, not when the box opens, so the server info current at
        // that moment decides.
        if (ABServerInfo::current()->isInstallApk) {
            r->isContinue = true;
            return true;
        }
        std::optional<ProgramVersion::Data> data = r->programData();
        const std::string url = data ? data->url : std::string();
        // The scene's own onOpenURL goes first; the device browser takes over when the scene is
        // gone or has no handler. isContinue stays untouched on this path.
        StartInit* si = owner.get();
        if (si && si->onOpenURL)
            si->onOpenURL(url);
        else
            device::Browser::OpenURL(url);
        return false;
    });
}

void StartInit::UIResourcesCheck::OnRepeatTask(DTATask& rt) {
    StartInit* s = si.get();
    if (!s) return;
    auto info = ABServerInfo::current();
    // The task lives as long as this check (both belong to the update step).
    DTATask* task = &rt;
    std::weak_ptr<int> alive = alive_;
    s->dialog->Show(info->errorTitle, info->errorContent, info->errorBtn, [this, task, alive] {
        // Must come before any use of `this` or `task`, as both may be destroyed by the time the
        // button is pressed.
        if (alive.expired()) return;
        isUpdateRes = false;
        // Back to Null so that the retry counts as entering its step: a second DownPatching runs
        // OnDownPatching again instead of going straight to progress.
        currentStep = VersionUpdate::Step::Null;
        task->isRun = true;
    });
}

}  // namespace BF
