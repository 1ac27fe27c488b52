#pragma once
// The services of subsystems that the application starts, steps and releases
// through function slots: physics, network, sound, tweens, animator sets, the
// skeletal runtime, the camera manager, the scene light,
// the input's Escape key, the UI system and the releases of the scene and UI
// helpers. Each is a function slot that its owner fills when it exists (the
// tween and animator-set slots start filled with this build's own); the
// App touches only filled slots (an empty creation slot leaves the App's
// service slot empty, and its per-frame and release steps are then skipped).
// The network's slots and its message-type reset are filled from the start;
// Clear empties them too. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/host/AppServices.h"
#include "engine/objects/Object.h"
#include "scene/ShadowUpdate.h"

namespace engine {
class Component;
class SceneObject;
}

namespace BF {

class App;

// The tween driver and the animator sets of this build: the defaults of
// their slots below (AnimationServices.cpp).
struct AnimationServices {
    // Switches the driver to stepping by hand and gives it (made on first use).
    static engine::Handle<engine::Component> CreateTweenDriver();
    static void TweenUpdate(engine::Component& driver);
    static void TweenLateUpdate(engine::Component& driver);
    static void TweenFixedUpdate(engine::Component& driver);
    static void AnimatorSetManual();
    static void AnimatorSetUpdateNow(float deltaTime);
    static void AnimatorSetDestroyAll();
    // The skeletal runtime stepped by hand; the spacing that callers (the
    // panel manager) asked for is kept across all four.
    static void SkeletonManual();
    static void SkeletonUpdate(float deltaTime);
    static void SkeletonLateUpdate(float deltaTime);
    static void SkeletonDestroyAll();
};

// The network services of this build: the defaults of their slots below
// (NetworkServices.cpp). The router and the socket are made over the App's
// queue and router made before them.
struct NetworkServices {
    static std::shared_ptr<Network::NetDispatcher> CreateNetDispatcher();
    static void NetDispatcherUpdate(Network::NetDispatcher& queue);
    static void NetDispatcherDestroy(Network::NetDispatcher& queue);
    static std::shared_ptr<Network::NetMgr> CreateNetMgr();
    static void NetMgrRelease(Network::NetMgr& mgr);
    static std::shared_ptr<Network::ILoginSocket> CreateSocket();
    static void SocketClose(Network::ILoginSocket& socket);
    static void IoServiceRelease();
};

// The engine's physics, stepped by hand: the defaults of the physics slots
// below (PhysicsServices.cpp).
struct PhysicsServices {
    static void Manual();
    static void Simulate3D(float deltaTime);
    static void Simulate2D(float deltaTime);
    // Destroys the shared root of the pooled click colliders, empties the pool.
    static void ReleaseClickColliders();
};

// The scene camera's input host over the application's input, panel
// manager and state switchers (CameraServices.cpp).
struct CameraServices {
    static void InstallHost();
    static void RemoveHost();
    // Installs the host, keeps the scene's camera manager as the template
    // (deactivated) and makes its copy "defaultCamera", the default and
    // current camera.
    static void SetupCameras(App& app);
    // Destroys the template and the current camera when it is a camera
    // manager; removes the host.
    static void DestroyCameras(App& app);
};

// The main scene's light (LightServices.cpp): the first active light found
// becomes the App's, with layer 20 added to its culling mask (other bits
// kept); at tear-down its object is destroyed.
struct LightServices {
    static void FindLight(App& app);
    static void DestroyLight(App& app);
};

// The input's Escape test and the release of the UI event hooks: the
// defaults of their slots below (AppNeighbours.cpp).
struct UIInputServices {
    static bool EscapeKeyUp();
    static void EventHandlerRelease();
};

// The UI root and the panel manager of this build: the defaults of the UI
// slots below (AppUI.cpp).
struct UIServices {
    // Sets the App's uiSystem to null, instantiates the template "UIRoot",
    // names it "UIRoot", activates it, keeps it across scene loads, takes its
    // first UISystem, shows the dialog panel and calls onEnd once the dialog
    // panel exists (dialogPanelReady).
    static void InitUISystem(App& app, std::function<void()> onEnd);
    static void ManualUpdate(UISystem& ui);
    static void ManualLateUpdate(UISystem& ui);
    static void DestroySelf(UISystem& ui);
    // Whether UIDialogPanel.instance exists (DialogPanelExists unless
    // replaced). Empty: start-up waits at the UI root (logged once).
    static bool DialogPanelExists();
    static inline std::function<bool()> dialogPanelReady = &UIServices::DialogPanelExists;
    // Makes the UI root from its template: RALoad::InstantiatePrefab unless
    // replaced (tests).
    using RootLoader = std::function<void(const std::string&, std::function<void(engine::SceneObject*)>)>;
    static RootLoader& rootLoader();
    // Gives the start scene UISystem.Get with the panel's isVisible.
    static void InstallStartSlots();
    // Gives the in-game resource check the busy overlay of the App's UI.
    static void InstallCheckVersionSeams();
};

// The scene's depth sort as the App releases it, and the scene camera the
// scene objects read, filled from App::currentCamera (SceneServices.cpp).
struct SceneServices {
    static void VirtualZUpdateRelease();
    // Puts the App's current camera behind the scene's camera slot.
    static void InstallSceneCamera();
};

// The sound manager of this build (SoundServices.cpp): made with the UI
// click hook slots and the panels' open sound routed to it.
struct SoundServices {
    static std::shared_ptr<SoundMgr> Create();
    static void Update(SoundMgr& sound);
    static void Release(SoundMgr& sound);
    static void Destroy(SoundMgr& sound);
    // Fills SoundMgr's click hook slots with the UI event hooks.
    static void InstallClickHooks();
};

struct AppNeighbours {
    // Physics: stepping by hand, then one 3D and one 2D step a frame
    // (filled with the engine's own).
    static inline std::function<void()> physicsManual = &PhysicsServices::Manual;
    static inline std::function<void(float)> physics3DSimulate = &PhysicsServices::Simulate3D;
    static inline std::function<void(float)> physics2DSimulate = &PhysicsServices::Simulate2D;

