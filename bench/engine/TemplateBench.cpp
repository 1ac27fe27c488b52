// Instantiating templates and live object trees of 10 to 1,000 objects, and
// how instantiating and scene loads grow with the roots already there.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/loop/Clock.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/content/Template.h"
#include "runtime/Registry.h"

namespace {

// Mixes plain numbers, a vector, a string and a handle to another object, so a copy has to deal
// with more than flat data. The names given in RegisterOnce must match the keys that Document
// writes.
struct Part : engine::Behaviour {
    float speed = 0;
    int32_t count = 0;
    engine::Vector3 offset;
    std::string label;
    engine::Handle<engine::Transform> anchor;
};

// The static's initialiser registers the module once per process, however many benchmarks call
// this. If Add reports failure, the flag stays false and every later call throws too, without
// trying again.
void RegisterOnce() {
    static bool done = [] {
        rt::ModuleBuilder m("EngineBench");
        engine::ComponentClass<Part>(m, "Bench.Part")
            .Base<engine::Behaviour>()
            .Field("speed", &Part::speed)
            .Field("count", &Part::count)
            .Field("offset", &Part::offset)
            .Field("label", &Part::label)
            .Field("anchor", &Part::anchor);
        return bool(rt::Registry::Instance().Add(std::move(m)));
    }();
    if (!done) throw std::runtime_error("bench types");
}

// A root with n - 1 children; every object has a Part whose anchor is the root's transform.
std::string Document(int64_t n) {
    // Each object takes three ids in a row: itself, its transform and its Part. Object 0 has 1, 2
    // and 3, object 4 has 13, 14 and 15. That is why "ref": 2 names the root's transform in every
    // Part. The text leaves out the object's closing brace so that the root can still take its
    // children array.
    auto object = [](int64_t i) {
        return "{\"id\": " + std::to_string(i * 3 + 1) + ", \"name\": \"o" + std::to_string(i) +
               "\", \"transform\": {\"id\": " + std::to_string(i * 3 + 2) +
               ", \"position\": {\"x\": 1, \"y\": 2, \"z\": 3}}, \"components\": [{\"id\": " +
               std::to_string(i * 3 + 3) +
               ", \"type\": \"Bench.Part\", \"fields\": {\"speed\": 1.5, \"count\": 3, \"offset\": {\"x\": 1}, "
               "\"label\": \"part\", \"anchor\": {\"ref\": 2}}}]";
    };
    std::string doc = "{\"objects\": [" + object(0) + ", \"children\": [";
    // Adds the brace that object leaves open, and a comma before every child but the first. With n
    // = 1 the loop doesn't run and the children array is empty.
    for (int64_t i = 1; i < n; ++i) doc += (i > 1 ? ", " : "") + object(i) + "}";
    return doc + "]}]}";
}

// Copies `original` once per iteration; the copy is destroyed outside the
// timed part.
template <class Original>
void InstantiateEach(benchmark::State& state, engine::ManualClock& clock, engine::Player& player,
                     const Original* original) {
    for (auto _ : state) {
        engine::SceneObject* go = engine::Instantiate(original);
        benchmark::DoNotOptimize(go);
        // Destroying the copy and stepping the player go untimed. Doing both each time keeps
        // copies from gathering in the scene, so later iterations don't meet a larger one than the
        // first.
        state.PauseTiming();
        engine::Object::DestroyImmediate(go);
        clock.Advance(0.016);
        player.Step();
        state.ResumeTiming();
    }
    // Right where range(0) is the number of objects copied. InstantiateAmongRoots passes a root
    // count there and sets the figure again.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void InstantiateTemplate(benchmark::State& state) {
    RegisterOnce();
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    // Loaded once before the loop, so parsing the document is not part of the time;
    // LoadTemplateDocument measures that.
    engine::Template* t = engine::Template::Load(Document(state.range(0)), "bench.prefab");
    InstantiateEach(state, clock, *player, t);
    player.reset();
}
BENCHMARK(InstantiateTemplate)->Name("core/Instantiate/Template")->Arg(10)->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void InstantiateLiveTree(benchmark::State& state) {
    RegisterOnce();
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    engine::Template* t = engine::Template::Load(Document(state.range(0)), "bench.prefab");
    // The source is a live copy of the same document that InstantiateTemplate uses, so both
    // benchmarks copy equal trees and differ only in the kind of original.
    engine::SceneObject* original = engine::Instantiate(t);
    InstantiateEach(state, clock, *player, original);
    player.reset();
}
BENCHMARK(InstantiateLiveTree)->Name("core/Instantiate/LiveTree")->Arg(10)->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void LoadTemplateDocument(benchmark::State& state) {
    RegisterOnce();
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    // The text is built once, so the loop times loading and not string building.
    std::string doc = Document(state.range(0));
    for (auto _ : state) {
        engine::Template* t = engine::Template::Load(doc, "bench.prefab");
        benchmark::DoNotOptimize(t);
        state.PauseTiming();
        engine::Object::DestroyImmediate(t);
        state.ResumeTiming();
    }
    // Reported as bytes of document text, which allows comparing runs of different object counts.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
    player.reset();
}
BENCHMARK(LoadTemplateDocument)->Name("core/Template/Load")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A 1,000-object template copied as a root beside 10^3 to 5x10^4 flat roots.
void InstantiateAmongRoots(benchmark::State& state) {
    RegisterOnce();
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    // These roots stay for the whole run; only their number changes between arguments, while the
    // copied template keeps its 1000 objects. Growth in time therefore comes from the roots around
    // it.
    for (int64_t i = 0; i < state.range(0); ++i) engine::SceneObject::Create("root");
    engine::Template* t = engine::Template::Load(Document(1000), "bench.prefab");
    InstantiateEach(state, clock, *player, t);
    // Replaces the value set by InstantiateEach, which counted range(0), here the number of roots,
    // instead of the 1000 objects copied.
    state.SetItemsProcessed(state.iterations() * 1000);
    player.reset();
}
BENCHMARK(InstantiateAmongRoots)->Name("core/Instantiate/AmongRoots")->Arg(1000)->Arg(10000)->Arg(50000)
    ->Unit(benchmark::kMicrosecond);

// A scene of ten objects loaded alone over 10^3 to 5x10^4 roots, which all go.
void LoadSceneOverRoots(benchmark::State& state) {
    RegisterOnce();
    engine::ManualClock clock;
    auto player = std::make_unique<engine::Player>(clock);
    std::string scene = Document(10);
    for (auto _ : state) {
        state.PauseTiming();
        // The single-mode load empties the scene, so the roots are made anew for each iteration,
        // outside the timed part.
        for (int64_t i = 0; i < state.range(0); ++i) engine::SceneObject::Create("root");
        state.ResumeTiming();
        bool ok = engine::SceneManager::LoadSceneFromText(scene, "bench.scene", engine::LoadSceneMode::Single);
        benchmark::DoNotOptimize(ok);
        // Only the load call is timed; whatever the following step does is left out.
        state.PauseTiming();
        clock.Advance(0.016);
        player->Step();
        state.ResumeTiming();
    }
    // An item is a root that was there before the load, not one of the ten objects loaded.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    player.reset();
}
BENCHMARK(LoadSceneOverRoots)->Name("core/Scene/LoadSingleOverRoots")->Arg(1000)->Arg(10000)->Arg(50000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
