// Item removal in a list (the removed item slides out, the items behind it
// close up; a hot "Init" in its place; layouts it refuses) and animator
// controllers bound by asset path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimFixture.h"
#include "anim/AnimatorConfig.h"
#include "anim/ValueSteps.h"
#include "app/host/RefType.h"
#include "engine/objects/RectTransform.h"
#include "resources/tests/AssetWorld.h"
#include "runtime/Delegate.h"

namespace {

using namespace zel::Animator;
using engine::SceneObject;
using engine::Vector2;

// A list view as the removal reads it.
class FakeList final : public engine::Behaviour, public IListAnimView {
public:
    // Width and height differ, so a slide measured along the wrong axis fails the expected
    // positions.
    engine::Rect content{0, 0, 300, 500};
    bool horizontal = false;
    engine::Rect contentRect() const override { return content; }
    bool isHorizontal() const override { return horizontal; }
    // Spacing plus default item size gives a pitch of 80 + 5 = 85 across and 100 + 10 = 110 down.
    // MakeItems places its items by the same numbers, so change them together.
    Vector2 itemSpacing() const override { return {5, 10}; }
    Vector2 defaultItemSize() const override { return {80, 100}; }
};

// A hot instance that takes the removal over.
class HotConfig final : public rt::Instance {
public:
    int calls = 0;
    // Starts at -2 because -1 is a real argument, meaning that no item is removed.
    int32_t index = -2;
    size_t items = 0;
    bool gotView = false, gotSet = false;
    rt::Ref<rt::Delegate> end;
    // Only records its arguments and keeps `onEnd` without calling it, so the test decides when
    // the removal ends.
    void Init(engine::Handle<engine::Component> view, engine::Handle<AnimatorSet> anim, int32_t itemIndex,
              rt::ListOf<engine::Handle<engine::Component>> shown, rt::Ref<rt::Delegate> onEnd) {
        ++calls;
        gotView = view.get() != nullptr;
        gotSet = anim.get() != nullptr;
        index = itemIndex;
        items = shown.Count();
        end = onEnd;
    }
};

void RegisterConfigTestTypes() {
    // The registry is shared by all tests in the process, so the static makes the registration run
    // once however many fixtures are built.
    static const bool done = [] {
        rt::ModuleBuilder m("AnimConfigTests");
        engine::ComponentClass<FakeList>(m, "AnimConfigTests.FakeList").Base<engine::Behaviour>();
        rt::Class<HotConfig>(m, "AnimConfigTests.HotConfig").Method("Init", &HotConfig::Init);
        auto r = rt::Registry::Instance().Add(std::move(m));
        EXPECT_TRUE(r) << r.error;
        return true;
    }();
    (void)done;
}

// The removal set: target 0 slides (0.4 s), target 1 closes up (0.2 s), both linear.
// `second` is the type of target 1's first step.
std::string RemovalSet(const std::string& second = "zel.Animator.RectTransformOffsetAP") {
    // The order of the two instances matters: the first is the slide, the second the closing up.
    // Both have empty target lists, which AnimatorConfig::Init has to fill with the list's items.
    // The refs 10 and 11 point to the step components further down, and `second` is spliced in as
    // the type of component 11.
    return R"({"objects": [{"id": 1, "name": "Removal", "components": [
        {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {"stateByEnable": 0, "animatorData": {"sections": [
            {"instances": [{"targets": [], "steps": [{"steps": [{"ref": 10}]}]},
                           {"targets": [], "steps": [{"steps": [{"ref": 11}]}]}]}]}}},
        {"id": 10, "type": "zel.Animator.RectTransformAP",
         "fields": {"easing": {"type": 1}, "duration": {"from": 0.4}}},
        {"id": 11, "type": ")" +
           second + R"(", "fields": {"easing": {"type": 1}, "duration": {"from": 0.2}}}]}]})";
}