    // Network (filled with this build's own): the delivery queue, the
    // router over it and the connection over both; the transports' I/O
    // threads are released at tear-down after the socket is closed.
    static inline std::function<std::shared_ptr<Network::NetDispatcher>()> createNetDispatcher =
        &NetworkServices::CreateNetDispatcher;
    static inline std::function<void(Network::NetDispatcher&)> netDispatcherUpdate = &NetworkServices::NetDispatcherUpdate;
    static inline std::function<void(Network::NetDispatcher&)> netDispatcherDestroy =
        &NetworkServices::NetDispatcherDestroy;
    static inline std::function<std::shared_ptr<Network::NetMgr>()> createNetMgr = &NetworkServices::CreateNetMgr;
    static inline std::function<void(Network::NetMgr&)> netMgrRelease = &NetworkServices::NetMgrRelease;
    static inline std::function<std::shared_ptr<Network::ILoginSocket>()> createSocket = &NetworkServices::CreateSocket;
    static inline std::function<void(Network::ILoginSocket&)> socketClose = &NetworkServices::SocketClose;
    static inline std::function<void()> ioServiceRelease = &NetworkServices::IoServiceRelease;
    // NetProto.Help.ResetType: the network's message types and module names.
    static void NetProtoResetType();
    static inline std::function<void()> netProtoResetType{&AppNeighbours::NetProtoResetType};

    // Sound (filled with this build's own).
    static inline std::function<std::shared_ptr<SoundMgr>()> createSoundMgr = &SoundServices::Create;
    static inline std::function<void(SoundMgr&)> soundUpdate = &SoundServices::Update;
    static inline std::function<void(SoundMgr&)> soundRelease = &SoundServices::Release;
    static inline std::function<void(SoundMgr&)> soundDestroy = &SoundServices::Destroy;

