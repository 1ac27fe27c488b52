// UI events: the framework's graphic raycaster beside the engine's over
// 2,000 graphics under 3 masks, beside a plain loop testing the same
// graphics' screen boxes (kept in one array) as the floor, and a delivery through the hook layer with
// 0, 1 and 10 hooks beside a plain delivery. Deliveries count heap
// allocations inside the timed loop (allocs_per_call), which must stay 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/Mask.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "engine/ui/events/GraphicRaycaster.h"
#include "uiinput/EventHandler.h"
#include "uiinput/UIEventSystem.h"

using benchsupport::g_allocs;
using namespace engine;

namespace {

// One world for the program: a 1024 x 768 overlay canvas, three masked
// panels of graphics, a main camera.
struct Scene {
    ManualClock clock;
    std::unique_ptr<Player> player;
    Canvas* canvas = nullptr;
    BF::GraphicRaycaster* framework = nullptr;
    engine::GraphicRaycaster* engineCaster = nullptr;

    Scene() {
        player = std::make_unique<Player>(clock);
        Screen::SetResolution(1024, 768);
        auto* cam = SceneObject::Create("Main Camera");
        cam->tag("MainCamera");
        cam->AddComponent<Camera>()->orthographic(true);
        auto* go = SceneObject::CreateUI("Canvas");
        canvas = go->AddComponent<Canvas>();
        // Both raycasters sit on one canvas, so each faces the same graphics: three mask images
        // and 3 x 667 = 2,001 children.
        framework = go->AddComponent<BF::GraphicRaycaster>();
        engineCaster = go->AddComponent<engine::GraphicRaycaster>();
        for (int m = 0; m < 3; ++m) {
            auto* panel = SceneObject::CreateUI("Mask" + std::to_string(m));
            panel->transform()->SetParent(go->transform(), false);
            auto* prt = static_cast<RectTransform*>(panel->transform());
            prt->sizeDelta = {900, 700};
            panel->AddComponent<Image>();
            panel->AddComponent<Mask>();
            for (int i = 0; i < 667; ++i) {
                auto* g = SceneObject::CreateUI("G");
                g->transform()->SetParent(panel->transform(), false);
                auto* rt = static_cast<RectTransform*>(g->transform());
                rt->sizeDelta = {60, 60};
                // Multiplying by 37 and 53 before the modulus scatters the children, in the same
                // way under each mask: i = 20 lands at (340, 160). Offsets stay within -400 to 399
                // and -300 to 299, so a 60-unit box centred there remains inside the 900 by 700
                // mask.
                rt->anchoredPosition = {float((i * 37) % 800) - 400, float((i * 53) % 600) - 300};
                g->AddComponent<Image>();
            }
        }
        // One frame runs before any benchmark reads the scene, so first-frame work on the new
        // canvas falls outside the timings.
        clock.Advance(0.016);
        player->Step();
    }
};

Scene& World() {
    // Built at the first call and kept until the program ends, so the benchmarks share it whatever
    // their order. Objects left behind by one would still be there for the next, which is why the
    // delivery benchmarks destroy their target.
    static Scene s;
    return s;
}

template <class R>
void Raycast(benchmark::State& state, R* caster) {
    World();
    auto data = rt::MakeRef<PointerEventData>();
    // The pointer rests at the centre of the 1024 by 768 screen, the same point BM_BoxLoop tests.
    data->position = {512, 384};
    std::vector<RaycastResult> results;
    // There is room for more entries than the scene has graphics, so at one result per graphic the
    // vector does not grow inside the timed loop; clear() keeps that room between rounds.
    results.reserve(4096);
    size_t hits = 0;
    for (auto _ : state) {
        results.clear();
        caster->Raycast(*data, results);
        hits = results.size();
    }
    state.counters["hits"] = double(hits);
}

// The floor: the screen boxes of the same graphics in one array, each tested
// against the pointer, the hits collected.
void BM_BoxLoop(benchmark::State& state) {
    World();
    struct Box {
        float x0, y0, x1, y1;
        Graphic* g;
    };
    std::vector<Box> boxes;
    for (Graphic* g : World().canvas->graphics()) {
        auto corners = GetWorldCorners(g->rectTransform());
        // The box starts as a single point at the first corner and is widened over all of them, so
        // the order of the corners does not matter. World corners are used as pixels, which relies
        // on the canvas being an overlay.
        Box b{corners[0].x, corners[0].y, corners[0].x, corners[0].y, g};
        for (const Vector3& p : corners)
            b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y), b.x1 = std::max(b.x1, p.x),
            b.y1 = std::max(b.y1, p.y);
        boxes.push_back(b);
    }
    const Vector2 at{512, 384};
    std::vector<Graphic*> hits;
    hits.reserve(boxes.size());
    for (auto _ : state) {
        hits.clear();
        // Edges count as inside. Masks are not consulted, so this counts boxes under the point and
        // nothing more.
        for (const Box& b : boxes)
            if (at.x >= b.x0 && at.x <= b.x1 && at.y >= b.y0 && at.y <= b.y1) hits.push_back(b.g);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
}
BENCHMARK(BM_BoxLoop)->Name("events/raycast_box_loop_2000_baseline")->Unit(benchmark::kMicrosecond);

void BM_FrameworkRaycast(benchmark::State& state) { Raycast(state, World().framework); }
BENCHMARK(BM_FrameworkRaycast)->Name("events/raycast_framework_2000_under_3_masks")->Unit(benchmark::kMicrosecond);

void BM_EngineRaycast(benchmark::State& state) { Raycast(state, World().engineCaster); }
BENCHMARK(BM_EngineRaycast)->Name("events/raycast_engine_2000_under_3_masks")->Unit(benchmark::kMicrosecond);

class Target : public Behaviour, public IPointerClickHandler {
public:
    long clicks = 0;
    void OnPointerClick(PointerEventData&) override { ++clicks; }
};

void Report(benchmark::State& state, long before) {
    // kAvgIterations makes the library divide the total by the iteration count, so 500 allocations
    // over 1,000 iterations would show as 0.5.
    state.counters["allocs_per_call"] = benchmark::Counter(
        double(g_allocs.load(std::memory_order_relaxed) - before), benchmark::Counter::kAvgIterations);
}

void BM_PlainDelivery(benchmark::State& state) {
    World();
    auto* go = SceneObject::Create("target");
    go->AddComponent<Target>();
    auto data = rt::MakeRef<PointerEventData>();
    ExecuteEvents::Execute(go, *data, ExecuteEvents::pointerClickHandler());  // warms the scratch lists
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) ExecuteEvents::Execute(go, *data, ExecuteEvents::pointerClickHandler());
    // Reported before the target is destroyed, so that clean-up does not enter the count.
    Report(state, before);
    Object::DestroyImmediate(go);
}
BENCHMARK(BM_PlainDelivery)->Name("events/deliver_plain");

void BM_HookedDelivery(benchmark::State& state) {
    World();
    auto* go = SceneObject::Create("target");
    go->AddComponent<Target>();
    auto data = rt::MakeRef<PointerEventData>();
    long seen = 0;
    // The hooks go into shared state, not into a local object. The library may call this function
    // several times per argument, so hooks left over from one call would add to those of the next.
    auto& clicks = BF::EventHandler::pointerClickHandler();
    for (long i = 0; i < state.range(0); ++i)
        clicks.Add([&seen](SceneObject*, BaseEventData&) { return ++seen, true; }, int32_t(i));
    BF::EventHandler::Execute(go, *data, ExecuteEvents::pointerClickHandler());
    const long before = g_allocs.load(std::memory_order_relaxed);
    for (auto _ : state) BF::EventHandler::Execute(go, *data, ExecuteEvents::pointerClickHandler());
    Report(state, before);
    // The hooks capture the local seen by reference, so none may be called once this function has
    // returned.
    BF::EventHandler::Release();
    Object::DestroyImmediate(go);
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_HookedDelivery)->Name("events/deliver_hooked")->Arg(0)->Arg(1)->Arg(10);

}  // namespace
