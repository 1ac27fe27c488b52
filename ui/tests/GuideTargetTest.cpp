// Guide targets: sides of the mask hole, hit tests, canvas points, names,
// reuse; the darkening mask's hole, tween and pass-through of clicks.
#include <cmath>

#include "ScreenAdaptFixture.h"
#include "core/uitools/UITools.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/tween/Tween.h"
#include "runtime/Delegate.h"
#include "runtime/Type.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/widgets/GuideTarget.h"

namespace screentest {
namespace {

using BF::GuideOnlyClick;
using BF::GuideTarget;
using engine::Vector3;

// Checks guide targets and the darkening mask on a 1920 x 1080 screen. The tests set up a target
// through its chained setters, then read its sizes, hit tests, centre and name; mask tests hand
// the target to the mask and read the material values it writes. The tween driver is global state,
// so the fixture steps it by hand during a test and gives it back in the destructor.
class Guides : public ScreenTest {
protected:
    Guides() {
        SetScreen(1920, 1080);
        engine::TweenDriver::SetManualUpdate(true);
        // An orthographic camera showing 10 units of height: 108 pixels a unit.
        SceneObject* go = UI("Camera");
        // World points map to the screen from its middle: with 108 pixels a unit, (1, 1, 0) lands
        // on 960 + 108, 540 + 108, which is (1068, 648). The hit tests rely on these numbers.
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(5);
        go->transform()->position(Vector3(0, 0, -10));
    }
    ~Guides() override {
        // Kill first, then leave manual mode: a tween left over from this test would otherwise go
        // on running on objects of a finished test.
        engine::TweenDriver::KillAll();
        engine::TweenDriver::SetManualUpdate(false);
    }
    static rt::Ref<GuideTarget> Target() { return rt::New<GuideTarget>(); }
    engine::Camera* cam;
};

// A stored side or blur wins, even on a transparent mask. With nothing stored the values come from
// the target: the 200 wide rect gives side 200 and blur 146, which is 200 * 0.73. Given as a
// transform, the same rect has 146 for both.
TEST_F(Guides, MaskAndBlurSides) {
    engine::Canvas* canvas = MakeCanvas();
    RectTransform* rect = Box(canvas->transform(), {0, 0}, {200, 80});
    // An object made without the UI helper has a transform that is no rect, so there is no size to
    // derive and both values stay 0.
    SceneObject* plain = SceneObject::Create("Plain");
    made.emplace_back(plain);
    struct Case {
        const char* what;
        bool useRect, useTrRect, usePlainTr, transparent;
        float side, blur;  // stored
        float expectSide, expectBlur;
    } cases[] = {
        {"rect", true, false, false, false, 0, 0, 200, 146},
        {"tr that is a rect", false, true, false, false, 0, 0, 146, 146},
        {"plain tr", false, false, true, false, 0, 0, 0, 0},
        {"stored", true, false, false, false, 30, 40, 30, 40},
        {"transparent", true, false, false, true, 0, 0, 0, 0},
        {"transparent stored", true, false, false, true, 30, 40, 30, 40},
    };
    for (const Case& c : cases) {
        auto t = Target();
        if (c.useRect) t->rect = rect;
        if (c.useTrRect) t->tr = rect;
        if (c.usePlainTr) t->tr = plain->transform();
        t->SetIsTransparentMask(c.transparent).SetMaskSide(c.side).SetMaskBlurSide(c.blur);
        EXPECT_FLOAT_EQ(t->GetMaskSide(), c.expectSide) << c.what;
        EXPECT_FLOAT_EQ(t->GetMaskBlurSide(), c.expectBlur) << c.what;
        // Compared with the side, not the blur. That works for this table because in each row the
        // two are either both zero or both above zero; a row with only one of them set needs its
        // own expectation.
        EXPECT_EQ(t->HasMaskBlur(), c.expectSide > 0) << c.what;
    }
}

// A target answers with its own camera, and the camera passed as the argument does not stand in
// for a missing one. The cases go through the kinds of target: rect, world position, plain
// transform, and none.
TEST_F(Guides, HitTests) {
    engine::Canvas* canvas = MakeCanvas();
    RectTransform* button = Box(canvas->transform(), {0, 0}, {200, 100});
    auto t = Target();
    t->SetRectData(button);
    EXPECT_EQ(t->camera.get(), nullptr);  // an overlay canvas has no camera
    // The button is 200 x 100 around the screen's middle, so it covers x 860 to 1060 and y 490 to
    // 590; 1100 is outside.
    EXPECT_TRUE(t->RectangleContainsScreenPoint({960, 540}, nullptr));
    EXPECT_FALSE(t->RectangleContainsScreenPoint({1100, 540}, nullptr));

    // A rect seen through the target's own camera: 2 x 2 units at the origin.
    SceneObject* world = UI("World");
    Rt(world)->sizeDelta = Vector2(2, 2);
    auto w = Target();
    w->rect = Rt(world);
    w->camera = cam;
    // Two units are 216 pixels, so the rect covers x 852 to 1068 and y 432 to 648. The point
    // (1060, 630) is just inside, though the camera argument is null.
    EXPECT_TRUE(w->RectangleContainsScreenPoint({1060, 630}, nullptr));
    EXPECT_FALSE(w->RectangleContainsScreenPoint({1100, 540}, nullptr));

    // A world position: never without a camera, within ClickRang with one.
    auto p = Target();
    p->SetPositionData({1, 1, 0}, nullptr);
    EXPECT_FALSE(p->RectangleContainsScreenPoint({1068, 648}, cam));
    p->SetCamera(cam);
    EXPECT_TRUE(p->RectangleContainsScreenPoint({1068, 648}, nullptr));
    // The distance is measured in world units, not pixels: 50 / 108 = 0.46 is within the 0.5 a new
    // target has as its ClickRang, 60 / 108 = 0.56 is not.
    EXPECT_TRUE(p->RectangleContainsScreenPoint({1068 + 50, 648}, nullptr));   // 0.46 units
    EXPECT_FALSE(p->RectangleContainsScreenPoint({1068 + 60, 648}, nullptr));  // 0.56 units
    p->SetOffData(60, 0);  // the offset is taken off the screen point
    // The same point missed above. Now 1128 - 60 = 1068, exactly the target's place on the screen.
    EXPECT_TRUE(p->RectangleContainsScreenPoint({1068 + 60, 648}, nullptr));
    // A transform target with no camera: never.
    auto tr = Target();
    tr->SetTrData(world->transform(), nullptr);
    EXPECT_FALSE(tr->RectangleContainsScreenPoint({960, 540}, cam));
    // A camera alone is nothing to hit, so the answer is false and not a hit on the whole screen.
    auto none = Target();
    none->SetCamera(cam);
    EXPECT_FALSE(none->RectangleContainsScreenPoint({960, 540}, cam));
}

TEST_F(Guides, CenterOnACameraCanvasWithOffset) {
    engine::Canvas* canvas = MakeCanvas();
    canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->worldCamera(cam);
    // Brings the canvas up to date with its new mode and camera before the button is placed and
    // its corners are measured.
    engine::Canvas::ForceUpdateCanvases();
    RectTransform* button = Box(canvas->transform(), {100, 50}, {40, 20});
    auto t = Target();
    t->SetRectData(button);
    EXPECT_EQ(t->camera.get(), cam);
    t->SetOffData(5, 5);
    const Vector2 c = t->Center(canvas);
    // The offset is added to the centre in canvas units: 100 + 5 and 50 + 5. In the hit test it is
    // subtracted from the point instead, which moves the target the same way.
    EXPECT_NEAR(c.x, 105, 0.01f);
    EXPECT_NEAR(c.y, 55, 0.01f);
    std::array<Vector3, 4>* corners = nullptr;
    const Vector2 mid = t->Center(canvas, corners);
    // The call hands out a pointer to the target's own array, not a copy, so the corners live no
    // longer than the target.
    ASSERT_EQ(corners, &t->fourCornersArray);
    // Corner 0 is the lower left and corner 2 the upper right. The button spans x 80 to 120 and y
    // 40 to 60; shifted by 5, its left edge is 85 and its top 65.
    EXPECT_NEAR((*corners)[0].x, 85, 0.01f);
    EXPECT_NEAR((*corners)[2].y, 65, 0.01f);
    EXPECT_NEAR(mid.x, 105, 0.01f);

    // A world-position target: the square of ClickRang around it.
    auto p = Target();
    p->SetPositionData({1, 2, 7}, cam).SetClickRang(0.5f);
    auto& square = p->GetWorldCorners();
    // The position is (1, 2) and ClickRang 0.5, so the square runs from 1 - 0.5 and 2 - 0.5 to 1 +
    // 0.5 and 2 + 0.5. The position's z of 7 does not reach the corners.
    EXPECT_EQ(square[0], Vector3(0.5f, 1.5f, 0));
    EXPECT_EQ(square[2], Vector3(1.5f, 2.5f, 0));  // z left as it was
}

// A rect's name joins wrap box, parent and object with underscores. A transform target puts the
// fixed word obj after the wrap box, a callback is named handler, a world position prints with two
// decimals, and an empty target has an empty name.
TEST_F(Guides, TargetNamesAndRectData) {
    SceneObject* panel = UI("Panel");
    SceneObject* parent = UI("Parent", panel->transform());
    RectTransform* btn = Box(parent->transform(), {0, 0}, {10, 10}, "Btn");
    SceneObject* loose = UI("Loose");
    struct Case {
        std::function<void(GuideTarget&)> set;
        std::string name;
    } cases[] = {
        {[&](GuideTarget& t) { t.SetRectData(btn).SetWrapBox(panel->transform()); }, "Panel_Parent_Btn"},
        {[&](GuideTarget& t) { t.SetRectData(Rt(loose)); }, "_Loose"},
        {[&](GuideTarget& t) { t.SetTrData(loose->transform(), cam).SetWrapBox(panel->transform()); },
         "Panel_obj"},
        {[&](GuideTarget& t) { t.SetData([] {}); }, "handler"},
        {[&](GuideTarget& t) {
             t.worldPosition({1, 2, 3});
         },
         "(1.00, 2.00, 3.00)"},
        {[](GuideTarget&) {}, ""},
    };
    for (const Case& c : cases) {
        auto t = Target();
        c.set(*t);
        EXPECT_EQ(t->GetTargetName(), c.name);
    }
    // A rect under no canvas and no panel: no camera, the wrap box as it was.
    auto t = Target();
    t->SetWrapBox(panel->transform());
    t->SetRectData(Rt(loose));
    EXPECT_EQ(t->camera.get(), nullptr);
    EXPECT_EQ(t->targetWrapBox.get(), panel->transform());
    EXPECT_EQ(t->targetTopPanel.get(), nullptr);
    // A null rect is ignored: the earlier rect stays. Clearing a target takes Dispose.
    t->SetRectData(nullptr);
    EXPECT_EQ(t->rect.get(), Rt(loose));
}

TEST_F(Guides, VisibilityObjectsAndDispose) {
    SceneObject* a = UI("A");
    SceneObject* b = UI("B");
    auto t = Target();
    EXPECT_FALSE(t->Visible());
    EXPECT_FALSE(t->HasHand());
    // A target with nothing to point at counts as visible once it takes no clicks.
    t->SetCanClick(false);
    EXPECT_TRUE(t->Visible());
    t->SetTrData(a->transform(), cam);
    // Once there is a transform, its active state decides: the target is hidden although clicks
    // are still off. HasHand does not look at the active state.
    a->SetActive(false);
    EXPECT_FALSE(t->Visible());
    EXPECT_TRUE(t->HasHand());

    t->SetObjGoData({a});
    t->SetObjGoData({b});
    // The id set grows with each call, while the object list holds only the objects of the last
    // one. Class data adds its ids to the same set, so the count goes to 3.
    EXPECT_EQ(t->ObjGo->ObjIdSet.size(), 2u);  // both calls' ids
    EXPECT_EQ(t->ObjGo->ObjGo.size(), 1u);
    t->SetObjClassData({rt::Object(int32_t(7))});
    EXPECT_EQ(t->ObjGo->ObjIdSet.size(), 3u);
    EXPECT_TRUE(t->ObjGo->HasContent());

    t->SetDelayTime(2).SetStepIndex(4);
    EXPECT_FLOAT_EQ(t->acDelayTime, 2);
    EXPECT_FLOAT_EQ(t->index, 0);  // the index is not kept
    t->SetIsStrength(true);
    EXPECT_TRUE(t->IsStrength());
    t->SetIsStrength(false);
    // Switching strength off gives Weak, a real step type; only Dispose below goes back to EMPTY.
    EXPECT_EQ(t->GuideType, BF::GuideStepType::Weak);

    // Moves many fields away from their blank values first, so that the checks after Dispose can
    // tell a reset from a field that was never set.
    t->SetPositionData({4, 5, 6}, cam)
        .SetMaskSide(3)
        .SetClickRang(2)
        .SetStoryData(9, rt::Object(1))
        .SetOffData(1, 1);
    t->SetIsTween(true).SetIsFreeTime(true).SetFreeTime(3).SetCancelRectMask(true).SetIsTransparentMask(true);
    EXPECT_TRUE(t->IsObjHand);
    t->Dispose();
    EXPECT_FALSE(t->IsObjHand);  // a blank differs from a new target here
    EXPECT_TRUE(t->IsAperture && t->IsShowHand && t->IsCanClick);
    EXPECT_EQ(t->GuideType, BF::GuideStepType::EMPTY);
    EXPECT_FALSE(t->hasWorldPosition || t->IsTween || t->IsFreeTime || t->cancelRectMask ||
                 t->isTransparentMask);
    EXPECT_EQ(t->worldPosition(), Vector3(4, 5, 6));  // kept, ignored
    EXPECT_FLOAT_EQ(t->ClickRang, 0.5f);
    // One check for four fields: none is negative here, so the sum is zero only if each of them
    // is.
    EXPECT_FLOAT_EQ(t->MaskSide + t->FreeTime + t->acDelayTime + t->delayTime, 0);
    EXPECT_EQ(t->storyId, 0);
    EXPECT_FALSE(t->storyData);
    EXPECT_EQ(t->posOff, Vector2(0, 0));
    EXPECT_FALSE(t->tr || t->camera || t->rect);
    EXPECT_FALSE(t->ObjGo->HasContent());
    EXPECT_EQ(t->GetTargetName(), "");
}

TEST_F(Guides, MaskHoleTweenAndClicksThroughTheTarget) {
    engine::Canvas* canvas = MakeCanvas();
    RectTransform* button = Box(canvas->transform(), {100, 50}, {200, 100});
    SceneObject* maskGo = UI("Mask", canvas->transform());
    // Anchors at opposite corners and no extra size stretch the mask over the whole canvas.
    Rt(maskGo)->anchorMin = Vector2(0, 0);
    Rt(maskGo)->anchorMax = Vector2(1, 1);
    Rt(maskGo)->sizeDelta = Vector2(0, 0);
    auto* mask = maskGo->AddComponent<GuideOnlyClick>();
    EXPECT_TRUE(mask->activeSelf);
    EXPECT_TRUE(mask->IsRaycast({960, 540}, nullptr));  // no target: the mask takes every event

    auto t = Target();
    t->SetRectData(button);
    mask->SetTarget(t);
    engine::Material* m = mask->MaskMaterial();
    // The mask writes its hole into the material, so with the shared default every other graphic
    // using it would change too.
    EXPECT_NE(m, engine::Graphic::defaultGraphicMaterial());  // its own copy
    EXPECT_EQ(mask->color(), mask->orgColor);
    const engine::Vector4 center = m->GetVector("_Center");
    EXPECT_NEAR(center.x, 100, 0.01f);
    EXPECT_NEAR(center.y, 50, 0.01f);

    auto* tweens = engine::TweenDriver::Instance();
    struct Step {
        float dt, slider;
    } steps[] = {{0.0f, 1500}, {0.4f, 850}, {0.4f, 200}};
    for (const Step& s : steps) {
        tweens->ManualUpdate(s.dt, s.dt);
        EXPECT_NEAR(m->GetFloat("_Slider"), s.slider, 0.5f) << s.dt;
        EXPECT_NEAR(m->GetFloat("_EdgeBlur"), s.slider / 200 * 146, 0.5f) << s.dt;
    }

    // Clicks pass the mask only inside the target, as the raycasters ask it.
    EXPECT_FALSE(BF::UITools::IsMask(nullptr, mask, {1060, 590}));
    EXPECT_TRUE(BF::UITools::IsMask(nullptr, mask, {100, 100}));

    // A transparent mask: no hole, nothing tweened.
    auto clear = Target();
    clear->SetRectData(button).SetIsTransparentMask(true);
    mask->SetTarget(clear);
    EXPECT_EQ(mask->color(), mask->hideColor);
    EXPECT_EQ(m->GetFloat("_Slider"), 0);
    EXPECT_EQ(m->GetFloat("_EdgeBlur"), 0);
    // One more step shows that no tween, old or new, writes the slider again after the switch to a
    // transparent target.
    tweens->ManualUpdate(0.1f, 0.1f);
    EXPECT_EQ(m->GetFloat("_Slider"), 0);

    mask->SetActive(false);
    // Hiding also opens the hole to 2500, wider than the tween's start. The mask's own activeSelf
    // and that of its scene object change together.
    EXPECT_EQ(m->GetFloat("_Slider"), 2500);
    EXPECT_FALSE(maskGo->activeSelf());
    EXPECT_FALSE(mask->activeSelf);
    mask->SetActive(true);
    EXPECT_TRUE(maskGo->activeSelf());
}

TEST_F(Guides, TargetsDestroyedBetweenFrames) {
    engine::Canvas* canvas = MakeCanvas();
    RectTransform* button = Box(canvas->transform(), {0, 0}, {200, 100});
    SceneObject* maskGo = UI("Mask", canvas->transform());
    auto* mask = maskGo->AddComponent<GuideOnlyClick>();
    auto t = Target();
    t->SetRectData(button);
    mask->SetTarget(t);
    // The button goes while the tween toward it is still running. The target must see its rect as
    // gone: the next step runs without it, the side drops from 200 to 0, and the mask takes the
    // click as if it had no target.
    engine::Object::DestroyImmediate(button->sceneObject());
    engine::TweenDriver::Instance()->ManualUpdate(0.1f, 0.1f);
    EXPECT_TRUE(mask->IsRaycast({960, 540}, nullptr));  // nothing left to hit
    EXPECT_FLOAT_EQ(t->GetMaskSide(), 0);
    EXPECT_EQ(t->GetTargetName(), "");
    const Vector2 c = t->Center(nullptr);  // no canvas: logged
    EXPECT_EQ(c, Vector2(0, 0));
    EXPECT_EQ(log.Errors("no canvas"), 1u);
    engine::Object::DestroyImmediate(maskGo);  // kills the running tween
    // A tween that outlived the mask would write to a destroyed object in this step.
    engine::TweenDriver::Instance()->ManualUpdate(1, 1);
}

// The hot-update guide configures targets through their setters by name; each
// answers the target itself so that calls chain.
TEST_F(Guides, SettersAndQueriesAreCallableByName) {
    engine::Canvas* canvas = MakeCanvas();
    RectTransform* button = Box(canvas->transform(), {0, 0}, {200, 100});
    SceneObject* wrap = UI("Wrap");
    const rt::Type* type = rt::Registry::Instance().FindType("BF.GuideTarget");
    ASSERT_NE(type, nullptr);
    auto method = [&](const char* name) {
        const rt::MethodInfo* m = type->GetMethod(name);
        // EXPECT_NE does not end the test, so a missing method comes back as null and each caller
        // checks before calling. One missing name then does not hide the others.
        EXPECT_NE(m, nullptr) << name;
        return m;
    };
    auto t = Target();
    // The boxed object refers to the same target as t, so what a call by name changes can be read
    // directly through t.
    const rt::Object self(t);
    auto same = [&](const rt::Object& answer, const char* name) {
        EXPECT_EQ(rt::Boxing<rt::Ref<GuideTarget>>::Unbox(answer).get(), t.get()) << name;
    };
    struct Flag {
        const char* name;
        bool GuideTarget::*field;
    } flags[] = {
        {"SetHandData", &GuideTarget::IsShowHand},     {"SetIsObjHand", &GuideTarget::IsObjHand},
        {"SetApertureData", &GuideTarget::IsAperture}, {"SetIsTween", &GuideTarget::IsTween},
        {"SetIsFreeTime", &GuideTarget::IsFreeTime},   {"SetCancelRectMask", &GuideTarget::cancelRectMask},
        {"SetCanClick", &GuideTarget::IsCanClick}};
    for (const Flag& f : flags) {
        const rt::MethodInfo* m = method(f.name);
        if (!m) continue;
        const bool before = (*t).*f.field;
        // Passing the opposite of the current value makes a setter that does nothing fail,
        // whatever the flag started as.
        same(m->Call(self, !before), f.name);
        EXPECT_EQ((*t).*f.field, !before) << f.name;
    }
    struct Number {
        const char* name;
        float GuideTarget::*field;
    } numbers[] = {
        {"SetFreeTime", &GuideTarget::FreeTime},   {"SetAcDelayTime", &GuideTarget::acDelayTime},
        {"SetDelayTime", &GuideTarget::delayTime}, {"SetMaskDelayTime", &GuideTarget::maskDelayTime},
        {"SetMaskSide", &GuideTarget::MaskSide},   {"SetMaskBlurSide", &GuideTarget::MaskBlurSide},
        {"SetClickRang", &GuideTarget::ClickRang}};
    for (const Number& n : numbers) {
        const rt::MethodInfo* m = method(n.name);
        if (!m) continue;
        same(m->Call(self, 7.5f), n.name);
        EXPECT_EQ((*t).*n.field, 7.5f) << n.name;
    }
    // Back to 0, the value that means nothing is stored, so the sides are derived from the target
    // again.
    t->SetMaskSide(0).SetMaskBlurSide(0);

    if (auto* m = method("SetRectData"))
        same(m->Call(self, engine::Handle<RectTransform>(button), engine::Handle<BF::UIPanelBase>()),
             "SetRectData");
    EXPECT_EQ(t->rect.get(), button);
    if (auto* m = method("SetWrapBox"))
        same(m->Call(self, engine::Handle<engine::Transform>(wrap->transform())), "SetWrapBox");
    EXPECT_EQ(t->targetWrapBox.get(), wrap->transform());
    if (auto* m = method("SetStoryData"))
        same(m->Call(self, int32_t(12), rt::Object(std::string("step"))), "SetStoryData");
    EXPECT_EQ(t->storyId, 12);
    if (auto* m = method("SetIsStrength")) same(m->Call(self, true), "SetIsStrength");
    EXPECT_TRUE(t->IsStrength());
    if (auto* m = method("SetOffData")) same(m->Call(self, 1.0f, 2.0f), "SetOffData");
    EXPECT_EQ(t->posOff, Vector2(1, 2));
    // The offset has to be gone before Center is called below: with (1, 2) left in place the
    // centre would not be (0, 0).
    t->SetOffData(0, 0);
    if (auto* m = method("SetStepIndex")) same(m->Call(self, int32_t(3)), "SetStepIndex");
    if (auto* m = method("SetIsTransparentMask")) same(m->Call(self, false), "SetIsTransparentMask");
    if (auto* m = method("Visible")) {
        EXPECT_TRUE(m->Call(self).As<bool>());
    }
    if (auto* m = method("RectangleContainsScreenPoint")) {
        EXPECT_TRUE(m->Call(self, Vector2(960, 540), engine::Handle<engine::Camera>()).As<bool>());
        EXPECT_FALSE(m->Call(self, Vector2(10, 10), engine::Handle<engine::Camera>()).As<bool>());
    }
    if (auto* m = method("Center")) {
        const Vector2 c = rt::Boxing<Vector2>::Unbox(m->Call(self, engine::Handle<engine::Canvas>(canvas)));
        EXPECT_NEAR(c.x, 0, 0.01f);
        EXPECT_NEAR(c.y, 0, 0.01f);
    }
    // Comes after the hit tests and Center: the button is on an overlay canvas, where the target
    // has no camera, and a target's own camera changes how screen points are mapped.
    if (auto* m = method("SetCamera")) same(m->Call(self, engine::Handle<engine::Camera>(cam)), "SetCamera");
    EXPECT_EQ(t->camera.get(), cam);

    int calls = 0;
    auto other = Target();
    const rt::Object otherSelf(other);
    auto fn = rt::Delegate::FromFunction(
        [&](std::span<const rt::Object>) {
            ++calls;
            return rt::Object();
        },
        "Guide", "OnStep");
    if (auto* m = method("SetData")) m->Call(otherSelf, fn);
    ASSERT_TRUE(other->handler);
    // Calling the stored handler from C++ must reach the delegate's function, which counts the
    // call.
    other->handler();
    EXPECT_EQ(calls, 1);
    if (auto* m = method("SetTrData"))
        m->Call(otherSelf, engine::Handle<engine::Transform>(button), engine::Handle<engine::Camera>(cam),
                engine::Handle<BF::UIPanelBase>());
    EXPECT_EQ(other->tr.get(), button);
    if (auto* m = method("SetPositionData"))
        m->Call(otherSelf, Vector3(1, 2, 3), engine::Handle<engine::Camera>(cam),
                engine::Handle<BF::UIPanelBase>());
    EXPECT_TRUE(other->HasWorldPosition());
    EXPECT_EQ(other->worldPosition(), Vector3(1, 2, 3));

    // Objects named for the step, from an array of scene objects and one of boxed values.
    auto objects = rt::ArrayOf<engine::Handle<SceneObject>>::New(2);
    objects.Set(0, wrap);
    objects.Set(1, button->sceneObject());
    if (auto* m = method("SetObjGoData")) same(m->Call(self, objects), "SetObjGoData");
    auto values = rt::ArrayOf<rt::Object>::New(1);
    values.Set(0, rt::Object(std::string("key")));
    if (auto* m = method("SetObjClassData")) same(m->Call(self, values), "SetObjClassData");
    // Two scene objects and one boxed value make three ids, gathered over two calls. A scene
    // object's id is its instance id, which is why ContainsId finds wrap by it.
    EXPECT_EQ(t->ObjGo->ObjIdSet.size(), 3u);
    const rt::Type* objType = rt::Registry::Instance().FindType("BF.GuideTargetObjCom");
    ASSERT_NE(objType, nullptr);
    const rt::MethodInfo* containsId = objType->GetMethod("ContainsId");
    ASSERT_NE(containsId, nullptr);
    EXPECT_TRUE(containsId->Call(rt::Object(t->ObjGo), int32_t(wrap->GetInstanceID())).As<bool>());
}

}  // namespace
}  // namespace screentest
