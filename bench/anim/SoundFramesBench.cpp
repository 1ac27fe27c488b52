// Sound ("sound" group): 1,000 UI sounds a second through the manager's pool
// against the same clips played on fresh sources, with the heap allocations
// per frame after warm-up, and the manager's per-frame walk over 10, 100 and
// 1,000 sources. Frames ("frames" group): 10,000 looping frame players per
// frame, and 10,000 effect bindings against moving the same transforms
// directly. Run with --benchmark_enable_random_interleaving=true so each
// pair shares the machine's state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../support/AllocCounter.h"
#include "anim/AutoAudioClip.h"
#include "anim/CartoonPlay.h"
#include "anim/EffectBindSystem.h"
#include "anim/SoundMgr.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Sprite.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/IntGroup.h"

namespace {

constexpr double kFrame = 1.0 / 60;

// An empty vector gives 0.0, because min_element would return end(), which must not be
// dereferenced.
double Least(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

// A loaded clip that every request gets back.
class LoadedClip final : public BF::IAsset {
public:
    explicit LoadedClip(engine::AudioClip* c) : clip(c) {}
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path; }
    engine::Object* asset() const override { return clip.get(); }
    // Reference counts are ignored: SoundWorld::asset owns this object and the loader hands out
    // the same pointer for each request, so a caller's release must not free it.
    void AddRef() override {}
    void SubRef() override {}
    void SubRef(int) override {}
    engine::SceneObject* Instantiate() override { return nullptr; }
    // The callback is dropped here; completions come only through the `end` passed to the loader.
    void AddEnd(BF::AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }
    std::string path = "Assets/Bale/click.mp3";
    engine::Handle<engine::AudioClip> clip;
};

// A player on a manual clock, the frame manager and one loaded 0.2 s clip
// whose loads complete at the end of the frame they were asked in.
struct SoundWorld {
    SoundWorld() : player(clock) {
        BF::TimerMgrObj::CreateInstance();
        BF::IntGroup::AddFile("Assets/Bale/click.mp3", 0);
        // 200 / 1000 gives the 0.2 s, or 12 steps of kFrame, so at 1,000 sounds a second about 200
        // are playing at once.
        clip = engine::AudioClip::Create("click", {1, 1000, 200, engine::AudioFormat::Pcm16, 16});
        asset = std::make_unique<LoadedClip>(clip);
        // Room for more than the 17 sounds one frame can ask for; clear() keeps the capacity, so
        // this queue adds nothing to the measured allocations.
        pending.reserve(64);
        // The asset is returned at once, but its completion waits in pending until Deliver runs.
        BF::AutoAudioClip::loader = [this](const std::string&, BF::AssetEnd end) -> BF::IAsset* {
            pending.push_back(std::move(end));
            return asset.get();
        };
    }
    ~SoundWorld() {
        // The loader is static and captures this world, so it must not stay set once the world is
        // gone.
        BF::AutoAudioClip::loader = nullptr;
        BF::IntGroup::Clear();
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    // A callback must not request another load from here: the loader would append to pending while
    // this loop walks it.
    void Deliver() {
        for (auto& end : pending) end(asset.get());
        pending.clear();
    }
    // Time passes only through this call. The clock moves before the player steps, so the player
    // sees the new time, and the frame manager updates last.
    void Step() {
        clock.Advance(kFrame);
        player.Step();
        BF::TimerMgrObj::Instance()->Update();
    }
    // Declared before player, which takes it at construction; members are destroyed in reverse
    // order, so the clock also outlives the player.
    engine::ManualClock clock;
    engine::Player player;
    engine::AudioClip* clip = nullptr;
    std::unique_ptr<LoadedClip> asset;
    std::vector<BF::AssetEnd> pending;
};

template <class Frame>
void Measure(benchmark::State& state, Frame&& frame) {
    // 120 frames are 2 s of sound, ten clip lengths, so first-use growth happens before the
    // allocation count is read.
    for (int warm = 0; warm < 120; ++warm) frame();
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] =
        static_cast<double>(benchsupport::g_allocs.load() - before) / static_cast<double>(state.iterations());
}

// 1,000 sounds a second at 60 frames a second: 17 a frame, less one every third frame.
int SoundsThisFrame(int frame) {
    return frame % 3 == 0 ? 16 : 17;
}

void UISoundsPooled(benchmark::State& state) {
    SoundWorld world;
    BF::SoundMgr sound;
    int frame = 0;
    Measure(state, [&] {
        const int n = SoundsThisFrame(frame++);
        for (int i = 0; i < n; ++i) sound.PlayOnceSound("click");
        // Loads asked for above complete before time moves, and the manager then walks its sources
        // with the clock already advanced.
        world.Deliver();
        world.Step();
        sound.Update();
    });
    state.counters["sources"] = double(sound.Pools.size() + sound.SourcesCount());
    // Three frames play 16 + 17 + 17 = 50 sounds. Multiplying before dividing keeps the truncation
    // to the final result: 100 iterations count as 1666 items, not 1600.
    state.SetItemsProcessed(state.iterations() * 50 / 3);
    sound.Destroy();
}
BENCHMARK(UISoundsPooled)
    ->Name("sound/UISounds1000PerSecond/Pooled")
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

// The baseline takes the clip straight from the world, with no name lookup, loader or Deliver, and
// builds one object and one source for each sound.
void UISoundsFreshSources(benchmark::State& state) {
    SoundWorld world;
    engine::SceneObject* root = engine::SceneObject::Create("AudioListener");
    std::vector<engine::AudioSource*> playing;
    int frame = 0;
    Measure(state, [&] {
        const int n = SoundsThisFrame(frame++);
        for (int i = 0; i < n; ++i) {
            engine::SceneObject* child = engine::SceneObject::Create("AudioSource");
            child->transform()->SetParent(root->transform(), false);
            auto* source = child->AddComponent<engine::AudioSource>();
            source->clip = world.clip;
            source->Play();
            playing.push_back(source);
        }
        world.Step();
        // The predicate also destroys the finished source's object. erase_if applies it exactly
        // once per element, so an object is destroyed once and its pointer leaves the list in the
        // same pass.
        std::erase_if(playing, [](engine::AudioSource* s) {
            if (s->isPlaying()) return false;
            engine::Object::DestroyImmediate(s->sceneObject());
            return true;
        });
    });
    state.SetItemsProcessed(state.iterations() * 50 / 3);
    // Sources still playing when the run ends have not been through the erase above; they hang
    // under this root.
    engine::Object::DestroyImmediate(root);
}
BENCHMARK(UISoundsFreshSources)
    ->Name("sound/UISounds1000PerSecond/FreshSourcesBaseline")
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

void UpdateWalk(benchmark::State& state) {
    SoundWorld world;
    BF::SoundMgr sound;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        engine::AudioSource* s = sound.GetOrCreate(true);
        s->enabled(true);
        s->clip = world.clip;
        // A looping clip has no end to reach, and the measured frame doesn't step the clock, so
        // the n sources keep playing for the whole run.
        s->loop = true;
        s->Play();
    }
    Measure(state, [&] { sound.Update(); });
    state.SetItemsProcessed(state.iterations() * n);
    sound.Destroy();
}
BENCHMARK(UpdateWalk)
    ->Name("sound/Update")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

