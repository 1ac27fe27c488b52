// CameraRaycast.Find through 20 overlapping alpha-masked click objects, the
// nearest 19 transparent where the ray passes: the walk tests every mask.
// Only the per-hit records allocate (allocs_per_find).
#include <benchmark/benchmark.h>

#include <memory>

#include "../support/AllocCounter.h"
#include "camera/CameraRaycast.h"
#include "camera/RayClick.h"
#include "engine/content/ScriptableObject.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Colliders.h"
#include "tilerender/TextureAlphaAsset.h"

namespace {

// Stacks twenty box colliders along the z axis, each with a click component, and times one fixed
// ray search through the stack. All clear boxes share one mask asset and the farthest box has the
// opaque one, so a hit can only come after the other nineteen are passed over. The player is made
// before the objects and reset last, while the clock it was given still exists.
void FindThroughMasks(benchmark::State& state) {
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    // 64 x 64 mask: left half opaque, right half clear.
    auto* clear = engine::ScriptableObject::CreateInstance<BF::TextureAlphaAsset>("clear");
    auto* opaque = engine::ScriptableObject::CreateInstance<BF::TextureAlphaAsset>("opaque");
    for (auto* a : {clear, opaque}) {
        a->alphaMask.width = a->alphaMask.height = 64;
        // One bit per pixel: 64 * 64 / 8 = 512 bytes.
        a->alphaMask.mask = rt::ArrayOf<uint8_t>::New(64 * 64 / 8);
    }
    for (size_t i = 0; i < 64 * 64 / 8; ++i) opaque->alphaMask.mask.Set(i, 0xFF);
    for (int i = 0; i < 20; ++i) {
        auto* go = engine::SceneObject::Create("pic");
        // Boxes are 0.5 deep and 1 apart, so they never touch; the ray at (0.3, 0.2) lies inside
        // each 3 x 3 face.
        go->transform()->position({0, 0, float(i)});
        go->AddComponent<engine::BoxCollider>()->size({3, 3, 0.5f});
        auto* click = go->AddComponent<BF::TextureAlphaRayClick>();
        click->alphaAsset = engine::Handle<BF::TextureAlphaAsset>(i == 19 ? opaque : clear);
    }
    BF::CameraRaycast search;
    engine::Ray ray({0.3f, 0.2f, -10}, {0, 0, 1});
    // An untimed search first, so one-time allocations stay out of the count.
    bool found = bool(search.Find(ray, -1, true));
    long before = benchsupport::g_allocs.load();
    for (auto _ : state) benchmark::DoNotOptimize(found = bool(search.Find(ray, -1, true)));
    long allocs = benchsupport::g_allocs.load() - before;
    state.counters["allocs_per_find"] = double(allocs) / double(state.iterations());
    state.counters["found"] = found;
    player.reset();
}
BENCHMARK(FindThroughMasks)->Name("click/FindThroughMasks20");

}  // namespace
