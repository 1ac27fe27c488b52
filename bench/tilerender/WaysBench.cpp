// Ways (group "ways"), on the batched way renderer over a square grid:
//   Refresh_Full      a whole n × n set into an empty renderer, then its rebuild
//   OneCell           one cell of a shown n × n set removed or added again,
//                     then the rebuild (beside Refresh_Full, the baseline)
//   OneCell_EditOnly  the same edit without the rebuild
//   Adds / AddEach    n keys in one Adds, beside n single Add calls
//   MoveRect          an n × n block moved back and forth
// and in group "batch": n ways drawn by a camera each frame, batched
// (WayRenderer2) beside one sprite renderer per cell (WayRenderer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "grids/diamond/DiamondGrids.h"
#include "tilerender/WayRenderer.h"
#include "tilerender/WayRenderer2.h"

namespace {

// Scene for the way benchmarks: one grid with the batched renderer, ways, and the per-cell one,
// spriteWays, both using the same tiles. Edits on ways leave the rebuild to a late callback, which
// RefreshNow brings forward, so a benchmark chooses whether to time it. Camera and Frame serve the
// drawn rows; the other benchmarks do not step the player.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    BF::RectDiamond* grid = nullptr;
    BF::WayRenderer2* ways = nullptr;
    BF::WayRenderer* spriteWays = nullptr;

    World() {
        BF::TimerMgrObj::CreateInstance();
        auto* gridObject = engine::SceneObject::Create("grid");
        grid = gridObject->AddComponent<BF::RectDiamond>();
        grid->CheckGridData();
        auto* set = engine::ScriptableObject::CreateInstance<BF::WayResources>("ways");
        std::vector<engine::Texture2D*> textures{engine::Texture2D::Create(256, 16),
                                                 engine::Texture2D::Create(256, 16)};
        std::vector<engine::Handle<engine::Sprite>> tiles;
        for (int i = 0; i < 16; ++i) {
            // Spreads the four bits of i over mask bits 1, 3, 4 and 6, whose numbers then become
            // the digits of the name. For i = 5, bits 0 and 2 go to 1 and 4: mask 18, name w_14. i
            // = 0 gives w_ and i = 15 gives w_1346, so the sixteen names are all different.
            const int32_t mask = ((i & 1) << 1) | ((i & 2) << 2) | ((i & 4) << 2) | ((i & 8) << 3);
            std::string name = "w_";
            for (int p : {1, 3, 4, 6})
                if (mask & (1 << p)) name += char('0' + p);
            // Odd i takes the second texture, so tiles with a 1 in their name come from a
            // different texture than the rest, and the batched form has to cope with two.
            tiles.emplace_back(engine::Sprite::Create(textures[size_t(i & 1)], {float(16 * i), 0, 16, 16},
                                                      {0.5f, 0.5f}, 16, name));
        }
        set->fullSprites = rt::ArrayOf<engine::Handle<engine::Sprite>>::New(tiles.size());
        for (size_t i = 0; i < tiles.size(); ++i) set->fullSprites.Set(i, tiles[i]);
        ways = engine::SceneObject::Create("ways")->AddComponent<BF::WayRenderer2>();
        ways->transform()->SetParent(gridObject->transform(), false);
        ways->asset = set;
        ways->set_parent(grid);
        spriteWays = engine::SceneObject::Create("spriteWays")->AddComponent<BF::WayRenderer>();
        spriteWays->transform()->SetParent(gridObject->transform(), false);
        spriteWays->asset = set;
        spriteWays->set_parent(grid);
    }
    // A camera over the n × n cells, drawing into a small texture.
    void Camera(int32_t n) {
        auto* go = engine::SceneObject::Create("camera");
        // Centred on the square, with half its side as the half height and a square target, so the
        // view is exactly n by n.
        go->transform()->position(engine::Vector3(float(n) / 2, float(n) / 2, -10));
        auto* cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(float(n) / 2);
        cam->targetTexture(engine::RenderTexture::Create(128, 128, 24));
    }
    void Frame() {
        // The clock moves by a fixed step, so frames run back to back and no pass waits on real
        // time.
        clock.Advance(1.0 / 60);
        player->Step();
    }
    ~World() {
        // Both renderers are emptied while the player and the timer instance still exist.
        ways->Clear();
        spriteWays->Clear();
        player.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    static BF::CellKeySet Square(int32_t n, int32_t x0 = 0) {
        BF::CellKeySet s;
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x) s.insert(BF::CellKey(x0 + x, y));
        return s;
    }
};

