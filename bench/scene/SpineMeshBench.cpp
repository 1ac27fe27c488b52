// Skeleton frames on buildings (group "buildings"): 10^3 SpineMeshRenderers
// showing the same frame of the same skeleton through one shared record,
// beside the same renderers each given a bake of its own. Each pass shows
// the frame on every renderer and lets it go again, so the shared side pays
// one bake a pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Skeleton.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "scene/SpineFrameCombine.h"
#include "scene/SpineMeshRenderer.h"

namespace {

using BF::SpineFrameCombine;

struct Town {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    engine::SkeletonDataAsset* data = nullptr;
    std::vector<BF::SpineMeshRenderer*> renderers;

    explicit Town(size_t n) {
        engine::Skeletons::SetManual(true);
        data = engine::SkeletonDataAsset::Create("house");
        data->material(engine::Material::Create(engine::Shader::Find("Unlit/Transparent"), "house"));
        // Eight parts, each keyed twice: a modest building skeleton.
        engine::SkeletonAnimationData shadow{"yinying", 1.0f, {}};
        for (int r = 0; r < 8; ++r) {
            data->AddRegion({"part" + std::to_string(r), float(r * 10), 0, 64, 64, 0, 0, 1, 1, 0});
            shadow.keys.push_back({0.0f, r, 0, 0, 1});
            shadow.keys.push_back({1.0f, r, 0.5f, 0, 0.5f});
        }
        data->AddAnimation(shadow);
        for (size_t i = 0; i < n; ++i) {
            auto* r = engine::SceneObject::Create("shadow")->AddComponent<BF::SpineMeshRenderer>();
            r->skeletonDataAsset = data;
            renderers.push_back(r);
        }
    }
    ~Town() {
        SpineFrameCombine::Release();
        engine::Skeletons::SetManual(false);
        player.reset();
    }
};

void SharedRecord(benchmark::State& state) {
    Town t(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (BF::SpineMeshRenderer* r : t.renderers) r->SetSpineName("yinying");
        for (BF::SpineMeshRenderer* r : t.renderers) r->ReleaseData();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SharedRecord)
    ->Name("buildings/SpineMeshRenderer/SharedRecord")
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void BakeEach(benchmark::State& state) {
    Town t(static_cast<size_t>(state.range(0)));
    std::vector<rt::Ref<SpineFrameCombine::Data>> own(t.renderers.size());
    for (auto _ : state) {
        for (size_t i = 0; i < t.renderers.size(); ++i) {
            own[i] = SpineFrameCombine::Create(t.data, "yinying");
            BF::SpineMeshRenderer* r = t.renderers[i];
            r->meshFilter->sharedMesh(own[i]->mesh.get());
            r->meshRenderer->sharedMaterial(own[i]->material.get());
        }
        for (auto& d : own) d->Destroy();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BakeEach)->Name("buildings/SpineMeshRenderer/BakeEach")->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
