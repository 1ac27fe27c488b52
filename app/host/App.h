#pragma once
// The application object: one per process, reachable as App::my() from every
// subsystem and from hot code. It holds the framework's services (slots that
// the start-up code fills), the application-wide events, the first-run
// marker, the frame-rate mode and the quitting flag. Its start-up, per-frame
// stepping and tear-down belong to the start-up code.
//
// Main thread only, except App::__AddMainThread__ and isQuit, which any
// thread may use.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "app/host/AppServices.h"
#include "app/host/RefType.h"
#include "core/events/ActionEvent.h"
#include "core/events/EventSet.h"
#include "core/timers/ITimerMgr.h"
#include "core/tasks/MainCoroutine.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/TimerMgrObj.h"
#include "runtime/Routine.h"
#include "engine/objects/Component.h"
#include "engine/objects/Event.h"
#include "engine/objects/Object.h"

namespace BF {

// An engine object seen through one of its interfaces; null once the object
// is destroyed. Made where the object's class is known: ObjectRef<ICamera>(cm).
template <class I>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(engine::Object* owner, I* iface) : owner_(owner), iface_(owner ? iface : nullptr) {}
    template <class C>
    requires(!std::is_same_v<C, engine::Object>) ObjectRef(C* object) : ObjectRef(object, object) {}

    I* get() const { return owner_ ? iface_ : nullptr; }
    I* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    engine::Handle<engine::Object> owner_;
    I* iface_ = nullptr;
};

enum class RefreshRate { RR_60 = 0, RR_30 = 1 };

class App {
public:
    static constexpr const char* isFirstRunKey = "__isFirstRun__";

    // Becomes App::my(). Main is the main-scene component (none in tools and tests).
    App() : App(engine::Handle<Main>()) {}
    template <class M>
    explicit App(M* m) : App(engine::Handle<Main>(m)) {}
    explicit App(engine::Handle<Main> m);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The one application object; null before the main scene made it and
    // after it has been torn down.
    static App* my() noexcept { return sMy.load(std::memory_order_acquire); }
    static bool isQuit() noexcept { return sIsQuit.load(std::memory_order_acquire); }
    static void isQuit(bool value) noexcept { sIsQuit.store(value, std::memory_order_release); }

    // Posts `func` to the application's main-thread queue. Any thread may
    // call it; the work is dropped when no App exists, none of its queue is
    // set, or the application is quitting.
    static void __AddMainThread__(std::function<void()> func);

    // The frame-rate mode. RR_60: vertical sync every frame, 60 frames a
    // second; RR_30: every second frame, 30. The start value is only stored.
    static RefreshRate refreshRate() noexcept { return refreshRate_; }
    static void refreshRate(RefreshRate value);
    // Asks the platform to quit.
    static void Quit();

    // ---- graphics tier (defined with the start-up code, which owns the shader levels)
    // The engine's active tier, 0 (lowest) to 2. Setting another tier switches
    // bloom (veto "Graphics" at tier 0), anti-aliasing (4 samples, or off at
    // tier 0) and the low shader level (on at tier 0), then raises
    // onTierChange; setting the current tier does nothing.
    static int32_t activeTier();
    static void activeTier(int32_t tier);
    // The render-texture format code for a camera: 0 (8-bit RGBA) without
    // high dynamic range; otherwise by tier: 2 gives 2 (16-bit float RGBA),
    // 1 gives 22 (11-11-10-bit float RGB), 0 gives 0.
    static int32_t GetCurrentFormat(const engine::Camera* camera);
    // Raised after each change of tier.
    static Ev::ActionEvent<> onTierChange;
    // The veto index of "Graphics" in the BoolValue name table.
    static const int32_t GraphicsKey;

    // The types of the loaded hot-update modules, in their order, through the
    // slot the hot-module host fills. Without it nothing is visited.
    using TypeVisitor = std::function<void(const rt::Type&)>;
    using TypeWalker = std::function<void(const TypeVisitor&)>;
    static void SetLogicTypes(TypeWalker walk);
    void ForEachLogicType(const TypeVisitor& func) const;

    // True on the first run after installation: the marker file is missing
    // from the local data folder (it is written then). Cached per App.
    bool isFirstRun();
    // The local data folder, ending in "/": the application's persistent folder.
    static std::string LocalBasePath();

