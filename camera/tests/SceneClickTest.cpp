// Scene clicks through a scripted pointer: press, hold, release and click,
// selection and object drags, the ray search with its filters, transparent
// pixels, pooled 2D colliders and the search guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraStub.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "camera/CameraInput.h"
#include "camera/GlobalBoxCollider2D.h"
#include "camera/GlobalClickBoxes.h"
#include "camera/OnClickScene.h"
#include "camera/RayClick.h"
#include "engine/content/ScriptableObject.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"
#include "tilerender/TextureAlphaAsset.h"

namespace {

using namespace BF;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

class SceneCamera final : public engine::Behaviour, public testsupport::CameraStub {};

// Button 0 and the pointer as a script sets them for one step.
class ScriptedPointer final : public CameraHost {
public:
    Vector3 at;
    bool down = false, held = false, up = false;
    int touches = 0;
    Vector3 mousePosition() override { return at; }
    bool GetMouseButtonDown(int b) override { return b == 0 && down; }
    bool GetMouseButton(int b) override { return b == 0 && held; }
    bool GetMouseButtonUp(int b) override { return b == 0 && up; }
    int touchCount() override { return touches; }
};

class SceneClicks : public enginetest::EngineTest {
protected:
    SceneClicks() {
        engine::Screen::SetResolution(100, 100);
        SceneObject* go = SceneObject::Create("Camera");
        go->transform()->position({0, 0, -10});
        cam = go->AddComponent<SceneCamera>();
        auto* c = go->AddComponent<engine::Camera>();
        c->orthographic(true);
        c->orthographicSize(5);  // 10 px to a world unit; pixel (50, 50) is world (0, 0)
        cam->camera = c;
        clicks = std::make_unique<OnClickScene>(*cam);
        CameraInput::host(&pointer);
    }
    ~SceneClicks() override {
        CameraInput::host(nullptr);
        clicks.reset();
        GlobalBoxCollider2D::Release();
        engine::Screen::Reset();
    }

    // A click object with a 3D box of 2 x 2 units at world (x, y), z 0.
    RayClick* Object(const std::string& name, float x, float y, bool selectable = false) {
        SceneObject* go = SceneObject::Create(name);
        go->transform()->position({x, y, 0});
        go->AddComponent<engine::BoxCollider>()->size({2, 2, 2});
        return Watch(go->AddComponent<RayClick>(), name, selectable);
    }
    template <class C>
    C* Watch(C* r, const std::string& name, bool selectable) {
        r->onClick = [=, this](HitRaycast&) { Log(name + ".click"); };
        r->onMouseDown = [=, this](HitRaycast&) { Log(name + ".down"); };
        r->onMouseUp = [=, this](HitRaycast&) { Log(name + ".up"); };
        r->onBeginDrag = [=, this](Vector2) { Log(name + ".begin"); };
        r->onDrag = [=, this](Vector2) { Log(name + ".drag"); };
        r->onEndDrag = [=, this] { Log(name + ".end"); };
        r->onSelect = [=, this](bool v) {
            Log(name + (v ? ".select" : ".deselect"));
            if (keepSelectFlag) r->isSelect(v);
        };
        r->isCanSelect(selectable);
        return r;
    }
    void Log(std::string s) { events.push_back(std::move(s)); }

    // One step of the click layer with the button as given.
    bool Step(Vector2 at, bool down, bool held, bool up) {
        pointer.at = {at.x, at.y, 0};
        pointer.down = down, pointer.held = held, pointer.up = up;
        return clicks->Update();
    }
    bool Press(Vector2 at) { return Step(at, true, true, false); }
    bool Hold(Vector2 at) { return Step(at, false, true, false); }
    bool Release(Vector2 at) { return Step(at, false, false, true); }
    bool Idle() { return Step({pointer.at.x, pointer.at.y}, false, false, false); }
    void Click(Vector2 at, Vector2 releaseAt) {
        Press(at);
        Release(releaseAt);
    }
    // Screen pixel of a world point.
    static Vector2 Px(float x, float y) { return {50 + 10 * x, 50 + 10 * y}; }

