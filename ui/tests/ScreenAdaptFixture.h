#pragma once
// Screen-geometry components on a player with a manual clock: the engine's
// screen is set per test; frames step the engine, then the frame-callback
// manager's update and late lists. An overlay canvas of the screen's size
// (scale factor as given) holds the UI objects.
#include <gtest/gtest.h>

#include <string>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "ui/panels/ScreenInfo.h"
#include "ui/screen/LHScreen.h"
#include "ui/screen/MatchPosition.h"
#include "ui/screen/iPhoneX.h"

namespace screentest {

using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;

class ScreenTest : public enginetest::EngineTest {
protected:
    ScreenTest() {
        engine::Screen::Reset();
        BF::TimerMgrObj::CreateInstance();
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{0.1f, 0.1f, 0.0f}; });
    }
    ~ScreenTest() override {
        for (auto& h : made)
            if (auto* go = h.get()) engine::Object::DestroyImmediate(go);
        BF::iPhoneX::ResetStatics();
        BF::LHScreen::ResetStatics();
        BF::MatchPosition::ResetStatics();
        BF::ScreenInfo::width = BF::ScreenInfo::height = BF::ScreenInfo::srcWidth =
            BF::ScreenInfo::srcHeight = 0;
        BF::TimeReal::SetFrameSource({});
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
        engine::Screen::Reset();
    }

    // The engine's screen and the recorded screen information.
    static void SetScreen(int w, int h) {
        engine::Screen::SetResolution(w, h);
        BF::ScreenInfo::Init();
    }

    void Step() {
        Frame(0.1);
        BF::TimeReal::Update();
        if (const auto& m = BF::TimerMgrObj::Instance()) {
            m->Update();
            m->LateUpdate();
        }
    }

    engine::Canvas* MakeCanvas(float scale = 1.0f) {
        SceneObject* go = UI("Canvas");
        auto* c = go->AddComponent<engine::Canvas>();
        c->scaleFactor(scale);
        engine::Canvas::ForceUpdateCanvases();
        return c;
    }
    SceneObject* UI(std::string name, engine::Transform* parent = nullptr) {
        SceneObject* go = SceneObject::CreateUI(std::move(name));
        if (parent) go->transform()->SetParent(parent, false);
        if (!parent) made.emplace_back(go);
        return go;
    }
    static RectTransform* Rt(SceneObject* go) { return dynamic_cast<RectTransform*>(go->transform()); }
    static RectTransform* Rt(engine::Component* c) { return dynamic_cast<RectTransform*>(c->transform()); }
    // A child rect of this size at this anchored position (centre anchors).
    RectTransform* Box(engine::Transform* parent, Vector2 pos, Vector2 size, std::string name = "Box") {
        RectTransform* rt = Rt(UI(std::move(name), parent));
        rt->sizeDelta = size;
        rt->anchoredPosition = pos;
        return rt;
    }

    testsupport::LogCapture log;
    std::vector<engine::Handle<SceneObject>> made;
};

}  // namespace screentest
