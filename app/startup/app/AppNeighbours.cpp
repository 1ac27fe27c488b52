/*
 * Empties and refills the static function slots through which the application reaches its
 * subsystems, and defines the small input services that serve as defaults. The slots are shared by
 * the whole process, so a cleared or replaced one stays that way until a Use function or a direct
 * assignment fills it again.
 */
#include "app/startup/app/AppNeighbours.h"

#include "net/codec/NetProtoHelp.h"
#include "engine/input/Input.h"
#include "uiinput/EventHandler.h"
#include "uiinput/InputSystem.h"

namespace BF {

void AppNeighbours::NetProtoResetType() { Network::NetProto::Help::ResetType(); }

// A slot added to the class needs a line here too, or it stays filled after a Clear. Calling an
// empty std::function throws, so callers must test a slot first.
void AppNeighbours::Clear() {
    physicsManual = nullptr;
    physics3DSimulate = nullptr;
    physics2DSimulate = nullptr;
    createNetDispatcher = nullptr;
    netDispatcherUpdate = nullptr;
    netDispatcherDestroy = nullptr;
    createNetMgr = nullptr;
    netMgrRelease = nullptr;
    createSocket = nullptr;
    socketClose = nullptr;
    ioServiceRelease = nullptr;
    netProtoResetType = nullptr;
    createSoundMgr = nullptr;
    soundUpdate = nullptr;
    soundRelease = nullptr;
    soundDestroy = nullptr;
    createTweenDriver = nullptr;
    tweenUpdate = nullptr;
    tweenLateUpdate = nullptr;
    tweenFixedUpdate = nullptr;
    animatorSetManual = nullptr;
    animatorSetUpdateNow = nullptr;
    animatorSetDestroyAll = nullptr;
    skeletonManual = nullptr;
    skeletonUpdate = nullptr;
    skeletonLateUpdate = nullptr;
    skeletonDestroyAll = nullptr;
    setupCameras = nullptr;
    findLight = nullptr;
    destroyCameras = nullptr;
    destroyLight = nullptr;
    escapeKeyUp = nullptr;
    initUISystem = nullptr;
    uiManualUpdate = nullptr;
    uiManualLateUpdate = nullptr;
    uiDestroySelf = nullptr;
    eventHandlerRelease = nullptr;
    virtualZUpdateRelease = nullptr;
    shadowUpdateRelease = nullptr;
    globalBoxCollider2DRelease = nullptr;
}

bool UIInputServices::EscapeKeyUp() { return InputSystem::GetKeyUp(engine::KeyCode::Escape); }
void UIInputServices::EventHandlerRelease() { EventHandler::Release(); }

// Restores only these four slots; a replaced dialogPanelReady or root loader in UIServices stays
// in place.
void AppNeighbours::UseUISystem() {
    initUISystem = &UIServices::InitUISystem;
    uiManualUpdate = &UIServices::ManualUpdate;
    uiManualLateUpdate = &UIServices::ManualLateUpdate;
    uiDestroySelf = &UIServices::DestroySelf;
}

void AppNeighbours::UseUIInput() {
    escapeKeyUp = &UIInputServices::EscapeKeyUp;
    eventHandlerRelease = &UIInputServices::EventHandlerRelease;
}

}  // namespace BF
