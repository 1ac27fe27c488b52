#pragma once
// UI elements on a small overlay canvas, stepped frame by frame with the
// frame-callback manager (where late fitters and per-frame components run)
// and the frame time; log lines captured.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/canvas/tests/UiFixture.h"

namespace layouttest {

using namespace engine;

class LayoutTest : public uitest::UiTest {
protected:
    LayoutTest() {
        BF::TimerMgrObj::CreateInstance();
        canvas = MakeCanvas();
    }
    ~LayoutTest() override {
        TweenDriver::KillAll();
        BF::TimeReal::SetFrameSource({});
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }

    // One frame `seconds` long: the engine, then the frame callbacks and the
    // late ones.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimeReal::SetFrameSource([seconds] {
            return BF::FrameTimes{float(seconds), float(seconds), 0.0f};
        });
        BF::TimeReal::Update();
        if (const auto& m = BF::TimerMgrObj::Instance()) {
            m->Update();
            m->LateUpdate();
        }
    }
    // A UI element under `parent` (the canvas by default).
    RectTransform* Rect(const std::string& name, Vector2 size = {100, 100}, Component* parent = nullptr) {
        return Child(parent ? parent : static_cast<Component*>(canvas), name, size);
    }
    template <class T>
    T* Add(RectTransform* r) {
        return r->sceneObject()->AddComponent<T>();
    }

    testsupport::LogCapture logs;
    Canvas* canvas = nullptr;
};

}  // namespace layouttest
