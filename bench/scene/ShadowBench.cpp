// Planar shadows (group "shadow"): one pass of ShadowUpdate over 10^2, 10^3
// and 10^4 owners with 3 materials each, beside the same plane maths written
// straight onto raw material pointers (no owner interface, no handles, no
// pooled updaters): the floor the pass can approach. Allocations per pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "resources/assets/ShaderLoad.h"
#include "scene/ShadowUpdate.h"

namespace {

using BF::ShadowUpdate;
using engine::Vector3;
using engine::Vector4;

// Measures how long it takes to derive a plane from each shadow transform and hand it to that
// owner's materials, through ShadowUpdate and through a hand-written loop. World builds the same
// scene for both: a model with a child shadow per owner, kMaterials materials each, and an Owner
// registered with ShadowUpdate. Both benchmarks run one untimed pass, then read the allocation
// counter before and after the loop and pass the difference to Report.
class Owner final : public ShadowUpdate::ITarget {
public:
    explicit Owner(engine::Transform* t) : t_(t) {}
    engine::Transform* GetLocalToWorldMatrix() override { return t_.get(); }

private:
    engine::Handle<engine::Transform> t_;
};

constexpr int kMaterials = 3;

struct World {
    engine::ManualClock clock;
    std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::vector<engine::Transform*> frames;
    std::vector<std::unique_ptr<Owner>> owners;
    std::vector<engine::Material*> materials;  // kMaterials per owner

    explicit World(int32_t count) {
        // The shaders are entered under their names first, because Find below asks for
        // CharacterToon by name.
        for (const char* n : {"CharacterToon", "CharacterToonShadow"})
            BF::ShaderLoad::Shaders[n] = engine::Shader::FromSource(
                std::string("Shader \"") + n + "\" { Program \"Opaque\" }", "b.shader");
        ShadowUpdate::Init();
        engine::Shader* toon = BF::ShaderLoad::Find("CharacterToon");
        for (int32_t i = 0; i < count; ++i) {
            auto* model = engine::SceneObject::Create("model");
            // Lays the models out a hundred to a row, rows half a unit apart: i = 250 lands at x =
            // 50, y = 1.
            model->transform()->position(Vector3(float(i % 100), float(i / 100) * 0.5f, 0));
            auto* shadow = engine::SceneObject::Create("shadow");
            shadow->transform()->SetParent(model->transform(), false);
            // The y angle cycles through 0 to 6 degrees, so neighbouring owners do not all share
            // one rotation.
            shadow->transform()->localEulerAngles(Vector3(90, float(i % 7), 0));
            frames.push_back(shadow->transform());
            std::vector<engine::Material*> mats;
            for (int k = 0; k < kMaterials; ++k) mats.push_back(engine::Material::Create(toon, "m"));
            // Keeps the list flat and in owner order, so owner 2 has entries 6, 7 and 8.
            // BM_Shadow_DirectPlanes relies on this layout when it computes its index.
            materials.insert(materials.end(), mats.begin(), mats.end());
            owners.push_back(std::make_unique<Owner>(shadow->transform()));
            ShadowUpdate::Add(owners.back().get(), mats);
        }
    }
    // ShadowUpdate was given raw Owner pointers. Release runs while they are still valid, since
    // the owners vector is destroyed only after this body ends.
    ~World() {
        ShadowUpdate::Release();
        BF::ShaderLoad::Shaders.clear();
        player.reset();
    }
};

void Report(benchmark::State& state, long allocs) {
    // The lower bound of 1 keeps the division defined if no iteration ran.
    state.counters["allocs_per_pass"] = double(allocs) / double(std::max<int64_t>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Shadow_ManualUpdate(benchmark::State& state) {
    World w(int32_t(state.range(0)));
    ShadowUpdate::ManualUpdate();  // warm-up
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) ShadowUpdate::ManualUpdate();
    Report(state, benchsupport::g_allocs.load() - before);
}

void BM_Shadow_DirectPlanes(benchmark::State& state) {
    World w(int32_t(state.range(0)));
    const int32_t id = engine::Shader::PropertyToID("_Plane");
    auto pass = [&] {
        for (size_t i = 0; i < w.frames.size(); ++i) {
            const engine::Matrix4x4& m = w.frames[i]->localToWorldMatrix();
            // Three points of the shadow's local XY plane are taken to world space, and the cross
            // product of two edges gives its normal. The fourth component is the normal's dot
            // product with a, so a world point p lies on the plane when dot(n, p) equals it. An
            // unrotated frame at z = 2 gives (0, 0, 1, 2).
            const Vector3 a = m.MultiplyPoint3x4(Vector3(0, 0, 0));
            const Vector3 b = m.MultiplyPoint3x4(Vector3(1, 0, 0));
            const Vector3 c = m.MultiplyPoint3x4(Vector3(0, 1, 0));
            const Vector3 n = Vector3::Cross(b - a, c - a).normalized();
            const Vector4 plane(n.x, n.y, n.z, Vector3::Dot(n, a));
            for (int k = 0; k < kMaterials; ++k)
                w.materials[i * kMaterials + size_t(k)]->SetVector(id, plane);
        }
    };
    pass();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) pass();
    Report(state, benchsupport::g_allocs.load() - before);
}

double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);
}

BENCHMARK(BM_Shadow_ManualUpdate)->Apply(Sizes);
BENCHMARK(BM_Shadow_DirectPlanes)->Apply(Sizes);

}  // namespace
