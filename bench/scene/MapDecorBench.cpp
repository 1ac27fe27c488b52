// Map streaming and masks (group "map"):
// - a block file of 1 and 5 MB parsed into sector contents beside a flat
//   decode of the same varints, 16-bit numbers and floats;
// - ShowPosition walking across 100 sectors of 10^3 decorations once warm
//   (objects only change hands) beside destroying and instantiating the
//   objects of every sector that leaves and enters;
// - a 2048² fog texture with 100 soft holes rebuilt beside filling its pixel
//   array;
// - the mask of 512² cells, 30 % visited, rebuilt and drawn with isShowAll
//   on and off.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/tasks/MainCoroutine.h"
#include "core/timers/TimerMgrObj.h"
#include "core/util/BinaryWRExtensions.h"
#include "engine/content/Template.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Stream.h"
#include "scene/CustomMiwu.h"
#include "scene/IMaskCamera.h"
#include "scene/RectTextureRenderer.h"
#include "scene/SceneDecorLoader.h"

namespace {

using engine::Vector3;

// Times scene code against simpler baselines, with all input made in memory before the timed
// loops. BlockFile writes the binary layout that both parse benchmarks read and that DecorMap
// serves to SceneDecorLoader through its static hooks. The streaming, fog refresh and mask
// benchmarks open a World first, which sets up the player, timers and coroutines. Least reduces
// the repetitions to the fastest one and gives 0 for an empty list.
double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    World() {
        BF::TimerMgrObj::CreateInstance();
        BF::MainCoroutine::CreateInstance();
    }
    // Teardown runs in the reverse of creation: coroutines, then timers, then the player. The
    // clock is declared before the player, so it is still there when the player goes.
    ~World() {
        BF::MainCoroutine::ReleaseInstance();
        BF::TimerMgrObj::Instance()->DestroySelf();
        player.reset();
    }
};

// A growing byte buffer with one method per number format. Var hands the buffer itself to
// Write7BitEncodedInt as the sink, so small values such as 100 take one byte and 218 takes two.
struct Bytes {
    std::vector<uint8_t> b;
    void Write(uint8_t v) { b.push_back(v); }
    void Var(int32_t v) { BF::BinaryWRExtensions::Write7BitEncodedInt(*this, v); }
    void F(float v) {
        uint8_t raw[4];
        // Copies the float in the host's byte order, while I16 writes the low byte first on any
        // host. The two agree on little-endian machines.
        std::memcpy(raw, &v, 4);
        b.insert(b.end(), raw, raw + 4);
    }
    void I16(int16_t v) {
        // Goes through uint16_t so that the shift works on the bit pattern of negative values: -2
        // is 0xFFFE and is written as FE, FF.
        b.push_back(uint8_t(uint16_t(v)));
        b.push_back(uint8_t(uint16_t(v) >> 8));
    }
};

// `sectors` entries of `kinds` kinds with `per` placements each.
std::vector<uint8_t> BlockFile(int32_t sectors, int32_t kinds, int32_t per, int32_t columns) {
    Bytes w;
    // A fixed seed, so calls with the same arguments give the same bytes and the compared
    // benchmarks work on equal data.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> at(0, 10);
    w.Var(sectors);
    for (int32_t s = 0; s < sectors; ++s) {
        // Sectors are numbered row by row: with 128 columns, sector 130 lies at x 2, y 1.
        const int32_t sx = s % columns, sy = s / columns;
        w.I16(int16_t(sx));
        w.I16(int16_t(sy));
        w.Var(kinds);
        for (int32_t k = 0; k < kinds; ++k) {
            w.Var(k);
            w.Var(per);
            for (int32_t i = 0; i < per; ++i) {
                // Each placement falls within its own sector's 10-unit square: for sx 2, x runs
                // from 20 to 30. The third number is z.
                w.F(sx * 10 + at(rng));
                w.F(sy * 10 + at(rng));
                w.F(0);
            }
        }
    }
    return w.b;
}

