// Name plates (group "plates"): one late step of Title2DSystem over 500,
// 2000 and 8000 plates beside a plain loop projecting the same points onto
// the same rect transforms (the floor the step can approach), and one late
// step of sorted Title3DSystem plates whose targets' orders change every
// frame. Allocations per step after a warm-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/canvas/Canvas.h"
#include "grids/diamond/IVirtualZ.h"
#include "scene/TitleSystem.h"

namespace {

using engine::Vector2;
using engine::Vector3;

// Binds one plate to each point of a grid in front of an orthographic camera and times late steps
// over all of them. World supplies the camera, the points and the plates, while the Steppable
// classes make CustomLateUpdate callable, so a step runs without a player frame. Each benchmark
// does one untimed step first, then reads g_allocs, runs the loop and hands the difference to
// Report. The baseline does its own projection and uses no title system.
struct Window final : BF::IFollowCameraSize {
    float minSize() const override { return 4; }
    float maxSize() const override { return 50; }
};

// Everything is constant except `order`, which the benchmark writes directly to make a target's
// sorting order change.
class OrderZ final : public BF::IVirtualZ {
public:
    float interval() const override { return -1; }
    bool isVZDestroy() const override { return false; }
    bool isVZPause() const override { return false; }
    void isVZPause(bool) override {}
    bool canUnite() const override { return false; }
    float zValue() const override { return 0; }
    int32_t sortingOrder() const override { return order; }
    void SetZ(float, int32_t) override {}
    const rt::Object& vzCustomData() const override { return data; }
    void vzCustomData(rt::Object v) override { data = std::move(v); }
    bool isContain(const BF::xRect&, Vector3&) override { return false; }
    int32_t order = 0;
    rt::Object data;
};

// Holds the IVirtualZ without owning it; the benchmark's `orders` vector does.
class SortedFix final : public BF::FixPosition {
public:
    SortedFix(int32_t id, Vector3 p, BF::IVirtualZ* z) : FixPosition(id), z_(z) { position(p); }
    BF::IVirtualZ* z() override { return z_; }
    BF::IVirtualZ* z_;
};

// The 2D step's public side: lets the benchmark run one late step.
class Steppable2D : public BF::Title2DSystem {
public:
    using BF::Title2DSystem::CustomLateUpdate;
};
class Steppable3D : public BF::Title3DSystem {
public:
    using BF::Title3DSystem::CustomLateUpdate;
};

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::Camera* cam = nullptr;
    // Filled by the 2D benchmark alone, as `plates` is by the plain projection.
    std::vector<std::shared_ptr<BF::FixPosition>> targets;
    std::vector<engine::RectTransform*> plates;

    World() {
        auto* go = engine::SceneObject::Create("Camera");
        go->transform()->position({0, 0, -10});
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        // Half the height, so with the square target the camera sees -5 to 5 on both axes, the
        // area that Point fills from its lower left corner.
        cam->orthographicSize(5);
        cam->targetTexture(engine::RenderTexture::Create(1000, 1000, 24));
    }
    ~World() { player.reset(); }
    engine::RectTransform* Plate(bool withCanvas) {
        auto* go = engine::SceneObject::CreateUI("plate");
        if (withCanvas) go->AddComponent<engine::Canvas>();
        // The cast is unchecked and relies on CreateUI giving the object a RectTransform.
        return static_cast<engine::RectTransform*>(go->transform());
    }
    // Rows of 100 points, 0.1 apart in x and 0.05 in y; the integer division picks the row. Point
    // 250 is at x 0, y -4.9, and the last of 8,000 is at x 4.9, y -1.05, so all sizes stay in
    // view.
    static Vector3 Point(int32_t i) { return {float(i % 100) * 0.1f - 5, float(i / 100) * 0.05f - 5, 0}; }
};

void Report(benchmark::State& state, long allocs) {
    // The lower bound of 1 avoids a division by zero when no iteration ran.
    state.counters["allocs_per_step"] = double(allocs) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Plates_Title2D(benchmark::State& state) {
    World w;
    auto* root = engine::SceneObject::CreateUI("Titles");
    root->AddComponent<engine::Canvas>();
    auto* sys = root->AddComponent<Steppable2D>();
    sys->mainCamera = w.cam;
    auto window = std::make_shared<Window>();
    for (int32_t i = 0; i < int32_t(state.range(0)); ++i) {
        // Ids start at 1 and differ for each target.
        auto t = std::make_shared<BF::FixPosition>(i + 1);
        t->position(World::Point(i));
        w.targets.push_back(t);
        sys->Bind(t, w.Plate(false), window);
    }
    sys->CustomLateUpdate();  // warm-up
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) sys->CustomLateUpdate();
    Report(state, benchsupport::g_allocs.load() - before);
}

// The same projection and placement written straight onto the plates.
void BM_Plates_PlainProjection(benchmark::State& state) {
    World w;
    std::vector<Vector3> points;
    for (int32_t i = 0; i < int32_t(state.range(0)); ++i) {
        points.push_back(World::Point(i));
        w.plates.push_back(w.Plate(false));
    }
    auto pass = [&] {
        // The plate scale shrinks as the view grows: at size 5 it is 4 / 5 = 0.8. The inner max
        // stops it at 1 for sizes below 4, the same 4 that Window returns as its minimum.
        const float s = w.cam->orthographicSize(), scale = 4 / std::max(s, 4.0f);
        for (size_t i = 0; i < points.size(); ++i) {
            const Vector3 p = w.cam->WorldToScreenPoint(points[i]);
            w.plates[i]->localScale(Vector3(scale, scale, scale));
            w.plates[i]->anchoredPosition = Vector2(p.x, p.y);
        }
    };
    // Run once before counting, as in the system benchmarks, so all three report allocations after
    // a warm-up.
    pass();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) pass();
    Report(state, benchsupport::g_allocs.load() - before);
}

void BM_Plates_Title3DSorted(benchmark::State& state) {
    World w;
    // The hook is static, so it is cleared explicitly and not left at whatever was set before.
    Steppable3D::createPanelDepth = nullptr;
    auto* sys = engine::SceneObject::Create("Titles3D")->AddComponent<Steppable3D>();
    sys->isSorted = true;
    sys->worldCamera = w.cam;
    std::vector<std::unique_ptr<OrderZ>> orders;
    for (int32_t i = 0; i < int32_t(state.range(0)); ++i) {
        orders.push_back(std::make_unique<OrderZ>());
        // Every plate has a Canvas of its own here, while the 2D case puts a single one on the
        // root.
        sys->Bind(std::make_shared<SortedFix>(i + 1, World::Point(i), orders.back().get()), w.Plate(true));
    }
    int32_t frame = 0;
    auto step = [&] {
        ++frame;
        // All targets get the same new order, 5 in the first frame and 10 in the next, so no plate
        // keeps its order from one step to another. Writing the orders is part of the timed step.
        for (auto& z : orders) z->order = frame * 5;
        sys->CustomLateUpdate();
    };
    step();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) step();
    Report(state, benchsupport::g_allocs.load() - before);
}

double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Shared by the three benchmarks, so their results can be compared size by size.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);
}

BENCHMARK(BM_Plates_Title2D)->Apply(Sizes);
BENCHMARK(BM_Plates_PlainProjection)->Apply(Sizes);
BENCHMARK(BM_Plates_Title3DSorted)->Apply(Sizes);

}  // namespace