// Puts the list view and the AnimatorConfig on one object. A test then makes its items, loads a
// set and calls Init, and `ends` counts how often the list was told that the removal is over.
class Removal : public animtest::AnimTest {
protected:
    Removal() {
        RegisterConfigTestTypes();
        auto* go = SceneObject::Create("List");
        view = go->AddComponent<FakeList>();
        config = go->AddComponent<AnimatorConfig>();
    }
    // Items of a vertical list (100 high, 10 apart) or a horizontal one (80 wide, 5 apart).
    void MakeItems(int count, bool horizontal) {
        view->horizontal = horizontal;
        for (int j = 0; j < count; ++j) {
            auto* rect =
                SceneObject::Create("item" + std::to_string(j))->AddComponent<engine::RectTransform>();
            // Item 2 sits at (170, 0) in a horizontal list and at (0, -220) in a vertical one,
            // where y falls down the list.
            rect->anchoredPosition(horizontal ? Vector2{85.0f * float(j), 0}
                                              : Vector2{0, -110.0f * float(j)});
            // Items are added to those already in the vector, so a test that calls this again must
            // clear it first.
            items.push_back(rect);
        }
    }
    Vector2 At(int j) const { return items[size_t(j)]->anchoredPosition(); }
    AnimatorSet* LoadSet(const std::string& doc = RemovalSet()) {
        SceneObject* root = Load(doc, "removal.prefab");
        return root ? root->GetComponent<AnimatorSet>() : nullptr;
    }
    void Init(AnimatorSet* set, int32_t index) {
        config->Init<engine::RectTransform>(view, set, index, items, [this] { ++ends; });
    }

    FakeList* view = nullptr;
    AnimatorConfig* config = nullptr;
    std::vector<engine::RectTransform*> items;
    int ends = 0;
};

// Allows a small tolerance because the positions come from float interpolation.
void ExpectAt(Vector2 got, Vector2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
}

