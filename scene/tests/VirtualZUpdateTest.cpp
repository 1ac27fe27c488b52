// The depth sort: z and order of a pass, ties, uniting, off-screen, paused
// and vetoed objects, registration of the late callback, dense clusters,
// keys outside the table, failing objects and the standard components,
// with a picture of two overlapping sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/SpriteTextureAsset.h"
#include "grids/sorting/RendererSortingOrder.h"
#include "runtime/Registry.h"
#include "scene/SceneCamera.h"
#include "scene/SpriteTexture.h"
#include "scene/StaticObjectZ.h"
#include "scene/TransformVirtualZ.h"
#include "scene/VirtualZMono.h"
#include "scene/VirtualZUpdate.h"

namespace {

using BF::VirtualZUpdate;
using engine::Vector3;

// An object of the sort with its answers set by the test.
class FakeZ : public BF::IVirtualZ {
public:
    explicit FakeZ(float y_, bool unite = false) : y(y_), unite_(unite) {}
    float interval() const override { return step; }
    bool isVZDestroy() const override { return destroyed; }
    bool isVZPause() const override { return paused; }
    void isVZPause(bool v) override { paused = v; }
    bool canUnite() const override { return unite_; }
    float zValue() const override { return z; }
    int32_t sortingOrder() const override { return order; }
    void SetZ(float value, int32_t o) override {
        if (throwOnSetZ) throw std::runtime_error("SetZ failed");
        z = value;
        order = o;
        ++calls;
    }
    const rt::Object& vzCustomData() const override { return data; }
    void vzCustomData(rt::Object v) override { data = std::move(v); }
    bool isContain(const BF::xRect& rect, Vector3& p) override {
        if (!always && !rect.isContain(x, y)) return false;
        p = Vector3(x, y, 0);
        return true;
    }