// [SECTION] block files

const std::vector<uint8_t>& ParseInput(int64_t megabytes) {
    // Indexed by the megabyte count itself, so only 0 to 5 are valid. Each file is built on first
    // use and then shared by the parse and the flat decode, which keeps their byte counts equal.
    static std::vector<uint8_t> files[6];
    auto& f = files[megabytes];
    // About 4.8 KB a sector: 4 kinds of 100 placements.
    if (f.empty()) f = BlockFile(int32_t(megabytes * 218), 4, 100, 128);
    return f;
}

void BM_Map_BlockParse(benchmark::State& state) {
    const auto& bytes = ParseInput(state.range(0));
    BF::StrKeyReader table;
    // One path for each kind number, 0 to 3, that BlockFile writes; raising the kind count there
    // needs more paths here.
    table.list = {"decor/Tree", "decor/Rock", "decor/Bush", "decor/Grass"};
    for (auto _ : state) {
        // Block and reader are new on each pass: the reader starts again at the first byte and the
        // block starts empty. Freeing the previous contents is part of the measured time.
        BF::SceneDecorLoader::Block block;
        BF::DecorReader r(bytes);
        block.Init(r, table);
        benchmark::DoNotOptimize(block.contents.size());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

// The same numbers decoded in one pass with no records kept.
void BM_Map_BlockFlatDecode(benchmark::State& state) {
    const auto& bytes = ParseInput(state.range(0));
    for (auto _ : state) {
        BF::DecorReader r(bytes);
        float sum = 0;
        const int32_t sectors = r.Read7BitEncodedInt();
        for (int32_t s = 0; s < sectors; ++s) {
            // The compiler may run the two reads in either order, which is harmless as only their
            // sum is kept.
            sum += float(r.ReadInt16() + r.ReadInt16());
            const int32_t kinds = r.Read7BitEncodedInt();
            for (int32_t k = 0; k < kinds; ++k) {
                sum += float(r.Read7BitEncodedInt());
                const int32_t n = r.Read7BitEncodedInt();
                // Three floats per placement, so 100 placements mean 300 reads. The reads must
                // follow BlockFile's layout exactly, or every later count is taken from the wrong
                // bytes.
                for (int32_t i = 0; i < 3 * n; ++i) sum += r.ReadSingle();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

BENCHMARK(BM_Map_BlockParse)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Least);
BENCHMARK(BM_Map_BlockFlatDecode)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

// [SECTION] streaming

// A template that is always loaded.
class ProtoAsset final : public BF::IAsset {
public:
    explicit ProtoAsset(engine::SceneObject* p) : proto_(p), path_("decor/Tree") {}
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path_; }
    engine::Object* asset() const override { return proto_; }
    // Reference counts are ignored because the DecorMap holds the asset as a plain member. A
    // loader has to be done with it before the map goes.
    void AddRef() override {}
    void SubRef() override {}
    void SubRef(int) override {}
    engine::SceneObject* Instantiate() override { return engine::Instantiate(proto_); }
    // Drops the callback. Completion is signalled by the loadPrefab hook instead, which calls
    // `end` itself.
    void AddEnd(BF::AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }

private:
    engine::SceneObject* proto_;
    std::string path_;
};

// 10 x 10 sectors of 10 units, `per` trees each, all in block (0, 0).
struct DecorMap {
    std::vector<uint8_t> field, block;
    // Declared before `asset`, whose initialiser takes this pointer; swapping the two would pass
    // an unset value.
    engine::SceneObject* proto = engine::SceneObject::Create("Tree");
    ProtoAsset asset{proto};
    explicit DecorMap(int32_t per) {
        Bytes f;
        f.Var(10);
        for (float v : {0.f, 0.f, 100.f, 100.f, 10.f, 10.f}) f.F(v);
        f.Var(1);
        // The path is written as its length and then its bytes. "decor/Tree" has 10, so another
        // path needs another number here.
        f.Var(10);
        for (char c : std::string("decor/Tree")) f.Write(uint8_t(c));
        field = f.b;
        // 100 sectors in rows of 10, one kind each. This has to match the field written above,
        // which spans 100 by 100 units in sectors of 10.
        block = BlockFile(100, 1, per, 10);
        // The hooks are static and capture `this`, so a DecorMap must stay where it was built,
        // only one can be active at a time, and the destructor has to clear them. Any other file
        // name yields null.
        BF::SceneDecorLoader::openFile = [this](const std::string& name) -> rt::Ref<rt::Stream> {
            if (name == BF::SceneDecorLoader::FieldFile)
                return rt::MakeRef<rt::MemoryStream>(std::span(field));
            if (name == "装饰/0_0.bytes") return rt::MakeRef<rt::MemoryStream>(std::span(block));
            return nullptr;
        };
        // Calls `end` before returning, so a prefab is ready within the request and loading adds
        // no waiting frames.
        BF::SceneDecorLoader::loadPrefab = [this](const std::string&, BF::AssetEnd end) { end(&asset); };
    }
    ~DecorMap() {
        BF::SceneDecorLoader::openFile = nullptr;
        BF::SceneDecorLoader::loadPrefab = nullptr;
    }
};

// Sector centres along row 5, x from 1 to 8 and back: each move recycles 3
// sectors and shows 3.
float WalkX(int64_t step) {
    // Step 0 gives sector 1, or x 15; step 6 gives 7, step 7 gives 8, or x 85, and step 13 gives
    // 2. Step 14 starts over at 1, so consecutive steps are always one sector apart, and the
    // neighbours on either side stay within 0 to 9.
    const int64_t k = step % 14;
    return float(k < 7 ? 1 + k : 15 - k) * 10 + 5;
}

void BM_Map_ShowPositionWarm(benchmark::State& state) {
    World w;
    DecorMap map(int32_t(state.range(0)));
    auto loader = rt::New<BF::SceneDecorLoader>();
    loader->Init(engine::SceneObject::Create("map")->transform());
    // Warm: one full walk with the one-per-frame placements run out.
    for (int64_t s = 0; s < 14; ++s) {
        loader->ShowPosition(WalkX(s), 55);
        for (int i = 0; i <= state.range(0); ++i) BF::MainCoroutine::Instance()->Update();
    }
    // The warm-up ended on step 13 in sector 2, so starting again from 0 moves one sector, to 1,
    // like any other step.
    int64_t step = 0;
    for (auto _ : state) loader->ShowPosition(WalkX(step++), 55);
    // Done while the map is still alive, as the loader's objects come from its asset and hooks.
    loader->Destroy();
    state.SetItemsProcessed(state.iterations() * 3 * state.range(0));
}

// The same walk destroying what leaves and instantiating what enters.
void BM_Map_InstantiateEachTime(benchmark::State& state) {
    World w;
    DecorMap map(int32_t(state.range(0)));
    BF::SceneDecorLoader parsed;
    std::string error;
    // Read only for the path table in strKey, which the block needs for its Init.
    parsed.ReadField(map.field, error);
    BF::SceneDecorLoader::Block block;
    BF::DecorReader r(map.block);
    block.Init(r, parsed.strKey);
    engine::Transform* root = engine::SceneObject::Create("装饰")->transform();
    std::vector<std::vector<engine::SceneObject*>> shown(100);
    auto show = [&](int32_t sx, int32_t sy) {
        // The key packs y into the high 16 bits and x into the low ones: sector x 3, y 5 is 5 *
        // 65536 + 3 = 327683. Entry 0 is enough because the block file was written with one kind
        // per sector.
        const auto& positions =
            block.contents.at(int32_t((uint32_t(sy) << 16) | uint32_t(sx)))->resToPosition[0].second;
        auto& list = shown[size_t(sy * 10 + sx)];
        for (const Vector3& p : positions) {
            engine::SceneObject* go = map.asset.Instantiate();
            go->transform()->SetParent(root, false);
            go->transform()->localPosition(p);
            list.push_back(go);
        }
    };
    auto hide = [&](int32_t sx, int32_t sy) {
        // Immediate destruction keeps its whole cost inside the timed loop, where a deferred one
        // would slip past it.
        for (engine::SceneObject* go : shown[size_t(sy * 10 + sx)]) engine::Object::DestroyImmediate(go);
        // The list must be emptied, or the next visit to this sector would destroy the same
        // pointers again.
        shown[size_t(sy * 10 + sx)].clear();
    };
    int32_t current = int32_t(WalkX(0) / 10);
    // The starting window: x 15 is sector 1, so columns 0 to 2 of rows 4 to 6 are shown before
    // timing, nine sectors in all.
    for (int32_t y = 4; y <= 6; ++y)
        for (int32_t x = current - 1; x <= current + 1; ++x) show(x, y);
    int64_t step = 1;
    for (auto _ : state) {
        const int32_t next = int32_t(WalkX(step++) / 10);
        // Works only because each step moves by exactly one sector. Going from 1 to 2, column 0
        // leaves and 3 enters; going back from 8 to 7, column 9 leaves and 6 enters.
        const int32_t leave = next > current ? current - 1 : current + 1;
        const int32_t enter = next > current ? next + 1 : next - 1;
        for (int32_t y = 4; y <= 6; ++y) hide(leave, y);
        for (int32_t y = 4; y <= 6; ++y) show(enter, y);
        current = next;
    }
    state.SetItemsProcessed(state.iterations() * 3 * state.range(0));
}

BENCHMARK(BM_Map_ShowPositionWarm)->Arg(1000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);
BENCHMARK(BM_Map_InstantiateEachTime)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Least);

// [SECTION] fog

void Holes(BF::CustomMiwu& fog, int32_t count) {
    std::mt19937 rng(3);
    // Holes are 96 wide and start at most at width - 128, which leaves 32 pixels or more to the
    // far edge: at width 512 the last one ends by 480. The width must be at least 128, and the
    // same range serves y because the fog is square.
    std::uniform_int_distribution<int32_t> at(0, fog.width - 128);
    for (int32_t i = 0; i < count; ++i) fog.rects.push_back(BF::xRectInt(at(rng), at(rng), 96, 96));
}

void BM_Map_FogRefresh(benchmark::State& state) {
    World w;
    engine::SceneObject* go = engine::SceneObject::Create("fog");
    auto* r = go->AddComponent<engine::MeshRenderer>();
    r->sharedMaterial(engine::Material::Create(
        engine::Shader::FromSource("Shader \"fog\" { Program \"Transparent\" }", "fog.shader")));
    auto* fog = go->AddComponent<BF::CustomMiwu>();
    fog->width = fog->height = int32_t(state.range(0));
    fog->softEdge = {8, 8, 8, 8};
    Holes(*fog, 100);
    // The first Refresh runs untimed, so one-time setup stays out of the loop.
    fog->Refresh();
    for (auto _ : state) fog->Refresh();
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_Map_FogFillArray(benchmark::State& state) {
    std::vector<engine::Color32> pixels;
    const size_t n = size_t(state.range(0)) * size_t(state.range(0));
    for (auto _ : state) {
        // From the second pass on, assign reuses the vector's memory, so the loop measures the
        // filling and not allocation.
        pixels.assign(n, engine::Color32{255, 255, 255, 255});
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

BENCHMARK(BM_Map_FogRefresh)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);
BENCHMARK(BM_Map_FogFillArray)
    ->Arg(512)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

// [SECTION] mask of visited cells

class MaskService final : public BF::IMaskCamera {
public:
    engine::Camera* main = nullptr;
    engine::Camera* GetMainCameraAndShowRect(BF::xRect& rect, float scale) override {
        // orthographicSize is half the view's height. Size 64 with a square target and scale 1
        // gives a rectangle of 128 by 128 centred on the camera.
        const float h = 2 * main->orthographicSize() * scale, w = main->aspect() * h;
        const Vector3 p = main->transform()->position();
        rect.Reset(p.x - w / 2, p.y - h / 2, w, h);
        return main;
    }
    bool CreateCamera(engine::Camera* from, const std::string& name, float scale,
                      engine::Handle<engine::Camera>& cam, engine::Handle<engine::RenderTexture>& tex,
                      int32_t layer) override {
        auto* c = engine::SceneObject::Create(name)->AddComponent<engine::Camera>();
        // Copied first, so that the clear flags, background, target and culling mask set below are
        // the ones that hold. The camera clears to transparent and draws a single layer: layer 3
        // gives the mask 8.
        c->CopyFrom(from);
        c->transform()->position(from->transform()->position());
        c->clearFlags(engine::CameraClearFlags::SolidColor);
        c->backgroundColor({0, 0, 0, 0});
        auto* t =
            engine::RenderTexture::Create(int(from->pixelWidth() * scale), int(from->pixelHeight() * scale));
        c->targetTexture(t);
        c->cullingMask(1 << layer);
        cam = c, tex = t;
        return true;
    }
    // This and the next two methods do nothing, so the service adds no work of its own to the
    // measured refresh.
    void SetMaskTexture(std::span<const engine::Handle<engine::MeshRenderer>>,
                        engine::RenderTexture*) override {}
    void RefreshRenderer(std::span<const engine::Handle<engine::MeshRenderer>>, Vector3, float, float, float,
                         float) override {}
    void ReleaseCamera(engine::Handle<engine::Camera>&, engine::Handle<engine::RenderTexture>&) override {}
};

void BM_Map_MaskRefresh(benchmark::State& state) {
    World w;
    BF::ShaderLoad::Shaders["Unlit/Vertex TransparentEx"] = engine::Shader::FromSource(
        "Shader \"Unlit/Vertex TransparentEx\" { Program \"Transparent\" }", "mask.shader");
    MaskService service;
    auto* camGo = engine::SceneObject::Create("camera");
    camGo->transform()->position({0, 0, -10});
    service.main = camGo->AddComponent<engine::Camera>();
    service.main->orthographic(true);
    service.main->orthographicSize(64);  // a quarter of the map's height in view
    service.main->targetTexture(engine::RenderTexture::Create(512, 512));
    // The slot is static and its function refers to the local `service`, so it is set back to null
    // before this benchmark returns.
    BF::MaskCameraSlot::current = [&service] { return &service; };

    auto* go = engine::SceneObject::Create("mask");
    auto* m = go->AddComponent<BF::RectTextureRenderer>();
    m->intervalSize = {1, 1};
    m->texture = engine::Texture2D::Create(8, 8);
    m->width = m->height = 100;
    m->isShowAll = state.range(0) != 0;
    m->Init(BF::xRect(0, 0, 511, 511), nullptr);
    go->SetActive(true);
    m->CheckGrid();
    // Each cell is marked when its draw modulo 10 is 0, 1 or 2, about 30 % of them. The fixed seed
    // gives both isShowAll settings the same pattern.
    std::mt19937 rng(5);
    for (int32_t y = 0; y < m->yCount; ++y)
        for (int32_t x = 0; x < m->xCount; ++x)
            if (rng() % 10 < 3) m->grid->Set(x, y, true);
    // One refresh ahead of the timing, so first-time work isn't counted.
    m->RefreshAll();
    for (auto _ : state) m->RefreshAll();
    // A plain total, not divided by the iterations.
    state.counters["renders"] = double(m->renderCount());
    BF::MaskCameraSlot::current = nullptr;
    BF::ShaderLoad::Shaders.clear();
}

BENCHMARK(BM_Map_MaskRefresh)
    ->ArgName("isShowAll")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Least);

}  // namespace
