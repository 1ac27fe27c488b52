// One ray query over 10^2 to 10^4 boxes spread on a plane, a few of them on
// the ray; 3D boxes, 2D boxes by a 3D ray, and the planar 2D cast. The 2D
// queries again over as many polygon colliders (a grid cell's diamond
// outline), beside the boxes. The queries allocate nothing (allocs_per_query).
#include <benchmark/benchmark.h>

#include <memory>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"

namespace {

// `count` boxes on a square grid one unit apart, turned a little each.
template <class Box>
void Shape(Box*) {}
// A cell's diamond, about as large as the unit box.
void Shape(engine::PolygonCollider2D* c) {
    const engine::Vector2 diamond[] = {{-0.5f, 0}, {0, -0.5f}, {0.5f, 0}, {0, 0.5f}};
    c->SetPath(0, diamond);
    c->enabled(false);
    c->enabled(true);
}

template <class Box>
void Field(int64_t count) {
    int64_t side = 1;
    while (side * side < count) ++side;
    for (int64_t i = 0; i < count; ++i) {
        auto* go = engine::SceneObject::Create("b");
        go->transform()->position({float(i % side), float(i / side), float(i % 7) * -0.5f});
        go->transform()->eulerAngles({0, 0, float(i % 45)});
        Shape(go->AddComponent<Box>());
    }
}

template <class Box, class Query>
void Run(benchmark::State& state, Query query) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    Field<Box>(state.range(0));
    int hits = query();  // world matrices worked out once, as after a frame
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) benchmark::DoNotOptimize(hits = query());
    long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_query"] = double(allocs) / double(state.iterations());
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    player.reset();
}

engine::RaycastHit g_hits[20];
engine::RaycastHit2D g_hits2D[20];

void Raycast3D(benchmark::State& state) {
    Run<engine::BoxCollider>(state, [] {
        return engine::Physics::Raycast(engine::Ray({3.2f, 3.1f, -10}, {0.01f, 0, 1}), g_hits, 2000);
    });
}
BENCHMARK(Raycast3D)->Name("physics/Raycast3D")->RangeMultiplier(10)->Range(100, 10000);

void RayIntersection2D(benchmark::State& state) {
    Run<engine::BoxCollider2D>(state, [] {
        return engine::Physics2D::GetRayIntersection(engine::Ray({3.2f, 3.1f, -10}, {0, 0, 1}), g_hits2D, 2000);
    });
}
BENCHMARK(RayIntersection2D)->Name("physics/RayIntersection2D")->RangeMultiplier(10)->Range(100, 10000);

void RayIntersection2DPolygon(benchmark::State& state) {
    Run<engine::PolygonCollider2D>(state, [] {
        return engine::Physics2D::GetRayIntersection(engine::Ray({3.2f, 3.1f, -10}, {0, 0, 1}), g_hits2D,
                                                     2000);
    });
}
BENCHMARK(RayIntersection2DPolygon)
    ->Name("physics/RayIntersection2D_Polygon")
    ->RangeMultiplier(10)
    ->Range(100, 10000);

void Planar2DPolygon(benchmark::State& state) {
    Run<engine::PolygonCollider2D>(state, [] {
        return engine::Physics2D::Raycast({0.2f, 3.1f}, {1, 0.05f}, g_hits2D, 100);
    });
}
BENCHMARK(Planar2DPolygon)->Name("physics/Planar2D_Polygon")->RangeMultiplier(10)->Range(100, 10000);

void Planar2D(benchmark::State& state) {
    Run<engine::BoxCollider2D>(state, [] {
        return engine::Physics2D::Raycast({0.2f, 3.1f}, {1, 0.05f}, g_hits2D, 100);
    });
}
BENCHMARK(Planar2D)->Name("physics/Planar2D")->RangeMultiplier(10)->Range(100, 10000);

}  // namespace
