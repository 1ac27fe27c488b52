#pragma once
// State switchers made in code on a player with a manual clock; frames step
// the engine, the frame time and the frame-callback manager (where smooth
// moves run). A sound hook notes the strValue of SoundByName elements, which
// shows the order in which entries are applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "ui/states/ElementAgent.h"
#include "ui/states/StateRoot.h"

namespace statestest {

using BF::StateRoot;
using BF::SR::Element;
using BF::SR::ElementStateData;
using BF::SR::StateConfig;

class StatesTest : public enginetest::EngineTest {
protected:
    StatesTest() { BF::TimerMgrObj::CreateInstance(); }
    ~StatesTest() override {
        BF::SR::PlaySound::PlaySoundAction = nullptr;
        BF::SR::SmoothData::StopAll();
        BF::TimeReal::SetFrameSource({});
        BF::TimerMgrObj::Instance()->DestroySelf();
    }

    // One frame `seconds` long (the frame time as given, not capped like the
    // engine's), smooth moves included.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimeReal::SetFrameSource([seconds] { return BF::FrameTimes{float(seconds), float(seconds), 0.0f}; });
        BF::TimeReal::Update();
        if (const auto& m = BF::TimerMgrObj::Instance()) m->Update();
    }

    // Notes each SoundByName entry applied.
    void HookSounds() {
        BF::SR::PlaySound::PlaySoundAction = rt::Delegate::FromFunction(
            [this](std::span<const rt::Object> a) {
                played.push_back(a[0].As<std::string>());
                return rt::Object();
            },
            "Test", "Play");
    }

    static rt::Ref<ElementStateData> Entry() { return rt::New<ElementStateData>(); }
    static rt::Ref<ElementStateData> Sound(std::string name) {
        auto d = Entry();
        d->strValue = std::move(name);
        return d;
    }
    // An element of `kind` on `target` with these entries.
    static rt::Ref<Element> Make(std::string kind, engine::Object* target, std::vector<rt::Ref<ElementStateData>> data) {
        auto e = rt::New<Element>();
        e->type_key = std::move(kind);
        e->target = target;
        e->stateData = rt::ArrayOf<rt::Ref<ElementStateData>>::New(data.size());
        for (size_t i = 0; i < data.size(); ++i) e->stateData.Set(i, data[i]);
        return e;
    }
    // A root with states of these names (configs without elements).
    StateRoot* Root(std::vector<std::string> names, std::string objectName = "Root") {
        auto* go = engine::SceneObject::Create(std::move(objectName));
        auto* sr = go->AddComponent<StateRoot>();
        sr->States = rt::ArrayOf<rt::Ref<StateConfig>>::New(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            auto c = rt::New<StateConfig>();
            c->Name = names[i];
            sr->States.Set(i, c);
        }
        sr->elements = rt::ListOf<rt::Ref<Element>>::New();
        return sr;
    }
    static void Add(StateRoot* sr, rt::Ref<Element> e) { sr->elements.Add(e); }
    static void AddToConfig(StateRoot* sr, int state, rt::Ref<Element> e) {
        StateConfig* c = sr->States[size_t(state)].get();
        if (!c->elements) c->elements = rt::ListOf<rt::Ref<Element>>::New();
        c->elements.Add(e);
    }
    std::string Played() {
        std::string s;
        for (auto& p : played) s += (s.empty() ? "" : " ") + p;
        played.clear();
        return s;
    }

    testsupport::LogCapture log;
    std::vector<std::string> played;
};

}  // namespace statestest