TEST_F(Removal, WithoutAnItemEveryItemClosesUpAtOnce) {
    MakeItems(3, false);
    AnimatorSet* set = LoadSet();
    ASSERT_NE(set, nullptr);
    // Adds 100 so that a surviving listener would show up as 101 in the final count instead of 1.
    set->OnFinishAction().AddListener([this] { ends += 100; });  // replaced by Init
    Init(set, -1);
    EXPECT_FLOAT_EQ(set->GetDuration(), 0.2f);  // no slide first
    // The easing is linear, so 0.1 s of 0.2 s moves each item half of the 110 pitch, which is 55.
    Step(0.1f);
    for (int j = 0; j < 3; ++j) ExpectAt(At(j), {0, -110.0f * float(j) + 55.0f}, "half way");
    // The total of 0.25 s runs past the end, and the items must stop at exactly one pitch. Item 0
    // moves too, ending at y = 110.
    Step(0.15f);
    for (int j = 0; j < 3; ++j) ExpectAt(At(j), {0, -110.0f * float(j) + 110.0f}, "closed up");
    EXPECT_EQ(ends, 1);
    // The end callback is taken off again after it ran, so a later play of the same set does not
    // report to this list.
    EXPECT_EQ(set->OnFinishAction().GetRuntimeListenerCount(), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Removal, AnItemSlidesOutFirstThenTheItemsBehindItCloseUp) {
    struct Case {
        bool horizontal;
        Vector2 slideEnd;  // the removed item's end, from its place
        Vector2 closeUp;   // one place towards the list's start
    } cases[] = {
        {false, {300, 0}, {0, 110}},  // across by the content's width
        {true, {0, 500}, {-85, 0}},   // across by the content's height
    };
    for (const Case& c : cases) {
        // The vector must hold this case's items alone, as it is passed whole to Init and indexed
        // by At.
        items.clear();
        ends = 0;
        MakeItems(4, c.horizontal);
        // Taken before Init, since the checks below are relative to where the items stood.
        const Vector2 start1 = At(1), start2 = At(2), start0 = At(0);
        AnimatorSet* set = LoadSet();
        ASSERT_NE(set, nullptr);
        Init(set, 1);
        // The two parts play one after the other: 0.4 s of slide plus 0.2 s of closing up.
        EXPECT_NEAR(set->GetDuration(), 0.6f, 1e-5f);
        Step(0.2f);
        // Half of the 0.4 s slide: in the vertical list item 1 goes from (0, -110) to (150, -110).
        ExpectAt(At(1), start1 + c.slideEnd * 0.5f, "sliding");
        ExpectAt(At(2), start2, "waiting behind");
        Step(0.3f);  // 0.5 s: the slide is over, closing up half way
        ExpectAt(At(1), start1 + c.slideEnd, "slid out");
        // Closing up began at 0.4 s, so 0.1 s of its 0.2 s has passed. In the vertical list item 2
        // is at -220 + 55 = -165.
        ExpectAt(At(2), start2 + c.closeUp * 0.5f, "closing up");
        Step(0.2f);
        ExpectAt(At(2), start2 + c.closeUp, "closed up");
        ExpectAt(At(3), start2, "the last one takes the place before it");
        ExpectAt(At(0), start0, "items before it stay");
        EXPECT_EQ(ends, 1);
        // Removes the set at once so that it is not stepped along with the next case's set.
        engine::Object::DestroyImmediate(set->sceneObject());
    }
}

TEST_F(Removal, AHotInitTakesItOver) {
    MakeItems(3, false);
    AnimatorSet* set = LoadSet();
    ASSERT_NE(set, nullptr);
    auto hot = rt::New<HotConfig>();
    // The instance has to be set before Init, which is where the config hands the removal over to
    // it.
    config->SetInstance(rt::Object(hot));
    Init(set, 2);
    EXPECT_EQ(hot->calls, 1);
    EXPECT_TRUE(hot->gotView);
    EXPECT_TRUE(hot->gotSet);
    EXPECT_EQ(hot->index, 2);
    EXPECT_EQ(hot->items, 3u);
    // One second is longer than the whole 0.6 s removal, so if the set had been played, item 2
    // would have left its place at -220.
    Step(1.0f);
    ExpectAt(At(2), {0, -220}, "nothing of its own played");
    ASSERT_TRUE(hot->end);
    // The delegate handed to the hot Init leads back to the list's own callback. A count of
    // exactly 1 also shows that the step above did not call it.
    hot->end->Call();
    EXPECT_EQ(ends, 1);
}

TEST_F(Removal, LayoutsItDoesNotExpectAreNamedAndNothingPlays) {
    MakeItems(3, false);
    // The cases are, in order: a wrong step type for closing up, with and without a removed item;
    // a set without sections; an index one past the last of three items; and a component that is
    // no list view.
    struct Case {
        std::string doc;
        int32_t index;
        bool withView;
        const char* error;
    } cases[] = {
        {RemovalSet("zel.Animator.RectTransformAP"), 0, true,
         "set 'Removal(Clone)' is not laid out for an item removal"},
        {RemovalSet("AnimTests.Probe"), -1, true, "set 'Removal(Clone)' is not laid out for an item removal"},
        {R"({"objects": [{"id": 1, "name": "Removal", "components": [
            {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {"stateByEnable": 0}}]}]})",
         0, true, "set 'Removal(Clone)' is not laid out for an item removal"},
        {RemovalSet(), 3, true, "set 'Removal(Clone)' was given item 3 of 3"},
        {RemovalSet(), 0, false, "set 'Removal(Clone)' has no list view to read"},
    };
    for (const Case& c : cases) {
        log.Clear();
        ends = 0;
        AnimatorSet* set = LoadSet(c.doc);
        ASSERT_NE(set, nullptr);
        // The config stands in as the view here because it is a component but does not implement
        // IListAnimView.
        config->Init<engine::RectTransform>(c.withView ? static_cast<engine::Component*>(view) : config, set,
                                            c.index, items, [this] { ++ends; });
        EXPECT_EQ(log.Errors(c.error), 1u) << c.error;
        // Checked before any step: a refused removal must report its end within Init, or the list
        // would go on waiting for it.
        EXPECT_EQ(ends, 1) << "the list still gets its end: " << c.error;
        Step(1.0f);
        // After a full second the items still stand where MakeItems put them, so a refusal leaves
        // no half-started movement.
        for (int j = 0; j < 3; ++j) ExpectAt(At(j), {0, -110.0f * float(j)}, c.error);
        engine::Object::DestroyImmediate(set->sceneObject());
    }
    // With no set there is no object name to report, so the message says 'null' in its place.
    config->Init<engine::RectTransform>(view, nullptr, 0, items, [this] { ++ends; });
    EXPECT_EQ(log.Errors("set 'null' is missing"), 1u);
}

