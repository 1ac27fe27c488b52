#pragma once
// The UI root's overlay parts on a manual clock: the engine frame (which steps
// the tweens), the frame times, the main timer, the frame callbacks, the task
// runner and the late callbacks, with a wall clock that a frame may run ahead
// of the frame time. Objects are built under the UI root; log lines captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "UIRootFixture.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/tween/Tween.h"
#include "engine/ui/layout/Text.h"
#include "runtime/DateTime.h"

namespace overlaytest {

class OverlayTest : public enginetest::EngineTest {
protected:
    OverlayTest() {
        rt::testing::SetNow([this] { return rt::DateTime(wall); });
        BF::TimerMgrObj::CreateInstance();
        BF::MainCoroutine::CreateInstance();
        BF::TimeReal::SetFrameSource([this] { return BF::FrameTimes{dt, dt, float(clockTime)}; });
        BF::TimeReal::Update();
        font = engine::Font::CreateFixed();
    }
    ~OverlayTest() override {
        engine::TweenDriver::KillAll();
        ui.reset();
        BF::MainCoroutine::ReleaseInstance();
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
        BF::TimeReal::SetFrameSource({});
        rt::testing::SetNow({});
    }

    // One frame `seconds` long; the wall clock moves `seconds` + `wallExtra`.
    void Step(double seconds = 0.05, double wallExtra = 0) {
        wall += int64_t((seconds + wallExtra) * 1e7 + 0.5);
        clockTime += seconds;
        dt = float(seconds);
        Frame(seconds);
        BF::TimeReal::Update();
        if (const auto& t = BF::MainTimer::Instance()) t->CheckTimer();
        if (const auto& m = BF::TimerMgrObj::Instance()) m->Update();
        if (const auto& c = BF::MainCoroutine::Instance()) c->Update();
        if (const auto& m = BF::TimerMgrObj::Instance()) m->LateUpdate();
    }
    void RunFor(double seconds, double step = 0.05) {
        for (double t = 0; t + step / 2 < seconds; t += step) Step(step);
    }

    // A UI object under `parent` (the UI root by default).
    engine::RectTransform* Ui(const std::string& name, engine::Vector2 size = {100, 40},
                              engine::SceneObject* parent = nullptr) {
        engine::SceneObject* go = engine::SceneObject::CreateUI(name);
        go->transform()->SetParent((parent ? parent : root())->transform(), false);
        auto* r = static_cast<engine::RectTransform*>(go->transform());
        r->sizeDelta = size;
        return r;
    }
    // A one-line text in the fixed font at size 20: 10 units per narrow character.
    engine::Text* Label(engine::SceneObject* parent, const std::string& name = "Text") {
        engine::Text* t = Ui(name, {100, 30}, parent)->sceneObject()->AddComponent<engine::Text>();
        t->SetFont(font);
        t->SetFontSize(20);
        t->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
        return t;
    }
    engine::SceneObject* root() { return ui->root.get(); }

    int64_t wall = 638000000000000000;  // a day in 2022, in ticks
    double clockTime = 0;
    float dt = 0.05f;
    std::unique_ptr<uitest::UIRoot> ui = std::make_unique<uitest::UIRoot>();
    engine::Font* font = nullptr;
    testsupport::LogCapture logs;
};

}  // namespace overlaytest
