// Walls (group "walls") on a square grid:
//   Add_Form2 / Add_Form1   2000 cells spread over a box of side n, added one
//                           by one: the per-cell form recomputes every cell on
//                           each Add, the block form re-picks the touched blocks
//   Resync_Form2 / _Form3D / _Form1   a full resync of n cells (a square-ish
//                           patch with holes) into warm pools
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "core/timers/TimerMgrObj.h"
#include "engine/content/ScriptableObject.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/IVirtualZ.h"
#include "tilerender/Wall3DAsset.h"
#include "tilerender/Wall3DRenderer.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WallRenderer.h"
#include "tilerender/WallRenderer2.h"

namespace {

// Scene shared by the wall benchmarks below: a player on a hand-driven clock, one grid object and
// three renderers parented to it. The two sprite forms also share one asset, so a difference
// between their rows comes from the renderer and not from its input. Set-up and teardown are
// complete in themselves, because the library may call a benchmark function several times while it
// settles on an iteration count.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    BF::RectDiamond* grid = nullptr;
    BF::WallAsset* set = nullptr;
    BF::Wall3DAsset* set3d = nullptr;
    BF::WallRenderer* walls1 = nullptr;
    BF::WallRenderer2* walls2 = nullptr;
    BF::Wall3DRenderer* walls3d = nullptr;

    World() {
        BF::TimerMgrObj::CreateInstance();
        // No depth sorter here: the pieces' joins go nowhere, quietly.
        BF::VirtualZSlot::onAdd = [](BF::IVirtualZ*) {};
        BF::VirtualZSlot::onRemove = [](BF::IVirtualZ*) {};
        auto* gridObject = engine::SceneObject::Create("grid");
        grid = gridObject->AddComponent<BF::RectDiamond>();
        grid->CheckGridData();
        set = engine::ScriptableObject::CreateInstance<BF::WallAsset>("walls");
        engine::Texture2D* t = engine::Texture2D::Create(96, 16);
        int i = 0;
        // Gives the six pieces neighbouring 16-pixel slices of the 96-pixel texture: i runs from 0
        // to 5, so bigPier1 starts at x = 0 and yWall covers 80 to 96. At 16 pixels per unit a
        // slice is one unit wide, which agrees with spriteSize.
        for (BF::WallAsset::SpriteRef* f :
             {&set->bigPier1, &set->bigPier2, &set->xSmallPier, &set->ySmallPier, &set->xWall, &set->yWall}) {
            *f = rt::MakeRef<BF::WallAsset::Sprite>();
            (*f)->sprite = engine::Sprite::Create(t, {float(16 * i++), 0, 16, 16}, {0.5f, 0.5f}, 16, "piece");
            (*f)->spriteSize = {1, 1};
        }
        set3d = engine::ScriptableObject::CreateInstance<BF::Wall3DAsset>("walls3d");
        for (rt::Ref<BF::Wall3DAsset::Asset>* e :
             {&set3d->pier, &set3d->smallPier, &set3d->xWall, &set3d->yWall}) {
            *e = rt::MakeRef<BF::Wall3DAsset::Asset>();
            engine::SceneObject* tpl = engine::SceneObject::Create("piece3d");
            tpl->SetActive(false);
            (*e)->prefab = tpl;
        }
        walls1 = Under<BF::WallRenderer>("walls1", gridObject);
        walls1->parent = grid;
        walls1->asset = set;
        walls1->openCollider = false;
        walls2 = Under<BF::WallRenderer2>("walls2", gridObject);
        walls2->parent = grid;
        walls2->asset = set;
        walls2->openCollider = false;
        walls3d = Under<BF::Wall3DRenderer>("walls3d", gridObject);
        walls3d->parent = grid;
        walls3d->asset = set3d;
    }
    template <class T>
    static T* Under(const char* name, engine::SceneObject* parent) {
        auto* go = engine::SceneObject::Create(name);
        go->transform()->SetParent(parent->transform(), false);
        return go->AddComponent<T>();
    }
    ~World() {
        // Reset by hand, since a member is otherwise destroyed after this body: the player would
        // then outlive the timer instance and the empty slot functions.
        player.reset();
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::VirtualZSlot::onAdd = nullptr;
        BF::VirtualZSlot::onRemove = nullptr;
    }
};