// ---- frames ----

class StillSprite final : public ZEL::ISprite {
public:
    explicit StillSprite(engine::Sprite* s) : sprite(s) {}
    int32_t width() const override { return 4; }
    int32_t height() const override { return 4; }
    // Counts do nothing here because the shared_ptr in the cartoon's frame list owns the wrapper.
    void AddRef() override {}
    void SubRef() override {}
    engine::Sprite* Get() const override { return sprite; }
    engine::Sprite* sprite;
};

void LoopingPlayers(benchmark::State& state) {
    BF::TimerMgrObj::CreateInstance();
    // One cartoon of 8 frames at 0.1 s, 0.8 s a loop or 48 steps of kFrame, is shared by all the
    // players.
    auto cartoon = std::make_shared<BF::Cartoon>();
    cartoon->name = "run";
    for (int i = 0; i < 8; ++i)
        cartoon->frames.push_back({std::make_shared<StillSprite>(
                                       engine::Sprite::Create(engine::Texture2D::Create(4, 4), {0, 0, 4, 4})),
                                   0.1f});
    const int n = int(state.range(0));
    std::vector<BF::CartoonPlay*> players;
    engine::SceneObject* root = engine::SceneObject::CreateUI("Players");
    for (int i = 0; i < n; ++i) {
        engine::SceneObject* go = engine::SceneObject::CreateUI("p");
        go->transform()->SetParent(root->transform(), false);
        auto* p = go->AddComponent<BF::CartoonPlay>();
        p->image = engine::Handle<engine::Image>(go->AddComponent<engine::Image>());
        p->cartoon = cartoon;
        // Starting values cover 0 to 0.09, below the 0.1 s of one frame: player 9 starts at 0.09,
        // and player 10 is back at 0.
        p->mDelta = float(i % 10) * 0.01f;  // staggered
        players.push_back(p);
    }
    // The players are stepped by hand, so the frame manager's own dispatch is not part of the
    // time.
    Measure(state, [&] {
        for (BF::CartoonPlay* p : players) p->Step(float(kFrame));
    });
    state.SetItemsProcessed(state.iterations() * n);
    // The players go while the frame manager, created before them, still exists.
    engine::Object::DestroyImmediate(root);
    BF::TimerMgrObj::Instance()->DestroySelf();
}
BENCHMARK(LoopingPlayers)
    ->Name("frames/LoopingPlayers")
    ->Arg(10000)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

