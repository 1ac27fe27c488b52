// The demo's town (demo/modules/Logic/TownMap.cpp), measured outside the
// game: a whole frame of the 48 x 48 town at 960 x 540 with every tile in
// view and the pixels drawn, ground, road and walls batched per texture as
// the demo draws them, beside the same pictures as one sprite renderer each
// (the baseline); and a route request from the walker's cell to its first
// step, through a path thread and back, beside the search alone. The town's
// layout is the one the build wrote (demo/work/map/TownLayout.json).
// Counters: draws (draw calls of the frame), sprites (pictures in it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/host/App.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/TimerMgrObj.h"
#include "demo/modules/Logic/TownRoute.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "grids/diamond/DiamondInfo.h"
#include "pathfinding/AStartFindTask.h"
#include "pathfinding/PointPath.h"
#include "pathfinding/STLFindPathTask.h"
#include "runtime/Registry.h"
#include "tilerender/SSTexture2.h"
#include "tilerender/SpriteSRRoot.h"

namespace {

using Json = nlohmann::json;
using engine::Vector3;

// The fastest repetition, reported beside the median.
double Least(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

Json Layout() {
    std::ifstream in(std::string(DURU_BINARY_DIR) + "/demo/work/map/TownLayout.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Json::parse(text, nullptr, false);
}

// The town's cells as the demo marks them.
TQ::TownCells Cells(const Json& layout) {
    TQ::TownCells cells;
    cells.Resize(layout["grid"]["width"], layout["grid"]["height"]);
    for (const Json& c : layout["road"]["cells"]) cells.Mark(c[0], c[1], TQ::TownCell::Road);
    for (const Json& c : layout["wall"]["cells"]) cells.Mark(c[0], c[1], TQ::TownCell::Wall);
    for (const Json& b : layout["buildings"])
        for (int y = b["y"]; y < b["y"].get<int>() + b["size"].get<int>(); ++y)
            for (int x = b["x"]; x < b["x"].get<int>() + b["size"].get<int>(); ++x)
                cells.Mark(x, y, TQ::TownCell::Building);
    return cells;
}

// One frame of the town: batched (the demo's way) or one renderer a picture.
void Frame(benchmark::State& state, bool batched) {
    const Json layout = Layout();
    if (!layout.is_object()) {
        state.SkipWithError("no town layout: build the demo first");
        return;
    }
    engine::ManualClock clock;
    engine::Player player(clock);
    BF::TimerMgrObj::CreateInstance();
    const int w = layout["grid"]["width"], h = layout["grid"]["height"];
    const float ppu = layout["pixelsPerUnit"];
    const auto diamond = BF::DiamondInfo::Get(0);

    // One atlas page: a tile, a road tile, a wall piece, two house blocks
    // and the walker, each a flat colour (the cost is in the draws and
    // pixels, not in the art).
    engine::Texture2D* page = engine::Texture2D::Create(256, 256);
    std::vector<engine::Color32> px(256 * 256, engine::Color32(120, 170, 80, 255));
    page->SetPixels32(px);
    page->Apply();
    auto sprite = [&](float x, float y, float sw, float sh, float pivotY) {
        return engine::Sprite::Create(page, {x, y, sw, sh}, {0.5f, pivotY}, ppu, "s");
    };
    engine::Sprite* tile = sprite(0, 0, 64, 32, 0);
    engine::Sprite* road = sprite(64, 0, 64, 32, 0);
    engine::Sprite* wall = sprite(128, 0, 64, 54, 0);
    engine::Sprite* house2 = sprite(0, 64, 128, 100, 0);
    engine::Sprite* house3 = sprite(128, 64, 128, 144, 0);
    engine::Sprite* walker = sprite(0, 200, 24, 56, 4.0f / 60);
    engine::Material* material = BF::SSTexture2::DefaultMaterial();

    auto at = [&](int x, int y) { return diamond->GetPosition(x, y, 1); };
    // As the demo lays them: a road cell has its road tile and no ground
    // tile, a wall cell its piece alone (in front, in a batch of its own).
    const TQ::TownCells cells = Cells(layout);
    std::vector<std::pair<engine::Sprite*, Vector3>> flat, walls;  // anchored at the cell's near corner
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TQ::TownCell k = cells.At(x, y);
            if (k == TQ::TownCell::Wall)
                walls.push_back({wall, at(x, y) + Vector3(0, 0, -0.5f)});
            else
                flat.push_back({k == TQ::TownCell::Road ? road : tile, at(x, y)});
        }
    int64_t sprites = int64_t(flat.size() + walls.size());

    if (batched) {
        // The ground on a sorting layer below the walls' (one draw a layer).
        engine::SortingLayer::SetLayers({"Ground", "Default"});
        for (auto* list : {&flat, &walls}) {
            BF::SpriteSRRoot* root = BF::SSTexture2::CreateRoot(nullptr, "Town");
            root->defaultMaterial = material;
            root->AddRef();
            for (auto& [s, p] : *list) root->Add(s, 1, p + s->bounds().center, 0, nullptr);
            root->RefreshNow();
            if (list == &flat)
                for (const auto& g : root->groups())
                    if (BF::SpriteSR* sr = g->sr.get())
                        if (engine::MeshRenderer* mr = sr->meshRenderer.get())
                            mr->sortingLayerID(engine::SortingLayer::NameToID("Ground"));
        }
    } else {
        for (auto& sp : walls) flat.push_back(sp);
        for (auto& [s, p] : flat) {
            auto* r = engine::SceneObject::Create("tile")->AddComponent<engine::SpriteRenderer>();
            r->transform()->position(p);
            r->sharedMaterial(material);
            r->sprite(s);
        }
    }
    // Buildings and the walker are sprite renderers in both forms.
    for (const Json& b : layout["buildings"]) {
        auto* r = engine::SceneObject::Create("house")->AddComponent<engine::SpriteRenderer>();
        r->transform()->position(at(b["x"], b["y"]));
        r->sharedMaterial(material);
        r->sprite(b["size"] == 2 ? house2 : house3);
        ++sprites;
    }
    auto* wr = engine::SceneObject::Create("walker")->AddComponent<engine::SpriteRenderer>();
    wr->transform()->position(at(23, 1));
    wr->sharedMaterial(material);
    wr->sprite(walker);
    ++sprites;

    // The whole town in view: its height fits the 540 pixels.
    auto* camGo = engine::SceneObject::Create("camera");
    const Vector3 top = at(w, h);
    camGo->transform()->position({0, top.y * 0.5f, -900});
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->orthographicSize(std::max(top.y * 0.5f, std::abs(at(0, h).x) * 540.0f / 960.0f) * 1.02f);
    cam->targetTexture(engine::RenderTexture::Create(960, 540, 24));

    size_t draws = 0;
    for (auto _ : state) {
        player.Step();
        draws = engine::RenderPass::drawList().size();
    }
    state.counters["draws"] = double(draws);
    state.counters["sprites"] = double(sprites);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    BF::TimerMgrObj::Instance()->DestroySelf();
    engine::SortingLayer::Reset();
}

void BM_TownFrameBatched(benchmark::State& state) {
    Frame(state, true);
}
void BM_TownFrameSpriteEach(benchmark::State& state) {
    Frame(state, false);
}
BENCHMARK(BM_TownFrameBatched)
    ->Name("mapdemo/Frame960x540/batched")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(BM_TownFrameSpriteEach)
    ->Name("mapdemo/Frame960x540/spriteEach")
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

// From the gate to the cell behind the blue house, as the demo's first tap:
// the town's one terrain in the framework's router, as the demo sets it up.
void Route(benchmark::State& state, bool threaded) {
    const Json layout = Layout();
    if (!layout.is_object()) {
        state.SkipWithError("no town layout: build the demo first");
        return;
    }
    rt::Registry::Instance().Framework();  // the path record's release
    const TQ::TownCells cells = Cells(layout);
    const engine::Vector2Int from{layout["walker"]["x"], layout["walker"]["y"]}, to{19, 19};
    BF::App app;
    auto main = std::make_shared<BF::MsgDispatcher>();
    app.mainDispatcher(main);
    const rt::Ref<BF::DiamondInfo> info = BF::DiamondInfo::Get(0);
    BF::AStartFindTaskArgs args;
    args.walkGrid = TQ::TownWalkLayer(cells);
    args.diamond = info;
    auto terrain = rt::New<BF::SceneTerrainList::Terrain>();
    terrain->size = {0, 0, cells.width, cells.height};
    auto task = rt::New<BF::AStartFindTask>(args);
    terrain->startFindTask = task;
    auto router = rt::New<BF::STLFindPathTask>();
    router->Reset({terrain}, nullptr, info, {0, 0});
    router->BeginThread();
    const engine::Vector2 start = task->ToWorldPos(from.x * 2, from.y * 2),
                          end = task->ToWorldPos(to.x * 2, to.y * 2);
    size_t length = 0;
    for (auto _ : state) {
        if (!threaded) {
            std::vector<engine::Vector2> points;
            task->FindPath(points, start, end);
            length = points.size();
            continue;
        }
        // Asked, routed on the path thread, answered on the main queue: the
        // walker's first step is known once the answer is back.
        bool done = false;
        router->FindPath(start, end, [&](BF::PointPath* pp) {
            length = pp ? pp->points.size() : 0;
            done = true;
        });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < limit) main->Update();
        if (!done) {
            state.SkipWithError("the path thread did not answer in 5 s");
            break;
        }
    }
    router->Release();
    task->Release();
    main->Update();
    main->Release();
    state.counters["points"] = double(length);
}
void BM_RouteToFirstStep(benchmark::State& state) {
    Route(state, true);
}
void BM_RouteSearchOnly(benchmark::State& state) {
    Route(state, false);
}
BENCHMARK(BM_RouteToFirstStep)
    ->Name("mapdemo/RouteToFirstStep/pathThread")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(BM_RouteSearchOnly)
    ->Name("mapdemo/RouteToFirstStep/searchOnly")
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

}  // namespace