    testsupport::LogCapture log;
    ScriptedPointer pointer;
    SceneCamera* cam = nullptr;
    std::unique_ptr<OnClickScene> clicks;
    std::vector<std::string> events;
    bool keepSelectFlag = true;
};

using V = std::vector<std::string>;

TEST_F(SceneClicks, AReleaseWithinFivePixelsOfThePressClicks) {
    Object("A", 0, 0);
    struct Case {
        Vector2 moved;
        bool clicks;
    };
    const Case cases[] = {{{0, 0}, true}, {{3, 4}, true}, {{0, 5}, true}, {{6, 0}, false}, {{4, 4}, false}};
    for (const Case& c : cases) {
        events.clear();
        Click(Px(0, 0), Px(0, 0) + c.moved);
        V want = {"A.down", "A.up"};
        if (c.clicks) want.push_back("A.click");
        EXPECT_EQ(events, want) << c.moved.x << "," << c.moved.y;
    }
    // Held frames report OnMouse to the pressed object.
    int held = 0;
    SceneObject::Find("A")->GetComponent<RayClick>()->onMouse = [&](HitRaycast& h) {
        ++held;
        EXPECT_NEAR(h.point.x, 0, 1e-4f);
    };
    Press(Px(0, 0));
    Hold(Px(1, 1));
    Hold(Px(2, 2));
    EXPECT_EQ(held, 3);  // the press frame counts as held too
}

TEST_F(SceneClicks, PressOnOneReleaseOnAnotherOffersTheSecondAndClicksNobody) {
    Object("A", 0, 0);
    Object("B", 0.25f, 0, true);  // nearer? no: same depth, but A is found at the press point only
    SceneObject::Find("A")->transform()->position({-1.1f, 0, 0});
    SceneObject::Find("B")->transform()->position({1.1f, 0, 0});
    Press(Px(-0.2f, 0));
    Release(Px(0.2f, 0));  // 4 px away, over B
    EXPECT_EQ(events, (V{"A.down", "A.up", "B.select"}));
    EXPECT_EQ(clicks->currentSelect(), SceneObject::Find("B")->GetComponent<RayClick>());
}

TEST_F(SceneClicks, SelectionRulesOnRelease) {
    RayClick* s = Object("S", -5, 0, true);
    Object("B", 5, 0, true);
    Click(Px(-5, 0), Px(-5, 0));
    ASSERT_EQ(clicks->currentSelect(), s);
    EXPECT_EQ(events, (V{"S.down", "S.up", "S.select", "S.click"}));

    // A selection that refuses to give way swallows the other's click.
    s->isSelectCanOther(false);
    events.clear();
    Click(Px(5, 0), Px(5, 0));
    EXPECT_EQ(events, (V{"B.down", "B.up"}));
    EXPECT_EQ(clicks->currentSelect(), s);

    // Released on empty ground: deselected.
    s->isSelectCanOther(true);
    events.clear();
    Click(Px(0, 4), Px(0, 4));
    EXPECT_EQ(events, (V{"S.deselect"}));
    EXPECT_EQ(clicks->currentSelect(), nullptr);

    // An object that cannot be selected counts as none.
    Object("N", 0, -4);
    Click(Px(-5, 0), Px(-5, 0));
    events.clear();
    Click(Px(0, -4), Px(0, -4));
    EXPECT_EQ(events, (V{"N.down", "N.up", "S.deselect", "N.click"}));
}

TEST_F(SceneClicks, ASelectionThatLeavesItsFlagClearIsDroppedQuietly) {
    keepSelectFlag = false;
    Object("S", 0, 0, true);
    Click(Px(0, 0), Px(0, 0));
    EXPECT_EQ(events, (V{"S.down", "S.up", "S.select", "S.click"}));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(clicks->currentSelect(), nullptr);
    EXPECT_EQ(events.back(), "S.click");  // no deselect
}

TEST_F(SceneClicks, ADraggedSelectionHoldsTheCamera) {
    RayClick* s = Object("S", 0, 0, true);
    s->isCanDrag(true);
    Click(Px(0, 0), Px(0, 0));
    events.clear();
    EXPECT_FALSE(Press(Px(0, 0)));  // the press starts the drag at once
    EXPECT_TRUE(clicks->isDraging());
    EXPECT_FALSE(Hold(Px(3, 0)));
    EXPECT_FALSE(Release(Px(3, 0)));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(events, (V{"S.down", "S.begin", "S.drag", "S.up", "S.end"}));

    // Not draggable, or pressed elsewhere: the camera may move.
    s->isCanDrag(false);
    EXPECT_TRUE(Press(Px(0, 0)));
    Release(Px(0, 0));
    s->isCanDrag(true);
    EXPECT_TRUE(Press(Px(0, 4)));
}

TEST_F(SceneClicks, ASelectionChangeSurvivesCallbacksThatDestroyObjects) {
    RayClick* s = Object("S", 0, 0, true);
    RayClick* b = Object("B", 5, 0, true);
    s->isCanDrag(true);
    Click(Px(0, 0), Px(0, 0));
    Press(Px(0, 0));
    ASSERT_TRUE(clicks->isDraging());
    // Ending its drag, the old selection destroys itself: it gets no
    // Select(false), and the new one is still selected.
    SceneObject* sObject = s->sceneObject();
    s->onEndDrag = [sObject] { engine::Object::DestroyImmediate(sObject); };
    events.clear();
    clicks->SetNow(b);
    EXPECT_EQ(events, (V{"B.select"}));
    EXPECT_EQ(clicks->currentSelect(), b);
    EXPECT_FALSE(clicks->isDraging());

    // Leaving, the old selection destroys the one offered next: none is selected.
    RayClick* c = Object("C", -5, 0, true);
    SceneObject* cObject = c->sceneObject();
    b->onSelect = [cObject](bool) { engine::Object::DestroyImmediate(cObject); };
    clicks->SetNow(c);
    EXPECT_EQ(clicks->currentSelect(), nullptr);
    EXPECT_EQ(events, (V{"B.select"}));
}

TEST_F(SceneClicks, TwoFingersDoNothing) {
    RayClick* s = Object("S", 0, 0, true);
    s->isCanDrag(true);
    pointer.touches = 2;
    EXPECT_TRUE(Press(Px(0, 0)));
    EXPECT_TRUE(Release(Px(0, 0)));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(clicks->currentSelect(), nullptr);
}

TEST_F(SceneClicks, TheSearchTakesTheNearestAcceptedObject) {
    RayClick* near = Object("Near", 0, 0);
    RayClick* far = Object("Far", 0, 0);
    near->transform()->position({0, 0, -3});
    rt::Ref<RayInfo> found = clicks->Find({50, 50, 0});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Click(), near);
    EXPECT_EQ(found->ToString(), "3D Near");
    EXPECT_NEAR(found->distance, 5.7f, 1e-4f);  // from the near plane at z -9.7
    // Refused by itself, by the camera's filter or switched off: the next one.
    near->isValidHit = [](HitRaycast&) { return false; };
    EXPECT_EQ(clicks->Find({50, 50, 0})->Click(), far);
    near->isValidHit = nullptr;
    clicks->isValidClick = [&](HitRaycast& h) { return h.info->Click() != near; };
    EXPECT_EQ(clicks->Find({50, 50, 0})->Click(), far);
    clicks->isValidClick = nullptr;
    near->enabled(false);
    EXPECT_EQ(clicks->Find({50, 50, 0})->Click(), far);
    near->enabled(true);
    // A sort of the caller's own: farthest first.
    clicks->sort_rayHits = [](const RayInfo& a, const RayInfo& b) {
        return CameraRaycast::DefaultSort(b, a);
    };
    EXPECT_EQ(clicks->Find({50, 50, 0})->Click(), far);
    clicks->sort_rayHits = nullptr;
    // The camera's click mask.
    near->sceneObject()->layer(4);
    cam->clickMask_ = ~(1 << 4);
    EXPECT_EQ(clicks->Find({50, 50, 0})->Click(), far);
    // A lone candidate that refuses: none.
    engine::Object::DestroyImmediate(far->sceneObject());
    cam->clickMask_ = -1;
    near->isValidHit = [](HitRaycast&) { return false; };
    EXPECT_FALSE(clicks->Find({50, 50, 0}));
    EXPECT_TRUE(CameraRaycast::rayHits().empty());
}

