// Group "text": the word-spaced mesh of a text in each alignment beside the
// ordinary text mesh of the same text, settings and canvas (500 and 2,000
// characters); the glyph gradient over 1,000 and 4,000 glyphs beside a plain
// copy of the same vertices. allocs_per_build / allocs_per_pass count heap
// allocations once warm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/VertexHelper.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/richtext/TextEx.h"
#include "uiinput/richtext/UITextGradient.h"

using benchsupport::g_allocs;

namespace {

// The player is made before the canvas object, and the clock is declared first because the player
// is built on it.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player;
    engine::Font* font = nullptr;
    engine::Canvas* canvas = nullptr;
    World() {
        engine::EngineLog::SetConsole(false);
        player = std::make_unique<engine::Player>(clock);
        font = engine::Font::CreateFixed("Fixed");
        canvas = engine::SceneObject::CreateUI("Canvas")->AddComponent<engine::Canvas>();
    }
};

World& TheWorld() {
    static World* w = new World;
    return *w;
}

// Cycles through eight words until the string is long enough, then cuts it to the exact length,
// possibly inside a word: 8 characters give "lorem ip".
std::string Words(size_t chars) {
    static const char* kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "tempor", "magna", "aliqua"};
    std::string s;
    for (size_t i = 0; s.size() < chars; ++i) {
        if (!s.empty()) s += ' ';
        s += kWords[i % 8];
    }
    s.resize(chars);
    return s;
}

// Builds either text class with the same parent, box, font, size, anchor and words, so a timing
// difference comes from the class. The caller has to destroy the scene object.
template <class T>
T* MakeText(size_t chars, engine::TextAnchor anchor) {
    World& w = TheWorld();
    auto* go = engine::SceneObject::CreateUI("text");
    go->transform()->SetParent(w.canvas->transform(), false);
    // The cast relies on CreateUI giving the object a RectTransform.
    static_cast<engine::RectTransform*>(go->transform())->sizeDelta = {800, 600};
    auto* t = go->AddComponent<T>();
    t->SetFont(w.font);
    t->SetFontSize(20);
    t->SetAlignment(anchor);
    t->SetText(Words(chars));
    return t;
}

template <class T>
void Mesh(benchmark::State& state) {
    const auto anchor = static_cast<engine::TextAnchor>(state.range(1));
    T* t = MakeText<T>(size_t(state.range(0)), anchor);
    // wordSpacing is set on TextEx only; for engine::Text this branch is discarded at compile
    // time, so that class needs no such field.
    if constexpr (std::is_same_v<T, BF::TextEx>) t->wordSpacing = 3;
    engine::VertexHelper vh;
    // Three untimed builds into the same helper let buffers reach their size before allocations
    // are counted.
    for (int i = 0; i < 3; ++i) t->BuildMesh(vh);
    long allocs = 0;
    for (auto _ : state) {
        const long before = g_allocs.load(std::memory_order_relaxed);
        t->BuildMesh(vh);
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(vh.vertices().data());
    }
    state.counters["verts"] = double(vh.currentVertCount());
    if (benchsupport::kCountsAllocs)
        state.counters["allocs_per_build"] = double(allocs) / double(state.iterations());
    // The library may call this function several times to settle on an iteration count; without
    // this, each call would leave another text under the shared canvas.
    engine::Object::DestroyImmediate(t->sceneObject());
}

// Makes an unindexed triangle stream with six vertices per glyph, so 1,000 glyphs give 6,000
// vertices.
std::vector<engine::UIVertex> GlyphStream(size_t glyphs) {
    std::vector<engine::UIVertex> s;
    s.reserve(glyphs * 6);
    for (size_t g = 0; g < glyphs; ++g) {
        // Rows of 40 cells, each 10 wide and 20 high, going down: glyph 41 starts at x = 10, y =
        // -20. The row is converted to float before it is negated, as negating the unsigned value
        // would wrap.
        const float x = float(g % 40) * 10, y = -float(g / 40) * 20;
        engine::UIVertex tl, tr, br, bl;
        tl.position = {x, y, 0};
        tr.position = {x + 10, y, 0};
        br.position = {x + 10, y - 20, 0};
        bl.position = {x, y - 20, 0};
        tl.uv0 = {0, 1};
        tr.uv0 = {1, 1};
        br.uv0 = {1, 0};
        bl.uv0 = {0, 0};
        // Two triangles, tl-tr-br and br-bl-tl; the corners on the shared diagonal appear twice.
        for (const auto& v : {tl, tr, br, br, bl, tl}) s.push_back(v);
    }
    return s;
}