    float x = 0, y = 0, step = -1.5f;
    bool destroyed = false, paused = false, throwOnSetZ = false;
    bool always = false;  // reports its point as contained wherever it is
    float z = 0;
    int32_t order = 0;
    int calls = 0;
    rt::Object data;

private:
    bool unite_;
};

// A real engine camera behind the scene camera slot.
class FakeSceneCamera : public BF::ISceneCamera {
public:
    bool active() override { return isActive; }
    engine::Camera* mainCamera() override { return camera; }
    Vector3 position() override { return camera->transform()->position(); }
    engine::Vector2 viewPort2SceneSize() override {
        const float h = 2 * camera->orthographicSize();
        return {h * camera->aspect(), h};
    }
    engine::Camera* camera = nullptr;
    bool isActive = true;
};

class DepthSort : public enginetest::EngineTest {
protected:
    DepthSort() {
        BF::TimerMgrObj::CreateInstance();
        ResetSorter();
        // 5 units of orthographic size on a square target: the sorted
        // rectangle is 12 × 12 around (0, 0), key 0 at y = -26.
        // Placed before the sorted depths (z from -105 toward the camera).
        auto* go = engine::SceneObject::Create("Camera");
        go->transform()->position({0, 0, -300});
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(5);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor(engine::Color(0, 0, 0, 1));
        cam->targetTexture(engine::RenderTexture::Create(100, 100, 24));
        sceneCamera.camera = cam;
        previousCamera = BF::SceneCameraSlot::current;
        BF::SceneCameraSlot::current = [this] { return &sceneCamera; };
    }
    ~DepthSort() override {
        ResetSorter();
        BF::SceneCameraSlot::current = previousCamera;
        engine::RenderTexture::active(nullptr);
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    static void ResetSorter() {
        VirtualZUpdate::Release();
        VirtualZUpdate::Alls.Clear();
        VirtualZUpdate::sOnRemove = nullptr;
    }
    // One frame with the frame callbacks stepped as the application does.
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    FakeZ& Make(float y, bool unite = false) {
        objects.push_back(std::make_unique<FakeZ>(y, unite));
        VirtualZUpdate::Add(objects.back().get());
        return *objects.back();
    }
    static int32_t LateCount() { return BF::TimerMgrObj::Instance()->mTimerFrameLateUpdates[1].Count(); }

    engine::Camera* cam = nullptr;
    FakeSceneCamera sceneCamera;
    std::function<BF::ISceneCamera*()> previousCamera;
    std::vector<std::unique_ptr<FakeZ>> objects;
    testsupport::LogCapture log;
};

TEST_F(DepthSort, BackToFrontWithTheDefaultStep) {
    FakeZ& front = Make(1);
    FakeZ& back = Make(3);
    FakeZ& middle = Make(2);
    Step();
    EXPECT_FLOAT_EQ(back.z, -105);
    EXPECT_EQ(back.order, 5);
    EXPECT_FLOAT_EQ(middle.z, -106.5f);
    EXPECT_EQ(middle.order, 10);
    EXPECT_FLOAT_EQ(front.z, -108);
    EXPECT_EQ(front.order, 15);
}

TEST_F(DepthSort, UnitingObjectsShareTheOrderBeforeThem) {
    // A non-uniting, B, C and D uniting, E non-uniting, from the back.
    FakeZ& a = Make(4);
    FakeZ& b = Make(3, true);
    FakeZ& c = Make(2, true);
    FakeZ& d = Make(1, true);
    FakeZ& e = Make(0);
    Step();
    struct Row {
        FakeZ* o;
        float z;
        int32_t order;
    } rows[] = {
        {&a, -105, 5}, {&b, -106.5f, 10}, {&c, -108, 10}, {&d, -108.01f, 10}, {&e, -108.02f, 15},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(r.o->z, r.z);
        EXPECT_EQ(r.o->order, r.order);
    }
}

TEST_F(DepthSort, EqualYPutsTheLaterSlotBehind) {
    FakeZ& first = Make(1);
    FakeZ& second = Make(1);
    // 0.001 above: the same key, so the slot decides again.
    FakeZ& third = Make(1.001f);
    Step();
    EXPECT_LT(third.order, first.order);
    EXPECT_LT(second.order, first.order);
    EXPECT_EQ(third.order, 5);
    EXPECT_EQ(second.order, 10);
    EXPECT_EQ(first.order, 15);
}

TEST_F(DepthSort, OffScreenAndPausedObjectsKeepTheirValuesAndStay) {
    FakeZ& a = Make(2);
    FakeZ& b = Make(1);
    FakeZ& c = Make(0);
    Step();
    const float az = a.z, bz = b.z;
    const int32_t ao = a.order, bo = b.order;
    a.x = 50;  // out of the rectangle
    b.paused = true;
    b.y = 4;  // in view, but paused: its record keeps the point it had
    c.y = 3;  // would now sort behind both
    Step();
    EXPECT_EQ(a.z, az);
    EXPECT_EQ(a.order, ao);
    EXPECT_EQ(b.z, bz);
    EXPECT_EQ(b.order, bo);
    EXPECT_EQ(c.order, 5);
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 3);
    const auto* bRecord = dynamic_cast<const VirtualZUpdate::Data*>(b.data.Counted());
    ASSERT_NE(bRecord, nullptr);
    EXPECT_EQ(bRecord->worldPosition.y, 1);
    a.x = 0;
    b.y = 1;
    b.paused = false;
    Step();
    EXPECT_EQ(c.order, 5);
    EXPECT_EQ(a.order, 10);
    EXPECT_EQ(b.order, 15);
}

TEST_F(DepthSort, AVetoFreezesAndClearingResumesOnTheNextLateFrame) {
    FakeZ& a = Make(1);
    FakeZ& b = Make(2);
    Step();
    ASSERT_EQ(a.order, 10);
    VirtualZUpdate::IsDisable.Set(1, true);
    a.y = 3;
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(a.order, 10);
    EXPECT_EQ(b.order, 5);
    EXPECT_EQ(LateCount(), 1);  // still registered
    VirtualZUpdate::IsDisable.Set(1, false);
    Step();
    EXPECT_EQ(a.order, 5);
    EXPECT_EQ(b.order, 10);
}

TEST_F(DepthSort, AnInactiveSceneCameraSortsNothing) {
    FakeZ& a = Make(1);
    sceneCamera.isActive = false;
    Step();
    EXPECT_EQ(a.calls, 0);
    BF::SceneCameraSlot::current = nullptr;
    Step();
    EXPECT_EQ(a.calls, 0);
    BF::SceneCameraSlot::current = [this] { return &sceneCamera; };
    sceneCamera.isActive = true;
    Step();
    EXPECT_EQ(a.calls, 1);
}

TEST_F(DepthSort, TheCallbackEndsWhenEmptyAndOneAddRegistersItAgain) {
    FakeZ& a = Make(1);
    EXPECT_EQ(LateCount(), 1);
    VirtualZUpdate::Remove(&a);
    EXPECT_TRUE(a.data.IsNull());
    Step();  // drops the record and ends
    EXPECT_FALSE(VirtualZUpdate::Update_Frame);
    EXPECT_EQ(LateCount(), 0);
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 0);
    for (int i = 0; i < 5; ++i) Make(float(i));
    EXPECT_EQ(LateCount(), 1);
    Step();
    EXPECT_EQ(LateCount(), 1);
}

