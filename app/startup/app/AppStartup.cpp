// The application's start-up routine, frame loop, quitting and tear-down
// (the App members that step the services of every subsystem).
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/host/App.h"
#include "app/host/ILScriptor.h"
#include "app/startup/app/AppNeighbours.h"
#include "app/startup/app/HotModules.h"
#include "app/startup/app/Main.h"
#include "app/startup/app/StartupResources.h"
#include "app/startup/graphics/GraphicsTier.h"
#include "app/startup/hot/FieldNames.h"
#include "app/startup/start/StartInit.h"
#include "app/startup/start/StartWatch.h"
#include "core/lang/Lang.h"
#include "core/lang/LangFactory.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/log/Log.h"
#include "core/threads/MagicThread.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "core/util/UtilityValue.h"
#include "engine/loop/Player.h"
#include "resources/assets/FontLoad.h"
#include "resources/packs/ResourcesPack.h"

namespace BF {

namespace {

using N = AppNeighbours;

// How long start-up waits for a language that never gets ready (its
// translation file is missing) before it goes on with it.
constexpr float kLanguageWaitSeconds = 10.0f;

template <class F, class... A>
void Call(const F& slot, A&&... a) {
    if (slot) slot(std::forward<A>(a)...);
}

// Start-up cannot go on without the hot code: the start scene's error box
// with the reason (its button asks a restart), instead of a loading screen
// that stays up.
void ShowErrorBox(const std::string& reason) {
    if (StartInit* start = StartInit::instance())
        start->DoError(reason, [] {
            if (App* app = App::my()) app->BeginRestart();
        });
    else
        Log::Error("App.Init: no start scene to show the error box");
}

void EndInErrorBox(const std::string& reason) {
    Log::Error("App.Init: the hot code cannot start, start-up stops: " + reason);
    ShowErrorBox(reason);
}

// A later step that throws ends start-up the same way, naming the step.
void EndInErrorBox(const char* step, const std::string& what) {
    const std::string reason = std::string(step) + " failed: " + what;
    Log::Error("App.Init: start-up stops: " + reason);
    ShowErrorBox(reason);
}

}  // namespace

rt::Routine App::Init(std::string typeName) {
    StartupResources::Start();
    // 1-4: physics, bloom, animator sets and skeletons by hand.
    Call(N::physicsManual);
    Bloom::DefaultOpen(false);
    Call(N::animatorSetManual);
    Call(N::skeletonManual);
    onBeforeRender.Release();

    // 5: the serializer's field names; without them nothing could be decoded.
    if (!zel::LoadFieldNames()) {
        Log::Error("App.Init: no field-name table, start-up stops");
        co_return;
    }

    // 6: the services, in this order.
    MainTimer::CreateInstance();
    mainTimer(MainTimer::Instance());
    mainDispatcher(std::make_shared<MsgDispatcher>());
    if (N::createNetDispatcher) netDispatcher(N::createNetDispatcher());
    if (N::createNetMgr) netMgr(N::createNetMgr());
    if (N::createSocket) socket(N::createSocket());
    eventSet(std::make_shared<EventSet>());
    if (N::createSoundMgr) soundMgr(N::createSoundMgr());
    TimerMgrObj::CreateInstance();
    frameMgr(TimerMgrObj::Instance());
    MainCoroutine::CreateInstance();
    coroutine(MainCoroutine::Instance());
    if (N::createTweenDriver) tweenDriver(N::createTweenDriver());

    // 7: the hot-update modules, run to their end.
    if (rt::Routine hot = HotModules::InitDefault(); hot.Valid()) co_yield std::move(hot);
    // Without the hot code nothing can go on: the start-up ends in the error
    // box instead of stopping in a later step with the loading screen up. A
    // refused module makes its pack count as damaged (a local merged pack is
    // deleted, so the next start fetches the patch again).
    if (std::optional<HotModules::Failure> failure = HotModules::LoadFailure()) {
        std::string reason = failure->reason;
        if (failure->refused && !failure->module.empty())
            if (auto deleted = ResourcesPack::DeleteDamagedPack("Data/" + failure->module, failure->reason))
                reason += "; the damaged pack " + *deleted + " was deleted, the next start fetches it again";
        EndInErrorBox(reason);
        co_return;
    }

    // 8: the network's message types. They come from the hot code, so a
    // module that lacks them ends start-up the same way.
    try {
        Call(N::netProtoResetType);
    } catch (const std::exception& e) {
        EndInErrorBox(e.what());
        co_return;
    }

    // 9-14 run inside one guard: what a step throws ends start-up in the
    // error box with the step and the reason, as a failure above does,
    // instead of a routine that stops with the loading screen up. (The logic
    // type's own Init routine is stepped through SafeMoveNext, which logs and
    // ends it.)
    const char* step = "the language";
    std::optional<std::string> failure;
    try {
        // 9: the language, unless it is the built-in one.
        if (SystemLanguageConfig::lang != engine::SystemLanguage::ChineseSimplified) {
            std::shared_ptr<ILang> lang = LangFactory::Create(SystemLanguageConfig::lang);
            Lang::SetLang(lang);
            const float since = TimeReal::realtimeSinceStartup();
            while (lang && !lang->isDone()) {
                if (TimeReal::realtimeSinceStartup() - since >= kLanguageWaitSeconds) {
                    Log::Error("App.Init: the language {0} is not ready after {1} s, start-up goes on",
                               static_cast<int>(SystemLanguageConfig::lang), kLanguageWaitSeconds);
                    break;
                }
                co_yield nullptr;
            }
        }

        // 10-12: fonts, cameras, the light.
        step = "the fonts";
        FontLoad::Init();
        step = "the cameras";
        Call(N::setupCameras, *this);
        step = "the light";
        Call(N::findLight, *this);

        // 13: the UI root.
        step = "the UI root";
        {
            auto ended = std::make_shared<bool>(false);
            InitUISystem([ended] { *ended = true; });
            while (!*ended) co_yield nullptr;
        }

        // 14: the logic type's Init, stepped once a frame until it ends.
        step = "the logic type's Init";
        refType(zel::RefType::Create(typeName));
        if (!refType_) co_return;
        rt::Object result = refType_->InvokeMethodReturn("Init", rt::Object(this));
        if (rt::Routine* routine = rt::BoxedRoutine::Of(result)) {
            while (Utility::SafeMoveNext(*routine)) co_yield nullptr;
        }
        StartWatch::AppInitEnd();
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "an exception of unknown type";
    }
    if (failure) EndInErrorBox(step, *failure);
}

void App::InitUISystem(std::function<void()> onEnd) {
    uiSystem(nullptr);
    if (N::initUISystem) {
        N::initUISystem(*this, std::move(onEnd));
        return;
    }
    static bool logged = false;
    if (!logged) {
        logged = true;
        Log::Error("App.InitUISystem: no UI system in this build, start-up waits for it");
    }
}

void App::DestroyUISystem() {
    UISystem* ui = uiSystem_.get();
    uiSystem_.reset();
    if (ui) Call(N::uiDestroySelf, *ui);
}

void App::Update() {
    const float dt = TimeReal::deltaTime();
    Call(N::physics3DSimulate, dt);
    Call(N::physics2DSimulate, dt);
    // Held for the call: a result may tear the application down.
    if (std::shared_ptr<Network::NetDispatcher> net = netDispatcher_) Call(N::netDispatcherUpdate, *net);
    if (std::shared_ptr<MsgDispatcher> queue = mainDispatcher()) queue->Update();
    if (mainTimer_) mainTimer_->CheckTimer();
    if (soundMgr_) Call(N::soundUpdate, *soundMgr_);
    if (UISystem* ui = uiSystem()) Call(N::uiManualUpdate, *ui);
    if (frameMgr_) frameMgr_->Update();
    if (coroutine_) coroutine_->Update();
    if (engine::Component* tween = tweenDriver()) Call(N::tweenUpdate, *tween);
    Call(N::skeletonUpdate, dt);
    if (N::escapeKeyUp && N::escapeKeyUp()) onEscapeKeyUp.Invoke();
    onUpdate.Invoke();
    if (isRestart && !restartBegun_) {
        restartBegun_ = true;
        if (Main* m = main())
            m->DestroySelf(&Main::LoadStartSceneNextFrame);
        else
            Log::Error("App.Update: a restart was asked but there is no main-scene component");
    }
}

void App::LateUpdate() {
    const float dt = TimeReal::deltaTime();
    if (frameMgr_) frameMgr_->LateUpdate();
    if (engine::Component* tween = tweenDriver()) Call(N::tweenLateUpdate, *tween);
    Call(N::animatorSetUpdateNow, dt);
    Call(N::skeletonLateUpdate, dt);
    if (UISystem* ui = uiSystem()) Call(N::uiManualLateUpdate, *ui);
    onLateUpdate.Invoke();
    CheckOnBeforeRender();
}

void App::FixedUpdate() {
    if (engine::Component* tween = tweenDriver()) Call(N::tweenFixedUpdate, *tween);
}

void App::CheckOnBeforeRender() {
    const bool wanted = onBeforeRender.Count() > 0;
    if (wanted == isOnBeforeRender) return;
    engine::Player* player = engine::Player::current();
    if (wanted) {
        if (!player) return;
        App* self = this;
        beforeRenderLink_ = player->onBeforeRender.AddListener([self] {
            if (App::my() == self) self->OnBeforeRender();
        });
        isOnBeforeRender = true;
    } else {
        if (player && beforeRenderLink_) player->onBeforeRender.RemoveListener(beforeRenderLink_);
        beforeRenderLink_.reset();
        isOnBeforeRender = false;
    }
}

void App::OnBeforeRender() {
    onBeforeRender.Invoke();
}

void App::OnApplicationQuit() {
    isQuit(true);
    zel::ILScriptor::isQuit = true;
    Log::Warning("OnApplicationQuit");
    if (refType_) refType_->TryInvokeMethod("OnApplicationQuit");
    if (std::shared_ptr<Network::ILoginSocket> s = std::move(socket_)) Call(N::socketClose, *s);
    socket_.reset();
    if (std::shared_ptr<SoundMgr> s = std::move(soundMgr_)) Call(N::soundRelease, *s);
    soundMgr_.reset();
}

void App::OnDestroy() {
    // 1-2: the logic instance, then the UI.
    if (refType_) refType_->InvokeMethod("OnDestroy");
    DestroyUISystem();
    // 3: the services, one after the other.
    if (std::shared_ptr<Network::NetMgr> s = std::move(netMgr_)) Call(N::netMgrRelease, *s);
    if (std::shared_ptr<MainCoroutine> s = std::move(coroutine_)) s->Release();
    if (std::shared_ptr<MsgDispatcher> s = mainDispatcher()) {
        s->Release();
        mainDispatcher(nullptr);
    }
    if (std::shared_ptr<Network::NetDispatcher> s = std::move(netDispatcher_)) Call(N::netDispatcherDestroy, *s);
    if (std::shared_ptr<EventSet> s = std::move(eventSet_)) s->removeAllEvents();
    if (std::shared_ptr<TimerMgrObj> s = std::move(frameMgr_)) s->DestroySelf();
    // 4: socket and sound; then the transports' I/O threads, which nothing
    // needs once the socket is closed (they start again on the next use).
    if (std::shared_ptr<Network::ILoginSocket> s = std::move(socket_)) Call(N::socketClose, *s);
    Call(N::ioServiceRelease);
    if (std::shared_ptr<SoundMgr> s = std::move(soundMgr_)) Call(N::soundDestroy, *s);
    // 5-6: cameras and the light.
    Call(N::destroyCameras, *this);
    cameraTemplate(nullptr);
    currentCamera(nullptr);
    defaultCamera(nullptr);
    Call(N::destroyLight, *this);
    light(nullptr);
    // 7-9: events and the tween driver.
    onTierChange.Release();
    // The driver goes with its object, so no driver object is left.
    if (engine::Component* tween = tweenDriver()) engine::Object::Destroy(tween->sceneObject());
    tweenDriver(nullptr);
    onEscapeKeyUp.Release();
    onUpdate.Release();
    onLateUpdate.Release();
    onBeforeRender.Release();
    CheckOnBeforeRender();
    // 10: the thread hopper and the frame-callback singleton.
    MagicThread::ReleaseInstance();
    TimerMgrObj::ReleaseInstance();
    // 11-12: animators, skeletons and the scene and UI helpers.
    Call(N::animatorSetDestroyAll);
    Call(N::skeletonDestroyAll);
    Call(N::eventHandlerRelease);
    Call(N::virtualZUpdateRelease);
    Call(N::shadowUpdateRelease);
    Call(N::globalBoxCollider2DRelease);
    // 13: the hot-update modules. Their main type's Release is hot code: what
    // it throws is logged, and the App is still dropped.
    try {
        HotModules::ReleaseAll();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // 14: no App from here on (its owner drops it).
    std::lock_guard lock(sLock);
    if (sMy.load(std::memory_order_acquire) == this) sMy.store(nullptr, std::memory_order_release);
}

}  // namespace BF