// `count` distinct cells spread over a box of side `side`, the same each run.
std::vector<std::pair<int32_t, int32_t>> Spread(int32_t count, int32_t side) {
    // The seed and the plain remainder fix the cells: the output of mt19937 is laid down by the
    // standard, while the distribution classes may differ between libraries.
    std::mt19937 rng(61);
    BF::KeyScratchSet seen;
    std::vector<std::pair<int32_t, int32_t>> cells;
    // Repeats are drawn again, so this can end only if side * side is at least count; the smallest
    // box used, 100, has 10,000 cells for 2000.
    while (int32_t(cells.size()) < count) {
        const int32_t x = int32_t(rng() % uint32_t(side)), y = int32_t(rng() % uint32_t(side));
        if (seen.insert(BF::CellKey(x, y))) cells.push_back({x, y});
    }
    return cells;
}

// n cells of a square patch, one in eight left out (runs of every length).
BF::CellKeySet Patch(int32_t n) {
    // Finds the smallest side whose square keeps n cells after losing an eighth. For n = 1000, 33
    // gives 1089 * 7 / 8 = 952, too few, and 34 gives 1011.
    int32_t side = 1;
    while (side * side * 7 / 8 < n) ++side;
    BF::CellKeySet s;
    // A cell is left out where x and 3y have the same remainder by 8: x = 0, 8, 16 in row 0, then
    // 3, 11, 19 in row 1. The shift from row to row breaks up columns as well as rows. Both loops
    // stop at n, so the last row may be cut short.
    for (int32_t y = 0; y < side && int32_t(s.size()) < n; ++y)
        for (int32_t x = 0; x < side && int32_t(s.size()) < n; ++x)
            if ((x * 7 + y * 3) % 8 != 0) s.insert(BF::CellKey(x, y));
    return s;
}

template <class R>
void AddSpread(benchmark::State& state, R* World::*form) {
    World w;
    R* r = w.*form;
    const auto cells = Spread(2000, int32_t(state.range(0)));
    const BF::CellKeySet none;
    for (auto _ : state) {
        for (auto [x, y] : cells) r->Add(x, y);
        state.PauseTiming();
        // Empties the renderer with the timer stopped, so the next pass again adds to an empty one
        // and clearing is not charged to Add.
        r->Refresh(none);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cells.size()));
}
void BM_Walls_Add_Form2(benchmark::State& state) {
    AddSpread(state, &World::walls2);
}
void BM_Walls_Add_Form1(benchmark::State& state) {
    AddSpread(state, &World::walls1);
}

template <class R>
void Resync(benchmark::State& state, R* World::*form) {
    World w;
    R* r = w.*form;
    const BF::CellKeySet cells = Patch(int32_t(state.range(0)));
    r->Refresh(cells);  // the pools warm
    for (auto _ : state) r->Refresh(cells);
    state.SetItemsProcessed(state.iterations() * int64_t(cells.size()));
}
void BM_Walls_Resync_Form2(benchmark::State& state) {
    Resync(state, &World::walls2);
}
void BM_Walls_Resync_Form3D(benchmark::State& state) {
    Resync(state, &World::walls3d);
}
void BM_Walls_Resync_Form1(benchmark::State& state) {
    Resync(state, &World::walls1);
}

void Min(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
void Boxes(benchmark::internal::Benchmark* b) {
    // The cell count stays at 2000, so the box side sets the density: one cell in 5 at 100, about
    // one in 50 at 316, one in 500 at 1000. The sparser the cells, the fewer have neighbours.
    b->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
    Min(b);
}
void Counts(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
    Min(b);
}
// Each form beside the other on the same cells.
BENCHMARK(BM_Walls_Add_Form2)->Apply(Boxes);
BENCHMARK(BM_Walls_Add_Form1)->Apply(Boxes);
BENCHMARK(BM_Walls_Resync_Form2)->Apply(Counts);
BENCHMARK(BM_Walls_Resync_Form3D)->Apply(Counts);
BENCHMARK(BM_Walls_Resync_Form1)->Apply(Counts);

}  // namespace