    // ---- service slots
    const rt::Ref<zel::RefType>& refType() const { return refType_; }
    void refType(rt::Ref<zel::RefType> v) { refType_ = std::move(v); }
    // Setting it also gives WaitForSeconds its timer.
    const std::shared_ptr<ITimerMgr>& mainTimer() const { return mainTimer_; }
    void mainTimer(std::shared_ptr<ITimerMgr> v);
    const std::shared_ptr<MainCoroutine>& coroutine() const { return coroutine_; }
    void coroutine(std::shared_ptr<MainCoroutine> v) { coroutine_ = std::move(v); }
    std::shared_ptr<MsgDispatcher> mainDispatcher() const;
    void mainDispatcher(std::shared_ptr<MsgDispatcher> v);
    const std::shared_ptr<Network::NetDispatcher>& netDispatcher() const { return netDispatcher_; }
    void netDispatcher(std::shared_ptr<Network::NetDispatcher> v) { netDispatcher_ = std::move(v); }
    const std::shared_ptr<EventSet>& eventSet() const { return eventSet_; }
    void eventSet(std::shared_ptr<EventSet> v) { eventSet_ = std::move(v); }
    const std::shared_ptr<TimerMgrObj>& frameMgr() const { return frameMgr_; }
    void frameMgr(std::shared_ptr<TimerMgrObj> v) { frameMgr_ = std::move(v); }
    // The panel manager, a component on the UI root; null once the root is gone.
    UISystem* uiSystem() const { return uiSystem_.get(); }
    void uiSystem(engine::Handle<UISystem> v) { uiSystem_ = v; }
    Main* main() const { return main_.get(); }
    void main(engine::Handle<Main> v) { main_ = v; }
    const std::shared_ptr<Network::NetMgr>& netMgr() const { return netMgr_; }
    void netMgr(std::shared_ptr<Network::NetMgr> v) { netMgr_ = std::move(v); }
    const std::shared_ptr<Network::ILoginSocket>& socket() const { return socket_; }
    void socket(std::shared_ptr<Network::ILoginSocket> v) { socket_ = std::move(v); }
    const std::shared_ptr<SoundMgr>& soundMgr() const { return soundMgr_; }
    void soundMgr(std::shared_ptr<SoundMgr> v) { soundMgr_ = std::move(v); }
    CameraManager* cameraTemplate() const { return cameraTemplate_.get(); }
    void cameraTemplate(engine::Handle<CameraManager> v) { cameraTemplate_ = v; }
    ICamera* currentCamera() const { return currentCamera_.get(); }
    void currentCamera(ObjectRef<ICamera> v) { currentCamera_ = v; }
    ICamera* defaultCamera() const { return defaultCamera_.get(); }
    void defaultCamera(ObjectRef<ICamera> v) { defaultCamera_ = v; }
    engine::Light* light() const { return light_.get(); }
    void light(engine::Handle<engine::Light> v) { light_ = v; }
    // The tweening library's driver component, stepped by hand.
    engine::Component* tweenDriver() const { return tweenDriver_.get(); }
    void tweenDriver(engine::Handle<engine::Component> v) { tweenDriver_ = v; }

    // ---- start-up, frame loop and tear-down (defined with the start-up code)
    // The start-up routine: creates the services, loads the hot modules,
    // makes the camera and the UI root, then steps the logic type's Init.
    rt::Routine Init(std::string typeName);
    // Makes the UI root; `onEnd` once its dialog panel exists.
    void InitUISystem(std::function<void()> onEnd);
    void DestroyUISystem();
    void Update();
    void LateUpdate();
    // The tween driver's fixed step; the framework itself does not call it.
    void FixedUpdate();
    // Asks for a restart, carried out at the end of the next update.
    void BeginRestart() { isRestart = true; }
    void OnApplicationQuit();
    // Releases every service; its last step drops the App (App::my() reads null).
    void OnDestroy();
    void OnApplicationFocus(bool) {}
    void OnApplicationPause(bool) {}
    // Attaches OnBeforeRender to the engine while onBeforeRender has listeners.
    void CheckOnBeforeRender();
    void OnBeforeRender();

    // ---- events and flags
    Ev::ActionEvent<> onUpdate;        // end of each update
    Ev::ActionEvent<> onLateUpdate;    // near the end of each late update
    Ev::ActionEvent<> onBeforeRender;  // just before rendering, while it has listeners
    Ev::ActionEvent<> onEscapeKeyUp;   // the Escape key was released
    bool isRestart = false;
    bool isOnBeforeRender = false;
    std::optional<bool> isFirstRun_;

private:
    rt::Ref<zel::RefType> refType_;
    std::shared_ptr<ITimerMgr> mainTimer_;
    std::shared_ptr<MainCoroutine> coroutine_;
    std::shared_ptr<MsgDispatcher> mainDispatcher_;  // guarded by sLock: other threads post to it
    std::shared_ptr<Network::NetDispatcher> netDispatcher_;
    std::shared_ptr<EventSet> eventSet_;
    std::shared_ptr<TimerMgrObj> frameMgr_;
    engine::Handle<UISystem> uiSystem_;
    engine::Handle<Main> main_;
    std::shared_ptr<Network::NetMgr> netMgr_;
    std::shared_ptr<Network::ILoginSocket> socket_;
    std::shared_ptr<SoundMgr> soundMgr_;
    engine::Handle<CameraManager> cameraTemplate_;
    ObjectRef<ICamera> currentCamera_;
    ObjectRef<ICamera> defaultCamera_;
    engine::Handle<engine::Light> light_;
    engine::Handle<engine::Component> tweenDriver_;
    engine::Event<>::Listener beforeRenderLink_;  // the engine's before-render entry while attached
    bool restartBegun_ = false;                   // the restart's DestroySelf was called

    static inline std::atomic<App*> sMy{nullptr};
    static inline std::atomic<bool> sIsQuit{false};
    static inline RefreshRate refreshRate_ = RefreshRate::RR_60;
    // The App whose main timer WaitForSeconds uses, so that only it clears the
    // slot (an earlier App going away leaves a later one's timer). Main thread.
    static inline App* sWaitsOwner = nullptr;
    // Guards sMy's changes and the main dispatcher slot against posting threads.
    static std::mutex sLock;
};

}  // namespace BF