// ---- AutoAnimatorRAT

const std::string kHero = "Assets/Bale/anim/hero.controller";
// The two controllers have different first state names, which is how Shown tells them apart.
const std::string kGoblin = "Assets/Bale/anim/goblin.controller";

// Offers two controller assets and an Animator that starts without a controller. The tests follow
// a binding in two ways: by the first state name the animator shows and by the reference count of
// each asset.
class Controllers : public assetworld::AssetWorld {
protected:
    Controllers() {
        Text("anim", kHero,
             R"({"states": [{"name": "Idle", "clip": {"name": "idle", "length": 1.0, "loop": true}}]})");
        Text("anim", kGoblin, R"({"states": [{"name": "Run", "clip": {"name": "run", "length": 0.5}}]})");
        Publish();
        animator = SceneObject::Create("Hero")->AddComponent<engine::Animator>();
    }
    // An empty result stands for no controller as well as for a controller without states.
    std::string Shown() const {
        engine::AnimatorController* c = animator->runtimeAnimatorController();
        return c && !c->states().empty() ? c->states()[0].name : "";
    }
    engine::Animator* animator = nullptr;
};

TEST_F(Controllers, TheBoundControllerIsAssignedAndAnEmptyPathReleasesIt) {
    AutoAnimatorRAT::Set(animator, kHero);
    EXPECT_EQ(Shown(), "");  // loading
    ASSERT_TRUE(StepUntil([&] { return Shown() == "Idle"; }));
    // The binding holds one reference to the asset for as long as it is in use.
    EXPECT_EQ(Refs(kHero), 1);
    // Set added this component to the animator's object, which was created with the Animator
    // alone.
    ASSERT_NE(animator->GetComponent<AutoAnimatorRAT>(), nullptr);

    // Another controller: the first is given back once it has arrived.
    AutoAnimatorRAT::Set(animator, kGoblin);
    ASSERT_TRUE(StepUntil([&] { return Shown() == "Run"; }));
    EXPECT_EQ(Refs(kHero), 0);
    EXPECT_EQ(Refs(kGoblin), 1);

    // The callback form leaves the assignment to the caller.
    engine::AnimatorController* got = nullptr;
    // The controller reaches the callback, but the animator keeps showing the goblin's state
    // because nothing assigns the new one.
    AutoAnimatorRAT::Set(animator, kHero, [&](engine::Animator*, engine::AnimatorController* c) { got = c; });
    ASSERT_TRUE(StepUntil([&] { return got != nullptr; }));
    EXPECT_EQ(Shown(), "Run");

    // Must let go of whatever is still held, including the hero controller that was only delivered
    // to a callback.
    AutoAnimatorRAT::Set(animator, "");
    EXPECT_EQ(animator->runtimeAnimatorController(), nullptr);
    EXPECT_EQ(Refs(kHero), 0);
    EXPECT_EQ(Refs(kGoblin), 0);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Controllers, SetAsyncEndsAfterTheControllerIsDelivered) {
    int ends = 0;
    rt::Routine task =
        AutoAnimatorRAT::SetAsync(animator, kHero, [&](engine::Animator* a, engine::AnimatorController* c) {
            ++ends;
            EXPECT_EQ(a, animator);
            EXPECT_NE(c, nullptr);
        });
    int frames = 0;
    // MoveNext returns true while the task still waits. The limit of 20 frames ends the loop even
    // if the controller never arrives.
    while (task.MoveNext() && frames < 20) {
        // As long as the task is waiting, the callback must not have run; delivery comes first and
        // the end of the task after it.
        EXPECT_EQ(ends, 0);
        Step();
        ++frames;
    }
    EXPECT_EQ(ends, 1);
    // At least one frame of waiting shows that the first load was not answered on the spot, unlike
    // the second request below.
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 20);
    EXPECT_EQ(animator->runtimeAnimatorController(), nullptr);  // the callback form assigns nothing

    // Already loaded: delivered at once, the task ends on its first step.
    rt::Routine again = AutoAnimatorRAT::SetAsync(
        animator, kHero, [&](engine::Animator*, engine::AnimatorController*) { ++ends; });
    EXPECT_FALSE(again.MoveNext());
    EXPECT_EQ(ends, 2);

    // Replaced by a later binding: its end never comes, and the task ends too.
    rt::Routine replaced = AutoAnimatorRAT::SetAsync(
        animator, kGoblin, [&](engine::Animator*, engine::AnimatorController*) { ++ends; });
    // The goblin controller has not been loaded yet, so this task really is waiting when the next
    // binding replaces it.
    EXPECT_TRUE(replaced.MoveNext());
    AutoAnimatorRAT::Set(animator, kHero);
    EXPECT_FALSE(replaced.MoveNext());
    // Gives a late delivery of the goblin controller five frames to show itself; the count must
    // stay at 2.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(ends, 2);
}

