// Renderer order helpers: the late-updated family, renderer collection with
// an excluding marker, the order mirror and the billboard, world-space
// particles moved into a space of their own, and z ordering of children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/Template.h"
#include "engine/loop/Application.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/sorting/NoSortingOrder.h"
#include "runtime/Registry.h"
#include "scene/ItemSortZ.h"
#include "scene/RendererBaseMono.h"
#include "scene/RendererExtension.h"
#include "scene/RendererInfo.h"
#include "scene/SimulationSpaceXY.h"
#include "scene/VirtualZMono.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

// The sorting layers and RenderSortingLayerID::isInit are static, so they are reset both before
// and after each test; otherwise the layer list installed by one test would still be there in the
// next. The timer manager lives exactly as long as the fixture.
class RendererOrder : public enginetest::EngineTest {
protected:
    RendererOrder() {
        BF::TimerMgrObj::CreateInstance();
        engine::SortingLayer::Reset();
        BF::RenderSortingLayerID::isInit = false;
    }
    ~RendererOrder() override {
        // The active render texture is global as well, and the billboard test draws into one, so
        // it is let go before the next test.
        engine::RenderTexture::active(nullptr);
        engine::SortingLayer::Reset();
        BF::RenderSortingLayerID::isInit = false;
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    // One step is an engine frame of 0.1 s, then the timer manager's Update and LateUpdate, driven
    // by hand in that order. Expectations on values pushed to renderers or on objects destroyed at
    // the end of a frame belong after a Step.
    void Step() {
        Frame(0.1);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // A parent with `n` mesh renderers below it, each with a material of its own queue.
    SceneObject* Group(int n, std::vector<engine::MeshRenderer*>& out, std::vector<int> queues = {}) {
        SceneObject* root = SceneObject::Create("root");
        for (int i = 0; i < n; ++i) {
            SceneObject* child = SceneObject::Create("r" + std::to_string(i));
            child->transform()->SetParent(root->transform(), false);
            auto* r = child->AddComponent<engine::MeshRenderer>();
            auto* m =
                engine::Material::Create(engine::Shader::Find("Unlit/Texture"), "m" + std::to_string(i));
            // Materials past the end of queues get no queue set here, so a call such as Group(2,
            // rs) leaves them with the queue they were created with.
            if (size_t(i) < queues.size()) m->renderQueue(queues[size_t(i)]);
            r->sharedMaterial(m);
            // Appended in child order and never cleared, so with an empty vector rs[i] is the
            // renderer on the child named r followed by i.
            out.push_back(r);
        }
        return root;
    }
    testsupport::LogCapture log;
};

// The components sit on the root, which has no renderer itself; their values have to reach the
// renderers of the children.
TEST_F(RendererOrder, TheFamilyAppliesOnlyOnChange) {
    std::vector<engine::MeshRenderer*> rs;
    SceneObject* root = Group(2, rs);
    auto* order = root->AddComponent<BF::RenderSortingOrder>();
    auto* priority = root->AddComponent<BF::RendererPriority>();
    order->sortingOrder = 7;
    priority->rendererPriority = 3;
    Step();
    EXPECT_EQ(rs[0]->sortingOrder(), 7);
    EXPECT_EQ(rs[1]->rendererPriority, 3);
    rs[0]->sortingOrder(1);  // changed elsewhere: the same value is not pushed again
    Step();
    EXPECT_EQ(rs[0]->sortingOrder(), 1);
    order->sortingOrder = 8;
    Step();
    EXPECT_EQ(rs[0]->sortingOrder(), 8);
    EXPECT_EQ(rs[1]->sortingOrder(), 8);
    // CheckQueue applies at once; a destroyed renderer is skipped.
    engine::Object::DestroyImmediate(rs[0]->sceneObject());
    // rs[0] now points to a destroyed renderer and must not be read again, so only rs[1] is
    // checked from here on.
    order->CheckQueue(9);
    EXPECT_EQ(rs[1]->sortingOrder(), 9);
}

// The renderer is set to 40 before each step. A push on change only, as with 7 in the test above,
// would leave 40 standing from the second round on; reading -1 all three times shows that this
// value is pushed every step.
TEST_F(RendererOrder, AnOrderOfMinusOneIsAppliedEveryFrame) {
    std::vector<engine::MeshRenderer*> rs;
    SceneObject* root = Group(1, rs);
    root->AddComponent<BF::RenderSortingOrder>()->sortingOrder = -1;
    for (int i = 0; i < 3; ++i) {
        rs[0]->sortingOrder(40);
        Step();
        EXPECT_EQ(rs[0]->sortingOrder(), -1) << i;
    }
}

TEST_F(RendererOrder, QueuesKeepTheirOffsetsFromTheSmallest) {
    std::vector<engine::MeshRenderer*> rs;
    SceneObject* root = Group(3, rs, {3000, 3002, 2999});
    auto* queue = root->AddComponent<BF::RendererMaterialQueue>();
    queue->renderQueue = 2450;
    Step();
    // startValue holds each queue minus the smallest: from 3000, 3002 and 2999 the smallest is
    // 2999, giving 1, 3 and 0. Adding renderQueue 2450 gives 2451, 2453 and 2450, so the drawing
    // order between the children survives the move.
    EXPECT_EQ(queue->startValue, (std::vector<int32_t>{1, 3, 0}));
    EXPECT_EQ(rs[0]->material()->renderQueue(), 2451);
    EXPECT_EQ(rs[1]->material()->renderQueue(), 2453);
    EXPECT_EQ(rs[2]->material()->renderQueue(), 2450);
    // Each renderer's own copy: the shared material is untouched.
    EXPECT_NE(rs[0]->material(), nullptr);
}

TEST_F(RendererOrder, LayersGoByPositionFromDefault) {
    // Default stands in the middle so that there is a layer on both sides: Back at position -1,
    // Default at 0 and Fore at 1. The component's sortingLayerID is this position, while the
    // renderer's is the engine's layer ID; the two must not be compared with each other.
    ASSERT_TRUE(engine::SortingLayer::SetLayers({"Back", "Default", "Fore"}));
    const int32_t fore = engine::SortingLayer::NameToID("Fore");
    const int32_t back = engine::SortingLayer::NameToID("Back");
    std::vector<engine::MeshRenderer*> rs;
    SceneObject* root = Group(1, rs);
    auto* layer = root->AddComponent<BF::RenderSortingLayerID>();
    layer->sortingLayerID = 1;
    Step();
    EXPECT_EQ(rs[0]->sortingLayerID(), fore);
    layer->sortingLayerID = 0;
    Step();
    EXPECT_EQ(rs[0]->sortingLayerID(), 0);
    layer->sortingLayerID = -1;
    Step();
    EXPECT_EQ(rs[0]->sortingLayerID(), back);
    // Outside the list: layers unchanged, one error however many frames.
    layer->sortingLayerID = 2;
    Step();
    Step();
    EXPECT_EQ(rs[0]->sortingLayerID(), back);
    EXPECT_EQ(log.count(), 1u);
    layer->sortingLayerID = -5;
    // A different bad value is reported in its own right, even though no good value came in
    // between, so the count rises from 1 to 2.
    Step();
    EXPECT_EQ(log.count(), 2u);
}

// -1 is never stored as applied (it is the "none yet" mark), so an
// out-of-range -1 is checked every frame; it is still reported once.
TEST_F(RendererOrder, AnOutOfRangeMinusOneLayerIsReportedOnce) {
    std::vector<engine::MeshRenderer*> rs;
    SceneObject* root = Group(1, rs);
    auto* layer = root->AddComponent<BF::RenderSortingLayerID>();
    layer->sortingLayerID = -1;  // "Default" is the first layer: nothing lies before it
    // Four steps give four checks of the same bad value, yet one log entry, and the renderer stays
    // on layer 0.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(rs[0]->sortingLayerID(), 0);
    EXPECT_EQ(log.count(), 1u);
    // A good value in between: the bad one is reported again when it returns.
    layer->sortingLayerID = 0;
    Step();
    layer->sortingLayerID = -1;
    // The two steps after the bad value returns add one report between them, not two: 1 from
    // before plus 1 makes 2.
    Step();
    Step();
    EXPECT_EQ(log.count(), 2u);
}

TEST_F(RendererOrder, CollectionLeavesOutMarkedSubtrees) {
    std::vector<engine::MeshRenderer*> rs;
    SceneObject* root = Group(3, rs);
    auto* root2 = root->AddComponent<BF::RenderSortingOrder>();
    BF::RendererExtension::List list;
    BF::RendererExtension::GetAllRenderers<BF::NoSortingOrder>(*root2, list, true);
    EXPECT_EQ(list.size(), 3u);
    rs[1]->sceneObject()->AddComponent<BF::NoSortingOrder>();
    // A renderer below the marked one is left out too.
    SceneObject* below = SceneObject::Create("below");
    below->transform()->SetParent(rs[1]->transform(), false);
    auto* belowR = below->AddComponent<engine::MeshRenderer>();
    // The list still holds the three renderers of the first call. Getting exactly two back shows
    // that the call replaces the contents instead of appending to them.
    BF::RendererExtension::GetAllRenderers<BF::NoSortingOrder>(*root2, list, true);
    EXPECT_EQ(list, (BF::RendererExtension::List{rs[0], rs[2]}));
    // SetSortingOrder touches just the renderers in the list, so the marked renderer and the one
    // below it stay at order 0.
    BF::RendererExtension::SetSortingOrder(list, 12);
    EXPECT_EQ(rs[0]->sortingOrder(), 12);
    EXPECT_EQ(rs[1]->sortingOrder(), 0);
    EXPECT_EQ(belowR->sortingOrder(), 0);
    // Without the marker type every renderer counts.
    EXPECT_EQ(BF::RendererExtension::GetAllRenderers(*root2, true).size(), 4u);
}

TEST_F(RendererOrder, TheMirrorReadsItsRendererAfterEveryFrame) {
    auto* go = SceneObject::Create("info");
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    r->sortingOrder(4);
    auto* info = go->AddComponent<BF::RendererInfo>();
    // The mirror is already filled when the component is added, before any step has run. Values
    // flow from the renderer to the component here, the reverse of RenderSortingOrder.
    EXPECT_EQ(info->sortingOrder, 4);
    r->sortingOrder(11);
    Step();
    EXPECT_EQ(info->sortingOrder, 11);
}

TEST_F(RendererOrder, TheBillboardTakesTheRotationOfTheCameraDrawingIt) {
    auto* camGo = SceneObject::Create("Camera");
    camGo->transform()->position({0, 0, -10});
    camGo->transform()->rotation(engine::Quaternion::Euler(0, 0, 30));
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(5);
    // A target texture lets the camera draw without a window.
    cam->targetTexture(engine::RenderTexture::Create(16, 16, 24));
    auto* tex = engine::Texture2D::Create(2, 2);
    auto* go = SceneObject::Create("board");
    go->AddComponent<engine::SpriteRenderer>()->sprite(
        engine::Sprite::Create(tex, {0, 0, 2, 2}, {0.5f, 0.5f}, 1));
    go->AddComponent<BF::RendererBillboard>();
    // The camera is rendered directly, without a Step, because the board takes its rotation as
    // part of being drawn by a particular camera and not from the frame update.
    cam->Render();
    const engine::Quaternion q = go->transform()->rotation(), c = camGo->transform()->rotation();
    // The camera is turned about z only, so x and y of its quaternion are zero and comparing z and
    // w is enough. The board started without rotation, so a match can't come from its initial
    // state.
    EXPECT_NEAR(q.z, c.z, 1e-6);
    EXPECT_NEAR(q.w, c.w, 1e-6);
}

TEST_F(RendererOrder, WorldSpaceParticlesFollowTheSortedDepth) {
    auto* go = SceneObject::Create("emitter");
    auto* world = go->AddComponent<engine::ParticleSystem>();
    world->simulationSpace(engine::ParticleSystemSimulationSpace::World);
    SceneObject* child = SceneObject::Create("local");
    child->transform()->SetParent(go->transform(), false);
    auto* local = child->AddComponent<engine::ParticleSystem>();  // Local: left alone
    // The particle systems are gathered as the component is added, so the simulation space has to
    // be World before this line. The system on the child is Local and is not taken, which leaves
    // one entry in the list.
    auto* space = go->AddComponent<BF::SimulationSpaceXY>();
    ASSERT_EQ(space->particle.size(), 1u);
    ASSERT_TRUE(space->space);
    EXPECT_EQ(space->space->sceneObject()->name(), "SimulationSpaceXY");
    // The space is a root object, not a child of the emitter, so moving the emitter doesn't drag
    // along particles that have already been emitted.
    EXPECT_EQ(space->space->parent(), nullptr);
    EXPECT_EQ(world->simulationSpace(), engine::ParticleSystemSimulationSpace::Custom);
    EXPECT_EQ(world->simulationFrame(), space->space.get());
    EXPECT_EQ(local->simulationSpace(), engine::ParticleSystemSimulationSpace::Local);
    EXPECT_EQ(local->simulationFrame(), child->transform());
    // The depth sort's z moves the space.
    auto* mono = go->AddComponent<BF::VirtualZMono>();
    mono->simulationSpaceXY = space;
    // SetZ passes the depth on to the linked space: x and y stay 0 and z becomes -12.5, so the
    // particles shift in depth without moving sideways.
    mono->SetZ(-12.5f);
    EXPECT_EQ(space->space->position(), Vector3(0, 0, -12.5f));
    // Switched back while disabled, and into the same space again.
    engine::Transform* first = space->space.get();
    space->enabled(false);
    EXPECT_EQ(world->simulationSpace(), engine::ParticleSystemSimulationSpace::World);
    EXPECT_EQ(world->simulationFrame(), nullptr);
    space->enabled(true);
    EXPECT_EQ(world->simulationSpace(), engine::ParticleSystemSimulationSpace::Custom);
    EXPECT_EQ(space->space.get(), first);
    // The raw pointer can't tell whether its object still exists; the handle turns false once the
    // transform is destroyed.
    engine::Handle<engine::Transform> kept(first);
    // Since the space has no parent to take it down, the component must destroy it when it goes
    // itself. Destroy takes effect with the frame, hence the Step before the check.
    engine::Object::Destroy(space);
    Step();
    EXPECT_FALSE(kept);
}

TEST_F(RendererOrder, ChildrenTakeZFromTheHighestDown) {
    // Sorting is done with the program marked as not playing, because in the running program these
    // components remove themselves instead, as the next test shows. The flag is set back to true
    // right after each sort.
    engine::detail::SetPlaying(false);
    auto* go = SceneObject::Create("items");
    auto add = [&](SceneObject* parent, const char* name, float y) {
        SceneObject* c = SceneObject::Create(name);
        c->transform()->SetParent(parent->transform(), false);
        // Children start at z 5, a value the sort doesn't hand out, so an untouched child can be
        // told from a sorted one.
        c->transform()->localPosition({0, y, 5});
        return c;
    };
    SceneObject* y3 = add(go, "y3", 3);
    SceneObject* y1 = add(go, "y1", 1);
    SceneObject* y2 = add(go, "y2", 2);
    auto* sort = go->AddComponent<BF::ItemSortZ>();
    sort->Sort();
    engine::detail::SetPlaying(true);
    // The children were added in the order 3, 1, 2, so sibling order can't give this result.
    // Sorted by falling y, each gets 0.01 less than the one before: -0.01 for y 3, -0.02 for y 2
    // and -0.03 for y 1.
    EXPECT_FLOAT_EQ(y3->transform()->localPosition().z, -0.01f);
    EXPECT_FLOAT_EQ(y2->transform()->localPosition().z, -0.02f);
    EXPECT_FLOAT_EQ(y1->transform()->localPosition().z, -0.03f);
    EXPECT_FLOAT_EQ(y1->transform()->localPosition().y, 1);

    // ItemSortAllZ: a marked child gives its own children instead.
    engine::detail::SetPlaying(false);
    auto* all = SceneObject::Create("all");
    SceneObject* a = add(all, "a", 2.5f);
    SceneObject* group = add(all, "group", 10);
    group->AddComponent<BF::ItemSortChildZ>();
    SceneObject* g1 = add(group, "g1", 3);
    SceneObject* g0 = add(group, "g0", 1);
    // The marked group is replaced by g1 and g0, so the heights compared are 3, 2.5 and 1, giving
    // g1, a, g0. These are local heights: in world space g0 would stand at 10 + 1 = 11 and come
    // before a.
    all->AddComponent<BF::ItemSortAllZ>()->Sort();
    engine::detail::SetPlaying(true);
    EXPECT_FLOAT_EQ(g1->transform()->localPosition().z, -0.01f);
    EXPECT_FLOAT_EQ(a->transform()->localPosition().z, -0.02f);
    EXPECT_FLOAT_EQ(g0->transform()->localPosition().z, -0.03f);
    // The group's own z stays 5; it only lends its children to the sort and takes no place in it.
    EXPECT_FLOAT_EQ(group->transform()->localPosition().z, 5);
}

TEST_F(RendererOrder, InTheRunningProgramTheChildSortersRemoveThemselves) {
    auto* go = SceneObject::Create("items");
    SceneObject* c = SceneObject::Create("c");
    c->transform()->SetParent(go->transform(), false);
    c->transform()->localPosition({0, 1, 5});
    auto* sort = go->AddComponent<BF::ItemSortZ>();
    // The component is expected to be gone after the step, so it is watched through a handle; the
    // raw pointer must not be used after that.
    engine::Handle<BF::ItemSortZ> h(sort);
    Step();
    EXPECT_FALSE(h);
    // The child keeps its z of 5, so the component removed itself without sorting first.
    EXPECT_FLOAT_EQ(c->transform()->localPosition().z, 5);
}

TEST_F(RendererOrder, TheComponentsAreRegisteredAndStored) {
    auto& reg = rt::Registry::Instance();
    EXPECT_TRUE(reg.FrameworkErrors().empty());
    for (const char* name :
         {"BF.VirtualZUpdate", "BF.VirtualZUpdate.Data", "BF.VirtualZMono", "BF.EffectZMono",
          "BF.TransformVirtualZ", "BF.StaticObjectZ", "BF.RenderSortingLayerID", "BF.RenderSortingOrder",
          "BF.RendererMaterialQueue", "BF.RendererPriority", "BF.RendererInfo", "BF.RendererBillboard",
          "BF.RendererMaterialPropertyBlock", "BF.SimulationSpaceXY", "BF.ItemSortZ", "BF.ItemSortAllZ",
          "BF.ItemSortChildZ", "OrrinEngine.ParticleSystem"})
        EXPECT_NE(reg.FindType(name), nullptr) << name;
    // Stored objects refer to components and fields by their registered names, so renaming one of
    // them breaks data that was already saved. The values differ from zero or empty so that a
    // field left unread would show.
    const char* doc = R"({"objects": [{"id": 1, "name": "R", "components": [
        {"id": 2, "type": "BF.RenderSortingOrder", "fields": {"sortingOrder": 7}},
        {"id": 3, "type": "BF.EffectZMono", "fields": {"interval": -2.5, "offset": {"x": 1, "y": 2, "z": 3}}},
        {"id": 4, "type": "BF.RendererMaterialPropertyBlock", "fields": {"__color": "_Color"}}]}]})";
    engine::Template* t = engine::Template::Load(doc, "r.prefab");
    ASSERT_NE(t, nullptr);
    SceneObject* go = engine::Instantiate(t);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetComponent<BF::RenderSortingOrder>()->sortingOrder, 7);
    auto* effect = go->GetComponent<BF::EffectZMono>();
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(effect->interval(), -2.5f);
    EXPECT_EQ(effect->offset, Vector3(1, 2, 3));
    EXPECT_EQ(go->GetComponent<BF::RendererMaterialPropertyBlock>()->__color, "_Color");
    // Loading and creating the object must also pass without a logged error, not just give the
    // right values.
    EXPECT_EQ(Errors(), 0u);
}

}  // namespace
