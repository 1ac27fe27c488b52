// Rect ranges (group "ranges"): RectRangeBase::To with 10, 50 and 200 active
// ranges laid so that every range covers the marker and every candidate
// beside it touches a larger range (the outermost offers none): the worst
// case, ending in "not pos". Against a plain loop of the same rectangle tests
// over the same bounds in plain structs, in the same run. Counters: heap
// allocations per call (the log sink drops the line).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "ui/screen/RectRange.h"

using benchsupport::g_allocs;

namespace {

using A = BF::RectRangeBase::AlterType;

struct Bounds {
    float x0, y0, x1, y1;
    A X, Y;
};

// Range k grows by 10 pixels a side over the screen; the last one is huge and
// offers no candidate.
std::vector<Bounds> Layout(int n) {
    std::vector<Bounds> out;
    for (int k = 0; k < n - 1; ++k) {
        const float g = float(k + 1) * 10;
        out.push_back({-g, -g, 1920 + g, 1080 + g, A::All, A::All});
    }
    out.push_back({-1e5f, -1e5f, 1e5f, 1e5f, A::Null, A::Null});
    return out;
}

struct RangeWorld {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::vector<engine::SceneObject*> objects;
    ILog* previousLog = Log::active();

    explicit RangeWorld(int n) {
        engine::Screen::SetResolution(1920, 1080);
        BF::TimerMgrObj::CreateInstance();
        Log::Set(nullptr);
        auto* canvasGo = engine::SceneObject::CreateUI("Canvas");
        canvasGo->AddComponent<engine::Canvas>();
        engine::Canvas::ForceUpdateCanvases();
        objects.push_back(canvasGo);
        for (const Bounds& b : Layout(n)) {
            auto* go = engine::SceneObject::CreateUI("Range");
            go->transform()->SetParent(canvasGo->transform(), false);
            auto* rt = dynamic_cast<engine::RectTransform*>(go->transform());
            rt->sizeDelta = engine::Vector2(b.x1 - b.x0, b.y1 - b.y0);
            rt->anchoredPosition = engine::Vector2((b.x0 + b.x1) / 2 - 960, (b.y0 + b.y1) / 2 - 540);
            auto* r = go->AddComponent<BF::UISingleRectRange>();
            r->X = b.X, r->Y = b.Y;
        }
        BF::RectRangeBase::To(20, 20, 0);  // bounds computed once
    }
    ~RangeWorld() {
        for (auto* o : objects) engine::Object::DestroyImmediate(o);
        if (const auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
        player.reset();
        Log::Set(previousLog);
        engine::Screen::Reset();
    }
};

void RangesTo(benchmark::State& state) {
    const int n = int(state.range(0));
    RangeWorld w(n);
    if (BF::RectRangeBase::Actives.size() != size_t(n)) {
        state.SkipWithError("ranges not active");
        return;
    }
    const long before = g_allocs.load();
    for (auto _ : state) benchmark::DoNotOptimize(BF::RectRangeBase::To(20, 20, 0));
    state.counters["allocs/call"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
}

// The same tests over plain structs.
bool PlainTouches(const Bounds& r, float x0, float y0, float x1, float y1) {
    if (x0 < r.x1 && x1 > r.x0 && y0 < r.y1 && r.y0 < y1) return true;
    const bool bt = (r.y0 <= y0 && y0 <= r.y1) || (r.y0 <= y1 && y1 <= r.y1);
    return bt && ((r.x0 <= x0 && x0 <= r.x1) || (r.x0 <= x1 && x1 <= r.x1));
}

bool PlainContains(const std::vector<Bounds>& all, float x0, float y0, float x1, float y1) {
    for (const Bounds& r : all)
        if (PlainTouches(r, x0, y0, x1, y1)) return true;
    return false;
}

engine::Vector2 PlainTo(const std::vector<Bounds>& all, float w, float h) {
    const engine::Vector2 P(1920 - w, 540);
    for (const Bounds& r : all) {
        if (!PlainTouches(r, P.x - w, P.y - h, P.x + w, P.y + h)) continue;
        bool found = false;
        engine::Vector2 best;
        float bestD = 0;
        auto consider = [&](engine::Vector2 c) {
            if (PlainContains(all, c.x - w, c.y - h, c.x + w, c.y + h)) return;
            const float d = (c - P).sqrMagnitude();
            if (!found || d < bestD) found = true, best = c, bestD = d;
        };
        if (r.X == A::Add || r.X == A::All) consider({r.x1 + w + 1, P.y});
        if (r.X == A::Sub || r.X == A::All) consider({r.x0 - w - 1, P.y});
        if (r.Y == A::Add || r.Y == A::All) consider({P.x, r.y1 + h + 1});
        if (r.Y == A::Sub || r.Y == A::All) consider({P.x, r.y0 - h - 1});
        if (found) return best;
    }
    return P;
}

void RangesPlainLoop(benchmark::State& state) {
    const std::vector<Bounds> all = Layout(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(all.data());
        benchmark::DoNotOptimize(PlainTo(all, 20, 20));
    }
}

}  // namespace

double MinOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Interleaved: each size runs the project, then the baseline; "min" beside
// the median of the repetitions.
BENCHMARK(RangesTo)->Name("ranges/To/RectRangeBase")->Arg(10)->ComputeStatistics("min", MinOf);
BENCHMARK(RangesPlainLoop)->Name("ranges/To/PlainLoop")->Arg(10)->ComputeStatistics("min", MinOf);
BENCHMARK(RangesTo)->Name("ranges/To/RectRangeBase")->Arg(50)->ComputeStatistics("min", MinOf);
BENCHMARK(RangesPlainLoop)->Name("ranges/To/PlainLoop")->Arg(50)->ComputeStatistics("min", MinOf);
BENCHMARK(RangesTo)->Name("ranges/To/RectRangeBase")->Arg(200)->ComputeStatistics("min", MinOf);
BENCHMARK(RangesPlainLoop)->Name("ranges/To/PlainLoop")->Arg(200)->ComputeStatistics("min", MinOf);
