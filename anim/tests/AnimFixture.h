#pragma once
// Animator sets made from documents on a player with a manual clock, and a
// step that records what the set asks of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/AnimatorSet.h"
#include "anim/UpdateFactory.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace animtest {

// Records start states, end states and progresses, per target index.
class Probe final : public zel::Animator::StepBase {
public:
    std::vector<std::string> calls;
    std::vector<float> last;  // last value per target: 0 start, 1 end, else the progress
    std::function<void(int32_t)> onProgress;  // runs after a progress is noted, with the target index

    void ResetToStart(zel::Animator::Target&, int32_t i, int32_t n) override { Note(i, n, "start", 0.0f); }
    void ResetToEnd(zel::Animator::Target&, int32_t i, int32_t n) override { Note(i, n, "end", 1.0f); }
    void SetProgress(zel::Animator::Target&, int32_t i, float p, int32_t n) override {
        Note(i, n, "p" + Text(p), p);
        if (onProgress) onProgress(i);
    }
    std::string Take() {
        std::string s;
        for (auto& c : calls) s += (s.empty() ? "" : " ") + c;
        calls.clear();
        return s;
    }
    static std::string Text(float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
        return buf;
    }

private:
    void Note(int32_t i, int32_t n, std::string what, float v) {
        if (last.size() < static_cast<size_t>(n)) last.resize(static_cast<size_t>(n), -1.0f);
        last[static_cast<size_t>(i)] = v;
        calls.push_back(n > 1 ? std::to_string(i) + ":" + what : what);
    }
};

// A listener target for stored event calls.
class Counter final : public engine::Behaviour {
public:
    int hits = 0;
    float lastValue = 0.0f;
    void Hit() { ++hits; }
    void Value(float v) { lastValue = v; }
};

inline void RegisterTestTypes() {
    static const bool done = [] {
        rt::ModuleBuilder m("AnimTests");
        engine::ComponentClass<Probe>(m, "AnimTests.Probe").Base<zel::Animator::StepBase>();
        engine::ComponentClass<Counter>(m, "AnimTests.Counter")
            .Base<engine::Behaviour>()
            .Method("Hit", &Counter::Hit)
            .Method("Value", &Counter::Value);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return true;
    }();
    (void)done;
}

// Gives `go` an animator set of one section whose probe step moves `go`
// over `seconds`, as a panel's or dialog's open/close animation.
inline zel::Animator::AnimatorSet* AddTimedSet(engine::SceneObject& go, float seconds) {
    engine::SceneObject* objects[] = {&go};
    zel::Animator::AnimatorSet* set = nullptr;
    zel::Animator::AnimatorSet::GetOrCreateSections<Probe>(go.AddComponent<Counter>(), objects, set, 1);
    std::vector<Probe*> probes;
    go.GetComponents<Probe>(probes);
    for (Probe* probe : probes) probe->duration->SetValue(seconds);
    if (set) set->ResetTimeLength();
    return set;
}

class AnimTest : public enginetest::EngineTest {
protected:
    AnimTest() {
        RegisterTestTypes();
        zel::Animator::UpdateFactory::DestroyAll();
        zel::Animator::UpdateFactory::isAutoUpdate = false;
    }
    ~AnimTest() override {
        zel::Animator::UpdateFactory::DestroyAll();
        zel::Animator::UpdateFactory::isAutoUpdate = true;
    }

    // Loads the document as a template and makes a copy of it.
    engine::SceneObject* Load(const std::string& json, const char* file = "set.prefab") {
        templ = engine::Template::Load(json, file);
        if (!templ) return nullptr;
        return engine::Instantiate(templ);
    }
    template <class T>
    static T* Find(engine::SceneObject* root, const std::string& objectName, size_t nth = 0) {
        std::vector<T*> all;
        root->GetComponentsInChildren<T>(all, true);
        for (T* t : all)
            if (objectName.empty() || t->sceneObject()->name() == objectName ||
                t->sceneObject()->name() == objectName + "(Clone)") {
                if (nth == 0) return t;
                --nth;
            }
        return nullptr;
    }
    static void Step(float dt) { zel::Animator::UpdateFactory::UpdateNow(dt); }

    testsupport::LogCapture log;
    engine::Template* templ = nullptr;
};

}  // namespace animtest