TEST_F(SceneClicks, ATransparentNearerPictureLetsTheFartherWin) {
    auto* asset = dynamic_cast<TextureAlphaAsset*>(engine::ScriptableObject::FromJson(
        R"({"type": "BF.TextureAlphaAsset", "fields": {"alphaMask": {"width": 4, "height": 2, "mask": [15]}}})",
        "m.asset", "m"));  // the bottom row opaque, the top row clear
    ASSERT_NE(asset, nullptr);
    // The picture spans 0.16 x 0.08 local units; scaled 10 times it is 1.6 x 0.8.
    SceneObject* go = SceneObject::Create("Picture");
    go->transform()->position({0, 0, -3});
    go->transform()->localScale({10, 10, 1});
    go->AddComponent<engine::BoxCollider>()->size({0.2f, 0.2f, 0.2f});
    auto* pic = Watch(go->AddComponent<TextureAlphaRayClick>(), "Pic", false);
    pic->alphaAsset = engine::Handle<TextureAlphaAsset>(asset);
    Object("Back", 0, 0);
    Click(Px(0, -0.2f), Px(0, -0.2f));  // bottom row: opaque
    EXPECT_EQ(events, (V{"Pic.down", "Pic.up", "Pic.click"}));
    events.clear();
    Click(Px(0, 0.2f), Px(0, 0.2f));  // top row: transparent
    EXPECT_EQ(events, (V{"Back.down", "Back.up", "Back.click"}));
    events.clear();
    Click(Px(0.9f, -0.2f), Px(0.9f, -0.2f));  // beside the picture, inside its box
    EXPECT_EQ(events, (V{"Back.down", "Back.up", "Back.click"}));
    // Offset: the picture's centre moves right by 0.04 local units (one cell).
    pic->alphaOffsetX = 0.04f;
    events.clear();
    Click(Px(0.9f, -0.2f), Px(0.9f, -0.2f));
    EXPECT_EQ(events, (V{"Pic.down", "Pic.up", "Pic.click"}));
}

