// Walls and decorations (group "walls"):
//   Walls_Add/box          2000 single Add calls on cells spread over a box of
//                          box x box cells (fixed seed), into an empty renderer
//   Walls_Refresh_Full/n   a full resync of n block origins (a square)
//   Decorations_Refresh/n  Refresh of n origins, alternating between two sets
//                          so every refresh frees and takes copies again
//                          (pool reuse), beside
//   Decorations_Instantiate/n  the same layout made by copying the template
//                          for every origin and destroying the copies after
// Pieces take no click boxes (no provider in a benchmark); the depth-sorter
// slot is an empty function.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/content/Template.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/IVirtualZ.h"
#include "tilerender/DecorationRenderer.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WallRenderer.h"

namespace {

// Scene for the wall and decoration benchmarks: a grid, plus makers that a benchmark calls for
// just the parts it measures, so the decoration rows carry no wall renderer. The process-wide
// depth slots are borrowed for the lifetime of the object.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::SceneObject* gridObject = nullptr;
    BF::RectDiamond* grid = nullptr;
    std::function<void(BF::IVirtualZ*)> savedAdd, savedRemove;

    World() {
        BF::TimerMgrObj::CreateInstance();
        // Saved before the slots are overwritten; taken after, the copies would hold the empty
        // functions and the destructor would restore those.
        savedAdd = BF::VirtualZSlot::onAdd;
        savedRemove = BF::VirtualZSlot::onRemove;
        BF::VirtualZSlot::onAdd = [](BF::IVirtualZ*) {};
        BF::VirtualZSlot::onRemove = [](BF::IVirtualZ*) {};
        gridObject = engine::SceneObject::Create("grid");
        grid = gridObject->AddComponent<BF::RectDiamond>();
        grid->CheckGridData();
    }
    ~World() {
        // The player goes first, while the timer instance and the empty slots are still in place
        // for whatever its teardown calls.
        player.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::VirtualZSlot::onAdd = savedAdd;
        BF::VirtualZSlot::onRemove = savedRemove;
    }
    BF::WallRenderer* Walls() {
        auto* set = engine::ScriptableObject::CreateInstance<BF::WallAsset>("walls");
        engine::Texture2D* t = engine::Texture2D::Create(96, 16);
        // Cuts slice i from the shared texture: piece(5) covers pixels 80 to 96, up to its right
        // edge. One slice is 16 pixels at 16 per unit, hence a spriteSize of 1 x 1.
        auto piece = [&](int i) {
            auto p = rt::New<BF::WallAsset::Sprite>();
            p->sprite = engine::Sprite::Create(t, {float(16 * i), 0, 16, 16}, {0.5f, 0.5f}, 16);
            p->spriteSize = {1, 1};
            return p;
        };
        set->bigPier1 = piece(0);
        set->bigPier2 = piece(1);
        set->xSmallPier = piece(2);
        set->ySmallPier = piece(3);
        set->xWall = piece(4);
        set->yWall = piece(5);
        auto* w = engine::SceneObject::Create("walls")->AddComponent<BF::WallRenderer>();
        w->transform()->SetParent(gridObject->transform(), false);
        w->parent = grid;
        w->asset = set;
        w->openCollider = false;
        return w;
    }
    // A decoration: a one-cell building with a sprite below it.
    engine::SceneObject* Decoration() {
        engine::SceneObject* go = engine::SceneObject::Create("deco");
        go->SetActive(false);
        auto* db = go->AddComponent<BF::DiamondBuilding>();
        db->CheckGridData();
        db->gridData->Reset(1, 1);
        engine::SceneObject* look = engine::SceneObject::Create("look");
        look->transform()->SetParent(go->transform(), false);
        look->AddComponent<engine::SpriteRenderer>();
        return go;
    }
    // Parent for decorations, itself under the grid: one benchmark adds the DecorationRenderer to
    // it, the other hangs its own copies there, so both work from the same place in the scene.
    engine::SceneObject* Holder() {
        engine::SceneObject* go = engine::SceneObject::Create("decorations");
        go->transform()->SetParent(gridObject->transform(), false);
        go->AddComponent<BF::DiamondParent>();
        return go;
    }
};