    // The tween driver component (filled with this build's own).
    static inline std::function<engine::Handle<engine::Component>()> createTweenDriver =
        &AnimationServices::CreateTweenDriver;
    static inline std::function<void(engine::Component&)> tweenUpdate = &AnimationServices::TweenUpdate;
    static inline std::function<void(engine::Component&)> tweenLateUpdate = &AnimationServices::TweenLateUpdate;
    static inline std::function<void(engine::Component&)> tweenFixedUpdate = &AnimationServices::TweenFixedUpdate;

    // Animator sets (filled with this build's own) and the skeletal runtime,
    // stepped by hand.
    static inline std::function<void()> animatorSetManual = &AnimationServices::AnimatorSetManual;
    static inline std::function<void(float)> animatorSetUpdateNow = &AnimationServices::AnimatorSetUpdateNow;
    static inline std::function<void()> animatorSetDestroyAll = &AnimationServices::AnimatorSetDestroyAll;
    static inline std::function<void()> skeletonManual = &AnimationServices::SkeletonManual;
    static inline std::function<void(float)> skeletonUpdate = &AnimationServices::SkeletonUpdate;
    static inline std::function<void(float)> skeletonLateUpdate = &AnimationServices::SkeletonLateUpdate;
    static inline std::function<void()> skeletonDestroyAll = &AnimationServices::SkeletonDestroyAll;

    // The scene's camera manager: keeps it as the App's template, makes the
    // default camera (step 11 of the start-up). The scene's light: finds it
    // and sets it on the App, with layer 20 added to its culling mask.
    static inline std::function<void(App&)> setupCameras = &CameraServices::SetupCameras;
    static inline std::function<void(App&)> findLight = &LightServices::FindLight;
    // Destroys the App's camera objects and its light (tear-down steps 5, 6).
    static inline std::function<void(App&)> destroyCameras = &CameraServices::DestroyCameras;
    static inline std::function<void(App&)> destroyLight = &LightServices::DestroyLight;

    // Whether the Escape key was released in this frame.
    static inline std::function<bool()> escapeKeyUp = &UIInputServices::EscapeKeyUp;

    // The UI system (filled with this build's own): makes "UIRoot", sets
    // App::uiSystem and calls its second argument once the dialog panel
    // exists; the per-frame calls; the panel manager's DestroySelf.
    static inline std::function<void(App&, std::function<void()>)> initUISystem = &UIServices::InitUISystem;
    static inline std::function<void(UISystem&)> uiManualUpdate = &UIServices::ManualUpdate;
    static inline std::function<void(UISystem&)> uiManualLateUpdate = &UIServices::ManualLateUpdate;
    static inline std::function<void(UISystem&)> uiDestroySelf = &UIServices::DestroySelf;

    // Releases of the UI event handlers, the depth sorter, the shadow
    // updater and the shared click colliders.
    static inline std::function<void()> eventHandlerRelease = &UIInputServices::EventHandlerRelease;
    static inline std::function<void()> virtualZUpdateRelease = &SceneServices::VirtualZUpdateRelease;
    static inline std::function<void()> shadowUpdateRelease = &ShadowUpdate::Release;
    static inline std::function<void()> globalBoxCollider2DRelease = &PhysicsServices::ReleaseClickColliders;

    // Empties every slot (tests).
    static void Clear();
    // Fills the tween and animator-set slots with this build's own again.
    static void UseAnimation();
    // Fills the camera slots with this build's own again.
    static void UseCameras();
    // Fills the physics slots with the engine's own again.
    static void UsePhysics();
    // Fills the Escape test and the hook release with this build's own again.
    static void UseUIInput();
    // Fills the network slots with this build's own again.
    static void UseNetwork();
    // Fills the UI system's slots with this build's own again.
    static void UseUISystem();
    // Fills the sound slots with this build's own again.
    static void UseSound();
    // Fills the shadow updater's release with this build's own again.
    static void UseShadows() { shadowUpdateRelease = &ShadowUpdate::Release; }
};

}  // namespace BF
