/*
 * Connects the engine's component calls to the App and carries out a restart. Calls are forwarded
 * through App::my(), not app_, so they stop as soon as the tear-down has cleared it. A restart
 * goes from DestroySelf to OnDestroy, which ends the App and then runs the continuation that loads
 * the start scene.
 */
#include "app/startup/app/Main.h"

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"

namespace BF {

Main::Main() = default;
Main::~Main() = default;

void Main::Awake() {
    engine::Object::DontDestroyOnLoad(sceneObject());
    app_ = std::make_unique<App>(this);
    // Runs at once up to its first wait: every service the update steps
    // exists before the first update.
    StartCoroutine(app_->Init(logicType));
}

void Main::Update() {
    // Must come first, since App::Update reads the delta time for its steps.
    TimeReal::Update();
    if (App* app = App::my()) app->Update();
}

void Main::LateUpdate() {
    if (App* app = App::my()) app->LateUpdate();
}

void Main::OnApplicationQuit() {
    if (App* app = App::my()) app->OnApplicationQuit();
}

void Main::OnApplicationFocus(bool hasFocus) {
    if (App* app = App::my()) app->OnApplicationFocus(hasFocus);
}

void Main::OnApplicationPause(bool paused) {
    if (App* app = App::my()) app->OnApplicationPause(paused);
}

void Main::DestroySelf(std::function<void()> onEnd) {
    onDestroyEnd = std::move(onEnd);
    engine::Object::Destroy(sceneObject());
}

void Main::OnDestroy() {
    // Without DestroySelf there is no continuation, and the App's own OnDestroy is not run from
    // here.
    if (!onDestroyEnd) return;
    // Moved out and then set to null, so the continuation can run only once.
    std::function<void()> end = std::move(onDestroyEnd);
    onDestroyEnd = nullptr;
    if (App* app = App::my()) app->OnDestroy();
    // The App's tear-down cleared App::my(); the object itself goes with it.
    app_.reset();
    try {
        end();
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void Main::LoadStartSceneNextFrame() {
    engine::Player* player = engine::Player::current();
    if (!player) {
        engine::SceneManager::LoadScene(0, engine::LoadSceneMode::Single);
        return;
    }
    // The listener must remove itself, but its handle exists only after AddPhaseListener returns,
    // so the lambda reads it through this shared slot.
    auto self = std::make_shared<engine::PhaseListener>();
    *self = player->AddPhaseListener(engine::FramePhase::Input, -1000, [self] {
        // Copied to the stack first, because removing the listener may destroy this lambda and its
        // captures.
        const engine::PhaseListener me = *self;
        if (engine::Player* p = engine::Player::current()) p->RemovePhaseListener(me);
        if (!engine::SceneManager::LoadScene(0, engine::LoadSceneMode::Single))
            Log::Error("Main: the start scene (build index 0) could not be loaded");
    });
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterMainScene) {
    engine::ComponentClass<BF::Main>(m, "BF.Main")
        .Base<engine::Behaviour>()
        .Field("logicType", &BF::Main::logicType)
        .StaticMethod("LoadStartSceneNextFrame", &BF::Main::LoadStartSceneNextFrame);
}