// Goes through the registered names instead of the C++ functions, so it fails if a method is
// renamed or its arguments no longer convert from boxed values.
TEST_F(Controllers, HotCodeBindsByName) {
    const rt::Type* type = rt::Registry::Instance().FindType("zel.Animator.AutoAnimatorRAT");
    ASSERT_NE(type, nullptr);
    rt::Ref<zel::RefType> statics = zel::RefType::Create(true, type);
    statics->InvokeMethod("Set", engine::Box(animator), kHero);
    ASSERT_TRUE(StepUntil([&] { return Shown() == "Idle"; }));
    int ends = 0;
    rt::Ref<rt::Delegate> onEnd = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object>) {
            ++ends;
            return rt::Object();
        },
        "Test", "onEnd");
    // The routine comes back boxed in an rt::Object and has to be unwrapped with BoxedRoutine::Of
    // before it can be stepped.
    rt::Object task =
        statics->InvokeMethodReturn("SetAsync", engine::Box(animator), kGoblin, rt::Object(onEnd));
    rt::Routine* routine = rt::BoxedRoutine::Of(task);
    ASSERT_NE(routine, nullptr);
    // The frame limit is tested before MoveNext, so the loop stops after 20 rounds at the latest.
    for (int i = 0; i < 20 && routine->MoveNext(); ++i) Step();
    EXPECT_EQ(ends, 1);
    EXPECT_NE(rt::Registry::Instance().FindType("zel.Animator.AnimatorConfig"), nullptr);
    EXPECT_EQ(log.Errors(), 0u);
}

TEST_F(Controllers, AMissingControllerOrAnimatorIsLoggedAndNothingIsAssigned) {
    // Starts from a working binding, so the checks below can show that a failed load clears the
    // old controller and gives its reference back.
    AutoAnimatorRAT::Set(animator, kHero);
    ASSERT_TRUE(StepUntil([&] { return Shown() == "Idle"; }));
    log.Clear();
    const std::string missing = "Assets/Bale/anim/none.controller";
    AutoAnimatorRAT::Set(animator, missing);
    // The failure is known only after some frames, so the test waits for the message and not for a
    // change in the animator.
    ASSERT_TRUE(
        StepUntil([&] { return log.Errors("AutoAnimatorRAT: no animator controller at '" + missing) > 0; }));
    EXPECT_EQ(animator->runtimeAnimatorController(), nullptr);
    EXPECT_EQ(Refs(kHero), 0);

    log.Clear();
    AutoAnimatorRAT::Set(nullptr, kHero);
    EXPECT_EQ(log.Errors("component == null ap:" + kHero), 1u);
    rt::Routine task = AutoAnimatorRAT::SetAsync(nullptr, kHero, nullptr);
    EXPECT_FALSE(task.MoveNext());  // nothing to wait for
    // An animator destroyed before the task's first step.
    auto* gone = SceneObject::Create("Gone")->AddComponent<engine::Animator>();
    rt::Routine late = AutoAnimatorRAT::SetAsync(gone, kHero, nullptr);
    // The animator was alive when SetAsync was called, so the routine has to look at it again once
    // it runs.
    engine::Object::DestroyImmediate(gone->sceneObject());
    EXPECT_FALSE(late.MoveNext());
    // One message for each of the three calls since the log was cleared: Set and SetAsync with
    // null, and SetAsync with the destroyed animator.
    EXPECT_EQ(log.Errors("component == null ap:" + kHero), 3u);
}

}  // namespace