TEST_F(DepthSort, RemoveThenAddInOneFrameLeavesOneLiveRecord) {
    FakeZ& a = Make(1);
    Step();
    VirtualZUpdate::Remove(&a);
    VirtualZUpdate::Add(&a);
    Step();
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
    EXPECT_EQ(a.calls, 2);
    // The old record went back to the pool and serves the next object.
    const int32_t pooled = VirtualZUpdate::PoolCount();
    EXPECT_GE(pooled, 1);
    Make(2);
    EXPECT_EQ(VirtualZUpdate::PoolCount(), pooled - 1);
}

TEST_F(DepthSort, ARemoveReplacementTakesOver) {
    FakeZ& a = Make(1);
    std::vector<BF::IVirtualZ*> seen;
    VirtualZUpdate::sOnRemove = [&](BF::IVirtualZ* v) { seen.push_back(v); };
    VirtualZUpdate::Remove(&a);
    EXPECT_EQ(seen, std::vector<BF::IVirtualZ*>{&a});
    EXPECT_FALSE(a.data.IsNull());
    VirtualZUpdate::sOnRemove = nullptr;
}

TEST_F(DepthSort, DestroyedObjectsAreDroppedWithoutACall) {
    FakeZ& a = Make(1);
    FakeZ& b = Make(2);
    a.destroyed = true;
    Step();
    EXPECT_EQ(a.calls, 0);
    EXPECT_EQ(b.order, 5);
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
}

// An engine object that joins the sort and never leaves it.
class BareZ : public engine::Behaviour, public FakeZ {
public:
    BareZ() : FakeZ(1) {}

protected:
    void OnEnable() override { VirtualZUpdate::Add(this); }
};

TEST_F(DepthSort, AnEngineObjectGoneWithoutRemoveIsDroppedUncalled) {
    auto* go = engine::SceneObject::Create("bare");
    go->AddComponent<BareZ>();
    FakeZ& other = Make(2);
    Step();
    EXPECT_EQ(other.order, 5);
    engine::Object::DestroyImmediate(go);
    Step();  // the record's object is gone: no call reaches it
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
    EXPECT_EQ(other.order, 5);
}

// An object whose SetZ runs a step of the test's.
class HookZ : public FakeZ {
public:
    using FakeZ::FakeZ;
    void SetZ(float value, int32_t o) override {
        FakeZ::SetZ(value, o);
        if (hook) hook();
    }
    std::function<void()> hook;
};

// A BareZ that notes when it is destroyed and when it is called after that.
class WatchedZ : public BareZ {
public:
    void SetZ(float value, int32_t o) override {
        if (sGone) ++sCallsAfterGone;
        BareZ::SetZ(value, o);
    }
    static inline bool sGone = false;
    static inline int sCallsAfterGone = 0;

protected:
    void OnDestroy() override { sGone = true; }
};

TEST_F(DepthSort, AnEngineObjectDestroyedDuringTheWalkIsNotCalled) {
    WatchedZ::sGone = false;
    WatchedZ::sCallsAfterGone = 0;
    auto* go = engine::SceneObject::Create("watched");
    go->AddComponent<WatchedZ>();  // at y 1: placed after the one above it
    objects.push_back(std::make_unique<HookZ>(2.0f));
    auto& killer = static_cast<HookZ&>(*objects.back());
    VirtualZUpdate::Add(&killer);
    bool done = false;  // once: the object is freed at the frame's end
    killer.hook = [&done, go] {
        if (done) return;
        done = true;
        engine::Object::DestroyImmediate(go);
    };
    Step();
    EXPECT_TRUE(WatchedZ::sGone);
    EXPECT_EQ(WatchedZ::sCallsAfterGone, 0);
    EXPECT_EQ(killer.order, 5);
    Step();  // the record is dropped uncalled
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
}

