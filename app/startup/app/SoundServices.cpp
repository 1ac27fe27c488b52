/*
 * Connects the sound manager to the UI's click event and to the panels, and gives the application
 * its life cycle as function pointers. Create fills the click slots and the panels' sound slot
 * before it constructs the manager, so they are ready when its constructor runs. The panels' slot
 * looks the manager up through the App on each call, so it keeps no manager alive.
 */
#include "anim/SoundMgr.h"
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "ui/panels/PanelSeams.h"
#include "uiinput/EventHandler.h"

namespace BF {

void SoundServices::InstallClickHooks() {
    SoundMgr::addClickHook = [](SoundMgr::ClickHook hook, int32_t priority) -> int32_t {
        if (!hook) return 0;
        // The hook works on a ClickData built here, so its isOutValue has to be written back to
        // the event afterwards.
        return EventHandler::pointerClickHandler().Add(
            EventHandler::DataFn([hook = std::move(hook)](EventHandler::Data& d) {
                SoundMgr::ClickData data{d.go, d.eventData, d.isOutValue};
                const bool keep = hook(data);
                d.isOutValue = data.isOutValue;
                return keep;
            }),
            priority);
    };
    SoundMgr::removeClickHook = [](int32_t id) { EventHandler::pointerClickHandler().Remove(id); };
}

std::shared_ptr<SoundMgr> SoundServices::Create() {
    InstallClickHooks();
    // A panel's open sound goes to the App's sound manager while there is one.
    PanelSlots::playOnceSound = [](const std::string& name) {
        App* app = App::my();
        // The condition makes its own shared pointer, which holds the manager until the sound call
        // returns.
        if (const std::shared_ptr<SoundMgr>& sound = app ? app->soundMgr() : nullptr)
            sound->PlayOnceSound(name);
    };
    return std::make_shared<SoundMgr>();
}

void SoundServices::Update(SoundMgr& sound) {
    sound.Update();
}
void SoundServices::Release(SoundMgr& sound) {
    sound.Release();
}
void SoundServices::Destroy(SoundMgr& sound) {
    sound.Destroy();
}

void AppNeighbours::UseSound() {
    createSoundMgr = &SoundServices::Create;
    soundUpdate = &SoundServices::Update;
    soundRelease = &SoundServices::Release;
    soundDestroy = &SoundServices::Destroy;
}

}  // namespace BF