// Equal indexes form a pair: effects[i] follows targets[i]. The objects have no parent, so the
// destructor destroys each one itself.
struct Pairs {
    explicit Pairs(int n) {
        for (int i = 0; i < n; ++i) {
            targets.push_back(engine::SceneObject::Create("t")->transform());
            effects.push_back(engine::SceneObject::Create("e")->transform());
        }
    }
    ~Pairs() {
        for (auto* t : targets) engine::Object::DestroyImmediate(t->sceneObject());
        for (auto* e : effects) engine::Object::DestroyImmediate(e->sceneObject());
    }
    void MoveTargets(int frame) {
        // x runs from 0 to 0.99 and returns to 0 at frame 100, so two frames in a row never write
        // the same position.
        const float x = float(frame % 100) * 0.01f;
        for (size_t i = 0; i < targets.size(); ++i) targets[i]->position({x, float(i % 7), 0});
    }
    std::vector<engine::Transform*> targets, effects;
};

void EffectBindings(benchmark::State& state) {
    // The frame manager has to exist before the system component is added, since the measured
    // frame reaches the bindings through it.
    BF::TimerMgrObj::CreateInstance();
    const int n = int(state.range(0));
    Pairs pairs(n);
    auto* system = engine::SceneObject::Create("Effects")->AddComponent<BF::EffectBindSystem>();
    for (int i = 0; i < n; ++i) system->Bind(pairs.targets[size_t(i)], pairs.effects[size_t(i)], {0, 1, 0});
    int frame = 0;
    Measure(state, [&] {
        pairs.MoveTargets(frame++);
        // Runs after the targets have moved, so the effects are placed from this frame's
        // positions.
        BF::TimerMgrObj::Instance()->LateUpdate();
    });
    state.SetItemsProcessed(state.iterations() * n);
    // The system goes first, while the bound transforms are still alive; pairs destroys those only
    // when the function returns.
    engine::Object::DestroyImmediate(system->sceneObject());
    BF::TimerMgrObj::Instance()->DestroySelf();
}
BENCHMARK(EffectBindings)
    ->Name("frames/EffectBindSystem")
    ->Arg(10000)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

void MovedDirectly(benchmark::State& state) {
    const int n = int(state.range(0));
    Pairs pairs(n);
    int frame = 0;
    Measure(state, [&] {
        pairs.MoveTargets(frame++);
        // Uses the same offset as the bindings. At frame 50, target 3 is at (0.5, 3, 0), so its
        // effect goes to (0.5, 4, 0).
        for (size_t i = 0; i < pairs.targets.size(); ++i)
            pairs.effects[i]->position(pairs.targets[i]->TransformPoint({}) + engine::Vector3{0, 1, 0});
    });
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(MovedDirectly)
    ->Name("frames/EffectBindSystem/MovedDirectlyBaseline")
    ->Arg(10000)
    ->ComputeStatistics("min", Least)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