BF::CellKeySet Square(int64_t n, int32_t x0 = 0) {
    // Smallest side whose square holds n; the product is taken in 64 bits so that it can't
    // overflow for a large n. For n = 1000 the side is 32: rows 0 to 30 are full and row 31 gets
    // the remaining 8 cells. x0 moves the whole shape along x.
    int32_t side = 1;
    while (int64_t(side) * side < n) ++side;
    BF::CellKeySet s;
    for (int64_t i = 0; i < n; ++i) s.insert(BF::CellKey(x0 + int32_t(i % side), int32_t(i / side)));
    return s;
}

void BM_Walls_Add(benchmark::State& state) {
    const int32_t box = int32_t(state.range(0));
    World w;
    BF::WallRenderer* walls = w.Walls();
    std::mt19937 rng(61);
    std::uniform_int_distribution<int32_t> cell(0, box - 1);
    BF::CellKeySet picked;
    std::vector<std::pair<int32_t, int32_t>> cells;
    // Draws until 2000 different cells are found, which needs box * box to be at least 2000. The
    // set drops repeats, and the vector keeps the order of drawing, so passes add the same cells
    // in the same order.
    while (cells.size() < 2000) {
        const int32_t x = cell(rng), y = cell(rng);
        if (picked.insert(BF::CellKey(x, y))) cells.push_back({x, y});
    }
    for (auto _ : state) {
        for (auto [x, y] : cells) walls->Add(x, y);
        state.PauseTiming();
        walls->RecycleAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cells.size()));
}

void BM_Walls_Refresh_Full(benchmark::State& state) {
    World w;
    BF::WallRenderer* walls = w.Walls();
    // b is a moved one cell along x, so the two overlap widely: with n = 1000, 32 cells leave and
    // 32 arrive at a switch.
    const BF::CellKeySet a = Square(state.range(0)), b = Square(state.range(0), 1);
    walls->Refresh(a);  // pieces made once
    // a is shown at this point, so the first timed pass has to show b; starting with a would time
    // a refresh to the set already there.
    bool flip = false;
    for (auto _ : state) {
        walls->Refresh(flip ? a : b);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Decorations_Refresh(benchmark::State& state) {
    World w;
    auto* r = w.Holder()->AddComponent<BF::DecorationRenderer>();
    r->Init(w.Decoration());
    const BF::CellKeySet a = Square(state.range(0)), b = Square(state.range(0), 1);
    r->Refresh(a);
    r->Refresh(b);  // the pool holds every copy needed
    // Here b was shown last, so the choice below runs the other way round and the first timed pass
    // shows a.
    bool flip = false;
    for (auto _ : state) {
        r->Refresh(flip ? b : a);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Decorations_Instantiate(benchmark::State& state) {
    World w;
    engine::SceneObject* holder = w.Holder();
    engine::SceneObject* tmpl = w.Decoration();
    const BF::CellKeySet a = Square(state.range(0)), b = Square(state.range(0), 1);
    std::vector<engine::SceneObject*> shown;
    bool flip = false;
    for (auto _ : state) {
        // Destroys the copies of the pass before inside the timed loop, so destruction is part of
        // the cost. The first pass finds the list empty, and the copies of the last pass outlive
        // the loop.
        for (engine::SceneObject* go : shown) engine::Object::DestroyImmediate(go);
        shown.clear();
        for (int32_t key : flip ? b : a) {
            int32_t x, y;
            BF::SplitCellKey(key, x, y);
            auto* go = engine::Instantiate(tmpl, holder->transform(), false);
            // A copy starts out inactive like its template, so it is switched on here before it is
            // placed.
            go->SetActive(true);
            go->GetComponent<BF::DiamondBuilding>()->SetPosition(x, y);
            shown.push_back(go);
        }
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// With repetitions, the fastest run beside the median.
void Min(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// The argument is the box side, not the cell count, which stays at 2000.
BENCHMARK(BM_Walls_Add)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond)->Apply(Min);
BENCHMARK(BM_Walls_Refresh_Full)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(Min);
BENCHMARK(BM_Decorations_Refresh)->Arg(1000)->Unit(benchmark::kMicrosecond)->Apply(Min);
BENCHMARK(BM_Decorations_Instantiate)->Arg(1000)->Unit(benchmark::kMicrosecond)->Apply(Min);

}  // namespace
