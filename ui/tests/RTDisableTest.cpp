// A hidden panel ends the render-texture views among its active children.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "camera/RTInterface.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "ui/panels/UIPanelBase.h"

namespace {

using engine::SceneObject;

// Counts its EndRT calls; the first one may hide the panel again.
std::vector<std::string>& Ended() {
    static std::vector<std::string> log;
    return log;
}

class CountingView : public BF::RTInterface {
public:
    int ends = 0;
    std::string tag;
    std::function<void()> onEnd;
    void EndRT() override {
        ++ends;
        Ended().push_back(tag);
        BF::RTInterface::EndRT();
        if (auto f = std::move(onEnd)) f();
    }
};

class RTDisable : public enginetest::EngineTest {
protected:
    CountingView* View(SceneObject* parent, const std::string& name) {
        SceneObject* go = SceneObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        auto* v = go->AddComponent<CountingView>();
        v->tag = name;
        return v;
    }
};

TEST_F(RTDisable, ActiveChildrenOnlyAndReentrant) {
    SceneObject* panel = SceneObject::Create("panel");
    CountingView* a = View(panel, "a");
    CountingView* b = View(panel, "b");
    CountingView* hidden = View(panel, "hidden");
    hidden->sceneObject()->SetActive(false);  // its own disable ends it once
    const int hiddenBefore = hidden->ends;
    // a's end hides the panel again and destroys b: nothing is walked twice
    // or after it is gone.
    a->onEnd = [&] {
        BF::UIPanelBase::OnRTDisable(panel);
        engine::Object::DestroyImmediate(b->sceneObject());
    };
    Ended().clear();
    BF::UIPanelBase::OnRTDisable(panel);
    // a, then the walk inside a's end (a, b), then b's own disable as it is
    // destroyed; the outer walk passes over the destroyed b.
    EXPECT_EQ(Ended(), (std::vector<std::string>{"a", "a", "b", "b"}));
    EXPECT_EQ(a->ends, 2);
    EXPECT_EQ(hidden->ends, hiddenBefore);
    BF::UIPanelBase::OnRTDisable(nullptr);
}

}  // namespace