TEST_F(DepthSort, TwentyObjectsAtOneYAndOneJustAboveSortInOrder) {
    // Registered first, the one above takes its key before the twenty
    // crowd around it: it must still be the farthest.
    FakeZ& above = Make(0.01f);
    std::vector<FakeZ*> level;
    for (int i = 0; i < 20; ++i) level.push_back(&Make(0));
    Step();
    EXPECT_EQ(above.order, 5);
    // The twenty: later slot further back.
    for (size_t i = 0; i < level.size(); ++i) EXPECT_EQ(level[i]->order, 5 * int32_t(21 - i)) << i;
}

TEST_F(DepthSort, ADenseClusterKeepsLowerObjectsInFront) {
    // Five heights 0.004 apart (two keys), ten objects each, registered
    // from the top down, so lower objects crowd into keys above their own:
    // each object still sorts in front of every higher one.
    std::vector<FakeZ*> all;
    for (int h = 4; h >= 0; --h)
        for (int i = 0; i < 10; ++i) all.push_back(&Make(1 + 0.004f * float(h)));
    Step();
    for (FakeZ* lower : all)
        for (FakeZ* higher : all)
            if (higher->y > lower->y) {
                EXPECT_GT(lower->order, higher->order) << lower->y << " vs " << higher->y;
            }
}

TEST_F(DepthSort, KeysOutsideTheTableClampAndNonFinitePointsAreLeftOut) {
    FakeZ& far = Make(1000);
    far.always = true;  // reports a point far above the view as contained
    FakeZ& low = Make(-1000);
    low.always = true;
    FakeZ& nan = Make(std::numeric_limits<float>::quiet_NaN());
    nan.always = true;
    FakeZ& inf = Make(std::numeric_limits<float>::infinity());
    inf.always = true;
    FakeZ& mid = Make(0);
    Step();
    EXPECT_EQ(far.order, 5);
    EXPECT_EQ(mid.order, 10);
    EXPECT_EQ(low.order, 15);
    EXPECT_EQ(nan.calls, 0);
    EXPECT_EQ(inf.calls, 0);
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 5);
}

TEST_F(DepthSort, AFailingObjectEndsTheCallbackAndTheNextAddStartsAnew) {
    FakeZ& bad = Make(1);
    bad.throwOnSetZ = true;
    Step();
    EXPECT_EQ(log.count(), 1u);
    EXPECT_FALSE(VirtualZUpdate::Update_Frame);
    EXPECT_EQ(LateCount(), 0);
    // Another callback takes the pooled frame; Release must not cancel it.
    int other = 0;
    BF::TimerMgrObj::Instance()->AddLateUpdate(1, [&other] {
        ++other;
        return true;
    });
    bad.throwOnSetZ = false;
    FakeZ& next = Make(2);
    EXPECT_TRUE(VirtualZUpdate::Update_Frame);
    EXPECT_EQ(LateCount(), 2);
    Step();
    EXPECT_EQ(next.order, 5);
    EXPECT_EQ(bad.order, 10);
    VirtualZUpdate::Release();
    Step();
    Step();
    EXPECT_EQ(other, 3);
    EXPECT_EQ(LateCount(), 1);
}

TEST_F(DepthSort, TheGridsJoinThroughTheirSlot) {
    (void)rt::Registry::Instance().FrameworkErrors();  // the framework's types registered
    FakeZ grid(1);
    BF::VirtualZSlot::Add(&grid);
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
    Step();
    EXPECT_EQ(grid.order, 5);
    BF::VirtualZSlot::Remove(&grid);
    EXPECT_TRUE(grid.data.IsNull());
    Step();
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 0);
}

