// Sprite batching (group "batch"): one build of 10^3, 10^4 and 10^5 records
// of one texture, and of 8 textures in rows under the y sort (rows of 100
// records, the texture changing from row to row), beside one mesh per sprite
// built the plain way (four vertices, colours, UVs and indices from fresh
// arrays into the sprite's own mesh). Allocations per build after a warm-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Mesh.h"
#include "tilerender/SpriteSR.h"

namespace {

using Record = BF::SpriteSR::Renderer;
using engine::Vector2;
using engine::Vector3;

// Compares building sprite records into shared batches with filling one mesh per sprite. World
// owns the input for both: one sprite per texture, records laid out on a grid, and a list of
// batches that Batch extends on demand. Batched releases the existing batches and refreshes them
// from all records on each build, while PlainMeshes refills meshes it created beforehand. Both
// warm up first, then count allocations across the timed loop and pass them to Report.
struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::vector<engine::Sprite*> sprites;
    std::vector<Record*> records;
    std::vector<BF::SpriteSR*> batches;

    World(int32_t count, int32_t textures) {
        for (int32_t t = 0; t < textures; ++t) {
            engine::Texture2D* tex = engine::Texture2D::Create(64, 64);
            sprites.push_back(engine::Sprite::Create(tex, {0, 0, 32, 32}));
        }
        for (int32_t i = 0; i < count; ++i) {
            Record* r = Record::Create();
            const int32_t row = i / 100;
            // The sprite follows the row, so all hundred records of a row share a texture. With 8
            // textures, record 250 is in row 2 and takes sprite 2, while row 8 wraps round to
            // sprite 0.
            r->sprite(sprites[size_t(row % textures)]);
            r->localPosition = Vector3(float(i % 100), float(row), 0);
            records.push_back(r);
        }
    }
    ~World() {
        for (Record* r : records) r->Release();
        player.reset();
    }
    // Creates every batch up to index and then returns that one: asking for 2 on an empty list
    // makes 0, 1 and 2. Batches stay in the list between builds, so later builds reuse them
    // instead of creating objects inside the timed loop.
    BF::SpriteSR* Batch(int32_t index) {
        while (int32_t(batches.size()) <= index) {
            engine::SceneObject* go = engine::SceneObject::Create("batch");
            go->AddComponent<engine::MeshFilter>();
            go->AddComponent<engine::MeshRenderer>();
            auto* b = go->AddComponent<BF::SpriteSR>();
            b->Init(nullptr, nullptr);
            batches.push_back(b);
        }
        return batches[size_t(index)];
    }
};

void Report(benchmark::State& state, long allocs) {
    // The lower bound of 1 avoids dividing by zero when no iteration ran.
    state.counters["allocs_per_build"] = double(allocs) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Batched(benchmark::State& state, int32_t textures) {
    World w(int32_t(state.range(0)), textures);
    // The record is ignored, so the batch depends on the index alone. The lambda refers to w and
    // must not outlive it.
    const BF::SpriteSRHelper::GetSR getSR = [&w](int32_t index, Record*) { return w.Batch(index); };
    const BF::SpriteSRHelper::GetSize getSize = [](Record*) { return Vector2(0.32f, 0.32f); };
    // Under the y sort the texture changes at each row boundary: 1000 records form ten rows, using
    // sprites 0 to 7 and then 0 and 1 again.
    const auto cmp = textures == 1 ? BF::SpriteSR::SortSpriteInstance() : BF::SpriteSR::SortLocalPositionY();
    auto build = [&] {
        for (BF::SpriteSR* b : w.batches) b->Release();
        BF::SpriteSRHelper::Refresh(w.records, cmp, getSR, getSize);
    };
    build();  // warm-up: batches, scratch and meshes at their size
    // The first build starts with no batches to release, so only this second one goes through the
    // release and refill that the timed loop repeats.
    build();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) build();
    Report(state, benchsupport::g_allocs.load() - before);
    // The list never shrinks, so this is the number of batches created over the whole run, warm-up
    // included.
    state.counters["batches"] = double(w.batches.size());
}

void PlainMeshes(benchmark::State& state, int32_t textures) {
    World w(int32_t(state.range(0)), textures);
    std::vector<engine::Mesh*> meshes;
    // The meshes are made once, outside build, so the loop measures refilling them and not
    // creating them.
    for (size_t i = 0; i < w.records.size(); ++i) meshes.push_back(engine::Mesh::Create("plain"));
    auto build = [&] {
        for (size_t i = 0; i < w.records.size(); ++i) {
            const Record* r = w.records[i];
            const engine::Vector4 uv = r->sprite()->outerUV();
            const Vector3 p = r->localPosition;
            // Half of the 0.32 that Batched passes as the size, so both sides cover equal quads: a
            // record at x = 1 spans 0.84 to 1.16.
            const float h = 0.16f;
            std::vector<Vector3> v{{p.x - h, p.y + h, p.z},
                                   {p.x + h, p.y + h, p.z},
                                   {p.x - h, p.y - h, p.z},
                                   {p.x + h, p.y - h, p.z}};
            std::vector<engine::Color32> c(4, r->color);
            // Follows the vertex order of top left, top right, bottom left, bottom right: the
            // upper pair takes uv.w and the lower pair uv.y.
            std::vector<Vector2> t{{uv.x, uv.w}, {uv.z, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}};
            // A quad's indices must go round its outline. The vertices are stored row by row, so
            // the last two are swapped; 0, 1, 2, 3 would cross over itself.
            std::vector<int32_t> ix{0, 1, 3, 2};
            engine::Mesh* m = meshes[i];
            m->Clear(false);
            m->SetVertices(v);
            m->SetColors(c);
            m->SetUVs(0, t);
            m->SetIndices(ix, engine::MeshTopology::Quads, 0, true, 0);
        }
    };
    build();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) build();
    Report(state, benchsupport::g_allocs.load() - before);
}

void BM_Batch_OneTexture(benchmark::State& s) {
    Batched(s, 1);
}
void BM_Batch_OneTexture_PlainMeshes(benchmark::State& s) {
    PlainMeshes(s, 1);
}
void BM_Batch_EightTexturesY(benchmark::State& s) {
    Batched(s, 8);
}
void BM_Batch_EightTexturesY_PlainMeshes(benchmark::State& s) {
    PlainMeshes(s, 8);
}

// Ours and the baseline side by side, size by size; with repetitions the
// "min" line joins the mean and median (run with
// --benchmark_enable_random_interleaving=true to interleave the two).
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min",
                         [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}
BENCHMARK(BM_Batch_OneTexture)->Apply(Sizes);
BENCHMARK(BM_Batch_OneTexture_PlainMeshes)->Apply(Sizes);
BENCHMARK(BM_Batch_EightTexturesY)->Apply(Sizes);
BENCHMARK(BM_Batch_EightTexturesY_PlainMeshes)->Apply(Sizes);

}  // namespace