TEST_F(SceneClicks, APooledColliderStandsForItsTarget) {
    SceneObject* wall = SceneObject::Create("Wall");
    wall->transform()->position({3, 1, 0});
    wall->layer(6);
    Watch(wall->AddComponent<RayClick>(), "Wall", false);
    GlobalBoxCollider2D::DataRef d = GlobalBoxCollider2D::Get(wall->transform(), {0, 0}, {2, 2});
    ASSERT_TRUE(d);
    ASSERT_TRUE(GlobalBoxCollider2D::sInstance);
    EXPECT_EQ(GlobalBoxCollider2D::sInstance->sceneObject()->name(), "GlobalBoxCollider2D");
    EXPECT_EQ(d->self->position().z, -2);
    EXPECT_EQ(d->self->sceneObject()->layer(), 6);
    rt::Ref<RayInfo> found = clicks->Find(Px(3.5f, 1.5f));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Click(), wall->GetComponent<RayClick>());
    EXPECT_TRUE(found->has2D);
    EXPECT_NEAR(found->distance, 7.7f, 1e-4f);
    clicks->isRaycast2D = false;
    EXPECT_FALSE(clicks->Find(Px(3.5f, 1.5f)));
    clicks->isRaycast2D = true;
    // Switched off, then given back: no longer found; the next Get reuses it.
    GlobalBoxCollider2D::Data::Disable(d);
    EXPECT_FALSE(clicks->Find(Px(3.5f, 1.5f)));
    GlobalBoxCollider2D::Data::Enable(d);
    EXPECT_TRUE(clicks->Find(Px(3.5f, 1.5f)));
    GlobalBoxCollider2D::Data* before = d.get();
    GlobalBoxCollider2D::DataRef keep = d;
    GlobalBoxCollider2D::Data::Release(d);
    EXPECT_FALSE(d);
    EXPECT_FALSE(clicks->Find(Px(3.5f, 1.5f)));
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 1);
    // Given back again: refused, kept once.
    GlobalBoxCollider2D::Data::Free(keep);
    GlobalBoxCollider2D::DataRef again = keep;
    GlobalBoxCollider2D::Data::Release(again);
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 1);
    EXPECT_EQ(log.Errors("GlobalBoxCollider2D"), 2u);
    GlobalBoxCollider2D::DataRef a = GlobalBoxCollider2D::Get(wall->transform(), {0, 0}, {1, 1});
    GlobalBoxCollider2D::DataRef b = GlobalBoxCollider2D::Get(wall->transform(), {0, 0}, {1, 1});
    EXPECT_EQ(a.get(), before);
    EXPECT_NE(b.get(), before);

    // After the shutdown release the old records are cleared or ignored.
    GlobalBoxCollider2D::Release();
    EXPECT_FALSE(GlobalBoxCollider2D::sInstance);
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 0);
    EXPECT_FALSE(clicks->Find(Px(3.5f, 1.5f)));
    GlobalBoxCollider2D::Data::Enable(a);
    EXPECT_FALSE(a);
    GlobalBoxCollider2D::Data::Free(b);
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 0);
    // A new root made before the old one's destroy lands: old records still
    // never join its pool, so no new owner gets a collider about to vanish.
    GlobalBoxCollider2D::DataRef fresh = GlobalBoxCollider2D::Get(wall->transform(), {0, 0}, {2, 2});
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(GlobalBoxCollider2D::sInstance);
    GlobalBoxCollider2D::Data::Free(b);
    GlobalBoxCollider2D::Data::Enable(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 0);
    Frame();
    EXPECT_TRUE(fresh->box);
    EXPECT_TRUE(clicks->Find(Px(3.5f, 1.5f)));
}