TEST_F(DepthSort, ReleaseClearsVetoesAndKeepsRecords) {
    Make(1);
    VirtualZUpdate::IsDisable.Set(0, true);
    VirtualZUpdate::Release();
    EXPECT_TRUE(VirtualZUpdate::IsDisable.isZero());
    EXPECT_FALSE(VirtualZUpdate::Update_Frame);
    Step();
    EXPECT_EQ(LateCount(), 0);
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
}

TEST_F(DepthSort, IntRectOverlapsOnlyWithASharedInterior) {
    VirtualZUpdate::IntRect a, b;
    a.Reset({0, 0}, {4, 2});
    EXPECT_EQ(a.xMax, 4);
    EXPECT_EQ(a.yMax, 2);
    struct Case {
        engine::Vector2Int min, size;
        bool overlaps;
    } cases[] = {
        {{3, 1}, {2, 2}, true},
        {{4, 0}, {1, 1}, false},   // touching the right edge
        {{0, 2}, {4, 1}, false},   // touching the top edge
        {{-1, -1}, {6, 4}, true},  // around it
    };
    for (const Case& c : cases) {
        b.Reset(c.min, c.size);
        EXPECT_EQ(a.Overlaps(b), c.overlaps) << c.min.x << "," << c.min.y;
    }
}

// ---- the standard components ------------------------------------------------

engine::Texture2D* Solid(engine::Color32 c, int w = 4, int h = 4) {
    auto* t = engine::Texture2D::Create(w, h);
    std::vector<engine::Color32> px(size_t(w * h), c);
    t->SetPixels32(px);
    t->Apply();
    return t;
}

TEST_F(DepthSort, VirtualZMonoMovesItsRootAndReappliesItsOrderAfterReEnabling) {
    auto* go = engine::SceneObject::Create("mono");
    auto* sprite = go->AddComponent<engine::SpriteRenderer>();
    auto* mono = go->AddComponent<BF::VirtualZMono>();
    mono->root = go->transform();
    mono->rendererSortingOrder =
        rt::MakeRef<BF::RendererSortingOrder>(engine::Handle<engine::Component>(mono));
    mono->currentPosition = {1, 2, 0};
    std::vector<float> zs;
    mono->onSetZ = [&](float z) { zs.push_back(z); };
    Step();
    EXPECT_EQ(go->transform()->position(), Vector3(1, 2, -105));
    EXPECT_EQ(sprite->sortingOrder(), 5);
    EXPECT_EQ(zs, std::vector<float>{-105});
    mono->enabled(false);
    sprite->sortingOrder(99);  // changed behind its back while disabled
    mono->enabled(true);
    Step();
    EXPECT_EQ(sprite->sortingOrder(), 5);
    EXPECT_EQ(zs.size(), 1u);  // the same z is not applied again
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 1);
}

TEST_F(DepthSort, VirtualZMonoGivesItsPanelDepthsTheOrderAboveIt) {
    struct Depth : BF::IPanelDepth {
        void SetDepth(int32_t d) override { depths.push_back(d); }
        std::vector<int32_t> depths;
    };
    auto depth = std::make_shared<Depth>();
    auto* mono = engine::SceneObject::Create("mono")->AddComponent<BF::VirtualZMono>();
    mono->panelDepths(std::make_shared<BF::VirtualZMono::PanelDepths>(BF::VirtualZMono::PanelDepths{depth}));
    Step();
    EXPECT_EQ(depth->depths, (std::vector<int32_t>{1, 6}));
}

TEST_F(DepthSort, TransformVirtualZSetsTheWorldZOnly) {
    auto* parent = engine::SceneObject::Create("parent");
    parent->transform()->position({0, 0, 3});
    auto* go = engine::SceneObject::Create("t");
    go->transform()->SetParent(parent->transform(), false);
    go->transform()->position({0.5f, 1, 0});
    auto* t = go->AddComponent<BF::TransformVirtualZ>();
    Step();
    EXPECT_EQ(go->transform()->position(), Vector3(0.5f, 1, -105));
    EXPECT_EQ(t->sortingOrder(), 5);
    engine::Object::Destroy(go);
    Step();
    Step();
    EXPECT_EQ(VirtualZUpdate::Alls.Count(), 0);
}