void Gradient(benchmark::State& state) {
    const std::vector<engine::UIVertex> in = GlyphStream(size_t(state.range(0)));
    // Called for its side effect, so that the player exists before a scene object is created.
    TheWorld();
    auto* go = engine::SceneObject::CreateUI("gradient");
    BF::UITextGradient& gradient = *go->AddComponent<BF::UITextGradient>();
    // The second argument selects the variant: 0 for text/gradient, 1 for text/gradient_multiply.
    gradient.MultiplyTextColor = state.range(1) != 0;
    std::vector<engine::UIVertex> out;
    // The first pass is untimed and grows the output vector, so the counted passes can reuse its
    // storage.
    gradient.Apply(in, out);
    long allocs = 0;
    for (auto _ : state) {
        const long before = g_allocs.load(std::memory_order_relaxed);
        gradient.Apply(in, out);
        allocs += g_allocs.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(out.data());
    }
    if (benchsupport::kCountsAllocs)
        state.counters["allocs_per_pass"] = double(allocs) / double(state.iterations());
    engine::Object::DestroyImmediate(go);
}

void PlainCopy(benchmark::State& state) {
    const std::vector<engine::UIVertex> in = GlyphStream(size_t(state.range(0)));
    // Starting as a full copy gives the vector its final capacity, so assign in the loop copies
    // without allocating.
    std::vector<engine::UIVertex> out = in;
    for (auto _ : state) {
        out.assign(in.begin(), in.end());
        benchmark::DoNotOptimize(out.data());
    }
}

double Min(const std::vector<double>& v) {
    // An empty list gives 0, because end() must not be dereferenced.
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// Runs before main and only registers names, functions and arguments; scene objects are made when
// the benchmarks run.
const bool registered = [] {
    struct Align {
        const char* name;
        engine::TextAnchor anchor;
    } aligns[] = {{"left", engine::TextAnchor::UpperLeft},
                  {"centre", engine::TextAnchor::MiddleCenter},
                  {"right", engine::TextAnchor::LowerRight}};
    // Project and baseline side by side, interleaved per size.
    for (int chars : {500, 2000})
        for (const auto& a : aligns) {
            // The temporary name lives until the end of this whole statement, and the library
            // keeps its own copy. The anchor travels as an integer in the second argument and is
            // cast back in Mesh.
            benchmark::RegisterBenchmark((std::string("text/spaced_mesh/") + a.name).c_str(),
                                         Mesh<BF::TextEx>)
                ->Args({chars, int64_t(a.anchor)})
                ->Unit(benchmark::kMicrosecond)
                ->ComputeStatistics("min", Min);
            benchmark::RegisterBenchmark((std::string("text/ordinary_mesh/") + a.name).c_str(),
                                         Mesh<engine::Text>)
                ->Args({chars, int64_t(a.anchor)})
                ->Unit(benchmark::kMicrosecond)
                ->ComputeStatistics("min", Min);
        }
    // The same glyph counts go to the two gradient variants and the copy, so the three can be
    // compared size by size.
    for (int glyphs : {1000, 4000}) {
        benchmark::RegisterBenchmark("text/gradient", Gradient)
            ->Args({glyphs, 0})
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark("text/gradient_multiply", Gradient)
            ->Args({glyphs, 1})
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", Min);
        benchmark::RegisterBenchmark("text/plain_copy", PlainCopy)
            ->Args({glyphs, 0})
            ->Unit(benchmark::kMicrosecond)
            ->ComputeStatistics("min", Min);
    }
    return true;
}();

}  // namespace