TEST_F(SceneClicks, ClickBoxesLendPooledCollidersToLowerLayers) {
    SceneObject* wall = SceneObject::Create("Wall");
    wall->transform()->position({3, 1, 0});
    Watch(wall->AddComponent<RayClick>(), "Wall", false);
    // Without a provider nothing is lent (one logged error), and a null box is harmless.
    ClickBoxes::provider = nullptr;
    ClickBoxRef none = ClickBoxes::Take(wall->transform(), {0, 0}, {2, 2});
    EXPECT_FALSE(none);
    ClickBoxes::Release(none);
    ClickBoxes::provider = &GlobalClickBoxes::Instance();
    ClickBoxRef box = ClickBoxes::Take(wall->transform(), {0, 0}, {2, 2});
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->enabled());
    ASSERT_TRUE(clicks->Find(Px(3.5f, 1.5f)));
    EXPECT_EQ(clicks->Find(Px(3.5f, 1.5f))->Click(), wall->GetComponent<RayClick>());
    box->SetEnabled(false);
    EXPECT_FALSE(clicks->Find(Px(3.5f, 1.5f)));
    box->SetEnabled(true);
    // Refitted after a move, it follows.
    wall->transform()->position({-3, 1, 0});
    box->Refit(wall->transform(), {0, 0}, {2, 2});
    EXPECT_FALSE(clicks->Find(Px(3.5f, 1.5f)));
    EXPECT_TRUE(clicks->Find(Px(-3.5f, 1.5f)));
    ClickBoxRef keep = box;
    ClickBoxes::Release(box);
    EXPECT_FALSE(box);
    EXPECT_TRUE(keep->isFree());
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 1);
    keep->Free();  // a second free does nothing
    keep->SetEnabled(true);
    EXPECT_EQ(GlobalBoxCollider2D::sPools.Count(), 1);
    EXPECT_FALSE(clicks->Find(Px(-3.5f, 1.5f)));
    ClickBoxes::provider = nullptr;
}

TEST_F(SceneClicks, ASearchFromInsideASearchIsRefused) {
    RayClick* a = Object("A", 0, 0);
    rt::Ref<RayInfo> inner{rt::MakeRef<RayInfo>()};
    a->isValidHit = [&](HitRaycast&) {
        inner = clicks->Find({50, 50, 0});
        return true;
    };
    rt::Ref<RayInfo> outer = clicks->Find({50, 50, 0});
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->Click(), a);
    EXPECT_FALSE(inner);
    EXPECT_EQ(log.Errors("a search started during a search is refused"), 1u);
    // A filter that throws leaves the shared list empty and the guard open.
    a->isValidHit = [](HitRaycast&) -> bool { throw std::runtime_error("boom"); };
    EXPECT_THROW(clicks->Find({50, 50, 0}), std::runtime_error);
    EXPECT_TRUE(CameraRaycast::rayHits().empty());
    EXPECT_FALSE(CameraRaycast::searching());
    a->isValidHit = nullptr;
    EXPECT_TRUE(clicks->Find({50, 50, 0}));
}

TEST_F(SceneClicks, RayClickReleaseAndDisable) {
    RayClick* r = Object("R", 0, 0, true);
    r->isCanDrag(true);
    r->isSelect(true);
    r->isSelectCanOther(false);
    r->customData(rt::Object(5));
    r->enabled(false);
    EXPECT_FALSE(r->isSelect());
    r->enabled(true);
    r->Release();
    EXPECT_FALSE(r->isCanDrag() || r->isCanSelect() || r->isSelect());
    EXPECT_TRUE(r->isSelectCanOther());
    EXPECT_FALSE(r->customData());
    EXPECT_FALSE(r->onClick);
    HitRaycast h;
    EXPECT_TRUE(r->isValid(h));
    MapRange range;
    EXPECT_TRUE(range.isLoaded());
    EXPECT_EQ(range.root(), nullptr);
    EXPECT_EQ(range.scene_rect().xMax, 50);
    EXPECT_EQ(range.scene_rect().yMin, 0);
}

}  // namespace