TEST_F(DepthSort, StaticObjectZIsKeyedAtItsFoot) {
    // A is centred higher but stands lower: one unit tall at y 1 (foot 0.5);
    // B is 0.2 tall at y 0.8 (foot 0.7) and so stands behind A.
    auto* a = engine::SceneObject::Create("A");
    a->transform()->position({0, 1, 0});
    auto* ar = a->AddComponent<engine::SpriteRenderer>();
    ar->sprite(
        engine::Sprite::Create(Solid({255, 0, 0, 255}, 100, 100), {0, 0, 100, 100}, {0.5f, 0.5f}, 100));
    auto* az = a->AddComponent<BF::StaticObjectZ>();
    auto* b = engine::SceneObject::Create("B");
    b->transform()->position({0, 0.8f, 0});
    auto* br = b->AddComponent<engine::SpriteRenderer>();
    br->sprite(engine::Sprite::Create(Solid({0, 255, 0, 255}, 20, 20), {0, 0, 20, 20}, {0.5f, 0.5f}, 100));
    auto* bz = b->AddComponent<BF::StaticObjectZ>();
    EXPECT_FLOAT_EQ(az->offsetY, 0.5f);
    EXPECT_FLOAT_EQ(az->worldPosition.y, 0.5f);
    EXPECT_FLOAT_EQ(bz->worldPosition.y, 0.7f);
    Step();
    EXPECT_EQ(br->sortingOrder(), 5);
    EXPECT_EQ(ar->sortingOrder(), 10);
    // The root goes back to its own place at the new z.
    EXPECT_EQ(a->transform()->position(), Vector3(0, 1, -106.5f));

    // A sprite texture: half the asset's height in pixels at 100 a unit.
    auto* asset = engine::ScriptableObject::CreateInstance<BF::SpriteTextureAsset>("house");
    asset->texture = engine::Texture2D::Create(8, 8);
    asset->width = 80;
    asset->height = 60;
    auto* c = engine::SceneObject::Create("C");
    c->transform()->position({2, 3, 0});
    c->AddComponent<engine::MeshFilter>();
    c->AddComponent<engine::MeshRenderer>();
    c->AddComponent<BF::SpriteTexture>()->Asset(asset);
    auto* cz = c->AddComponent<BF::StaticObjectZ>();
    EXPECT_FLOAT_EQ(cz->offsetY, 0.3f);
    EXPECT_FLOAT_EQ(cz->worldPosition.y, 2.7f);
    Step();
    EXPECT_EQ(c->GetComponent<engine::MeshRenderer>()->sortingOrder(), 5);
}

// ---- a picture ----------------------------------------------------------------

TEST_F(DepthSort, PictureTheLowerOfTwoOverlappingSpritesCovers) {
    // Two 4 × 4 sprites overlapping around the centre: red lower, green higher.
    auto make = [&](const char* name, engine::Color32 colour, float y) {
        auto* go = engine::SceneObject::Create(name);
        auto* r = go->AddComponent<engine::SpriteRenderer>();
        r->sprite(engine::Sprite::Create(Solid(colour), {0, 0, 4, 4}, {0.5f, 0.5f}, 1));
        auto* mono = go->AddComponent<BF::VirtualZMono>();
        mono->root = go->transform();
        mono->rendererSortingOrder =
            rt::MakeRef<BF::RendererSortingOrder>(engine::Handle<engine::Component>(mono));
        mono->currentPosition = {0, y, 0};
        go->transform()->position({0, y, 0});
        return mono;
    };
    BF::VirtualZMono* red = make("red", {255, 0, 0, 255}, 0);
    make("green", {0, 255, 0, 255}, 0.5f);
    auto centre = [&] {
        cam->Render();
        engine::RenderTexture* rt = cam->targetTexture();
        // 10 pixels a unit: row 52 lies 0.25 units from the centre.
        const uint8_t* p = &rt->surface().color[(size_t(52) * size_t(rt->width()) + 50) * 4];
        return engine::Color32(p[0], p[1], p[2], p[3]);
    };
    Step();
    EXPECT_EQ(centre(), engine::Color32(255, 0, 0, 255));
    red->currentPosition.y = 1;  // now above green
    Step();
    EXPECT_EQ(centre(), engine::Color32(0, 255, 0, 255));
}

}  // namespace