void Items(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

void BM_Ways_Refresh_Full(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    World w;
    const BF::CellKeySet all = World::Square(n);
    const BF::CellKeySet none;
    for (auto _ : state) {
        w.ways->Refresh(all);
        // Does the deferred rebuild at once; without this call it would fall outside the
        // measurement, since no frame is stepped here.
        w.ways->RefreshNow();
        state.PauseTiming();
        w.ways->Refresh(none);
        state.ResumeTiming();
    }
    Items(state, int64_t(n) * n);
}

void OneCell(benchmark::State& state, bool rebuild) {
    const int32_t n = int32_t(state.range(0));
    World w;
    w.ways->Refresh(World::Square(n));
    w.ways->RefreshNow();
    // The centre cell, whose neighbours are all present, so the edit is not the cheaper case of a
    // border.
    const int32_t x = n / 2, y = n / 2;
    bool shown = true;
    // Read after the set-up, so the count covers the loop alone.
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) {
        // Removing and adding take turns, so each edit really changes the set; the same call twice
        // running would ask for what is already so.
        if (shown)
            w.ways->Remove(x, y);
        else
            w.ways->Add(x, y);
        shown = !shown;
        if (rebuild) w.ways->RefreshNow();
    }
    state.counters["allocs_per_edit"] =
        double(benchsupport::g_allocs.load() - before) / double(std::max<int64_t>(1, state.iterations()));
}
void BM_Ways_OneCell(benchmark::State& state) {
    OneCell(state, true);
}
void BM_Ways_OneCell_EditOnly(benchmark::State& state) {
    OneCell(state, false);
}

BF::CellKeys Keys(int32_t count) {
    BF::CellKeys keys;
    // Lays the keys row by row in a near-square shape: 1000 keys give a side of 32 and end at x =
    // 7, y = 31. No key occurs twice.
    int32_t side = 1;
    while (side * side < count) ++side;
    for (int32_t i = 0; i < count; ++i) keys.push_back(BF::CellKey(i % side, i / side));
    return keys;
}

void BM_Ways_Adds(benchmark::State& state) {
    World w;
    const BF::CellKeys keys = Keys(int32_t(state.range(0)));
    const BF::CellKeySet none;
    for (auto _ : state) {
        w.ways->Adds(keys);
        state.PauseTiming();
        w.ways->Refresh(none);
        state.ResumeTiming();
    }
    Items(state, state.range(0));
}

void BM_Ways_AddEach(benchmark::State& state) {
    World w;
    const BF::CellKeys keys = Keys(int32_t(state.range(0)));
    const BF::CellKeySet none;
    for (auto _ : state) {
        // The same keys in the same order as Adds gets; besides the single calls, this row also
        // pays for splitting each key back into x and y.
        for (int32_t key : keys) {
            int32_t x, y;
            BF::SplitCellKey(key, x, y);
            w.ways->Add(x, y);
        }
        state.PauseTiming();
        w.ways->Refresh(none);
        state.ResumeTiming();
    }
    Items(state, state.range(0));
}

void BM_Ways_MoveRect(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    World w;
    w.ways->Refresh(World::Square(n));
    bool there = false;
    for (auto _ : state) {
        // The block goes from x = 0 to x = 2n and back, so a pass finds it where the last one left
        // it. With n = 16 it covers columns 0 to 15 or 32 to 47, and the two places never overlap.
        if (there)
            w.ways->MoveRect(false, 2 * n, 0, n, n, 0, 0);
        else
            w.ways->MoveRect(false, 0, 0, n, n, 2 * n, 0);
        there = !there;
    }
    Items(state, int64_t(n) * n);
}

// With repetitions, the fastest run beside the median.
void Min(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
// n ways (a square of side sqrt(n)) drawn once per frame.
void Drawn(benchmark::State& state, bool batched) {
    const int32_t n = int32_t(state.range(0));
    // Rounds up to a full square, so 1000 draws 32 * 32 = 1024 ways; the item count below uses
    // that number, not n.
    int32_t side = 1;
    while (side * side < n) ++side;
    World w;
    w.Camera(side);
    const BF::CellKeySet cells = World::Square(side);
    if (batched) {
        w.ways->Refresh(cells);
        w.ways->RefreshNow();  // nothing steps the late callbacks here
    } else {
        w.spriteWays->Refresh(cells);
    }
    // One untimed frame first, so work done just on the first draw stays out of the loop.
    w.Frame();
    for (auto _ : state) w.Frame();
    Items(state, int64_t(side) * side);
    // Length of the draw list as the last frame left it, not a mean over frames.
    state.counters["draws"] = double(engine::RenderPass::drawList().size());
}
void BM_Batch_Ways_Batched(benchmark::State& state) {
    Drawn(state, true);
}
void BM_Batch_Ways_SpriteRenderers(benchmark::State& state) {
    Drawn(state, false);
}

void Squares(benchmark::internal::Benchmark* b) {
    // These are sides, not counts: 256 means 65,536 cells.
    b->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
    Min(b);
}
void Counts(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
    Min(b);
}
void Blocks(benchmark::internal::Benchmark* b) {
    b->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
    Min(b);
}
BENCHMARK(BM_Ways_Refresh_Full)->Apply(Squares);
BENCHMARK(BM_Ways_OneCell)->Apply(Squares);
BENCHMARK(BM_Ways_OneCell_EditOnly)->Apply(Squares);
BENCHMARK(BM_Ways_Adds)->Apply(Counts);
BENCHMARK(BM_Ways_AddEach)->Apply(Counts);
BENCHMARK(BM_Ways_MoveRect)->Apply(Blocks);
BENCHMARK(BM_Batch_Ways_Batched)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Apply(Min);
BENCHMARK(BM_Batch_Ways_SpriteRenderers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Apply(Min);

}  // namespace
