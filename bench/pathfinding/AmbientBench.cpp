// Ambient animals: one frame of 1,000 mixed animals (squirrels, rabbits,
// fish, cranes and polygon roamers, a fifth each) against a plain loop that
// moves the same transforms and advances the same animators by hand; and
// the lane's advance rule with 10 to 1,000 ranges against a plain loop over
// the same stretches.
//
// The time is one frame of 1,000 animals; items are animal-frames.
// Counters: allocs_per_frame (after warm-up).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../support/AllocCounter.h"
#include "anim/AnimatorWrappers.h"
#include "anim/Path.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "pathfinding/FlyPoints.h"
#include "pathfinding/KXMovePath.h"
#include "pathfinding/MovePoints.h"
#include "pathfinding/PositionPoints.h"
#include "pathfinding/RandomMoveByPolygon.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "pathfinding/SongShuTarget.h"
#include "pathfinding/TuZiTarget.h"
#include "pathfinding/XianHeTarget.h"
#include "pathfinding/YuTarget.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

// An animator that plays nothing: the cost measured is the animals' own.
class NullAnimator final : public BF::IAnimator {
public:
    // Remembers the last speed set, so a caller reads back what it wrote.
    float speed = 1;
    bool HasAnim(const std::string&) override { return true; }
    std::string baseAnimName() override { return {}; }
    void baseAnimName(const std::string&) override {}
    std::vector<std::string> allAnimNames() override { return {}; }
    // The end callback is dropped, here and in CrossFade, so nothing that waits for an animation's
    // end is ever told.
    void Play(const std::string&, float, BF::AnimEnd) override {}
    void CrossFade(const std::string&, float, BF::AnimEnd) override {}
    bool enabled() override { return true; }
    void enabled(bool) override {}
    float animSpeed() override { return speed; }
    void animSpeed(float v) override { speed = v; }
    float GetAnimTime(const std::string&) override { return 1; }
    void Release() override {}
};

// Builds the whole scene in its constructor, is advanced by either Frame or PlainFrame, and takes
// everything down in its destructor. It installs a process-wide frame source and timer manager, so
// only one World may be alive at a time.
struct World {
    // The scene's clock, read by the frame source; both frame functions advance it by dt.
    float now = 1;
    const float dt = 1.0f / 60;
    std::vector<SceneObject*> objects;
    std::vector<BF::SongShuTarget*> graphAnimals;  // squirrels, rabbits, fish
    std::vector<BF::XianHeTarget*> cranes;
    std::vector<BF::RandomMoveByPolygon*> roamers;
    // Runs parallel to animators: entry i of both belongs to animal i, and PlainFrame relies on
    // that.
    std::vector<engine::Transform*> transforms;
    std::vector<rt::Ref<BF::IAnimator>> animators;

    World() {
        // A fixed seed, set before anything is built, so that runs draw the same random numbers.
        engine::Random::InitState(54);
        BF::TimerMgrObj::CreateInstance();
        // The source captures this, so the World must stay where it was built, and the destructor
        // has to remove the source.
        BF::TimeReal::SetFrameSource([this] { return BF::FrameTimes{dt, dt, now}; });
        BF::TimeReal::Update();
        auto* graph = Object("graph")->AddComponent<BF::MovePoints>();
        // A 4 x 4 lattice three units apart, column i % 4 and row i / 4: point 6 lies at (6, 3).
        for (int i = 0; i < 16; ++i) graph->points.push_back({float(i % 4) * 3, float(i / 4) * 3, 0});
        for (int i = 0; i < 16; ++i) {
            // The last column has no right neighbour and, below, the last row no upper one. That
            // leaves 12 links each way, 24 in all.
            if (i % 4 != 3) graph->AddPath(i, i + 1);
            if (i < 12) graph->AddPath(i, i + 4);
        }
        // Both pairs are links added above: 0 to 1 along a row, 5 to 9 between rows.
        graph->ToggleMoveType(0, 1);
        graph->ToggleMoveType(5, 9);
        // Every route between two points is searched once and kept: a long
        // run ends with all of them kept, which warm-up frames alone reach
        // only slowly (the animals pick their ends at random).
        for (int from = 0; from < 16; ++from)
            for (int to = 0; to < 16; ++to)
                if (from != to) graph->FindPath(from, to);
        auto* pts = Object("fly");
        auto* stands = pts->AddComponent<BF::PositionPoints>();
        stands->points = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}};
        // A second component of the same type on one object, so the two are told apart by these
        // pointers.
        auto* flies = pts->AddComponent<BF::PositionPoints>();
        flies->points = {{10, 10, 0}, {0, 20, 0}};
        auto* fly = pts->AddComponent<BF::FlyPoints>();
        fly->standPoints = stands;
        fly->flyPoints = flies;
        // Called once both point lists are filled and attached.
        fly->Build();
        auto* polygon = Object("polygon")->AddComponent<zel::Animator::TweenPath>();
        for (Vector3 p : {Vector3{0, 0, 0}, Vector3{10, 0, 0}, Vector3{10, 10, 0}, Vector3{0, 10, 0}})
            polygon->path->points.Add(p);
        polygon->path->SetDirty();

        for (int i = 0; i < 1000; ++i) {
            SceneObject* go = Object("animal");
            auto* dir = go->AddComponent<BF::SceneTargetSetDir>();
            rt::Ref<BF::IAnimator> anim = rt::New<NullAnimator>();
            animators.push_back(anim);
            transforms.push_back(go->transform());
            // The kinds are interleaved, not built in blocks: 200 of each, so 600 animals on the
            // graph, 200 cranes and 200 roamers.
            switch (i % 5) {
                case 0:
                case 1:
                case 2: {
                    BF::SongShuTarget* a = nullptr;
                    // Rabbits and fish are held through the squirrel's class, so one list and one
                    // loop in Frame step all three.
                    if (i % 5 == 0)
                        a = go->AddComponent<BF::SongShuTarget>();
                    else if (i % 5 == 1)
                        a = go->AddComponent<BF::TuZiTarget>();
                    else
                        a = go->AddComponent<BF::YuTarget>();
                    a->points = graph;
                    a->target = dir;
                    a->animator = anim;
                    // The points, target and animator are assigned before Init runs; the other
                    // kinds keep the same order.
                    a->Init();
                    // Stepped once a frame by Frame(); the manager's own call
                    // would step it a second time.
                    a->RemoveUpdate();
                    graphAnimals.push_back(a);
                    break;
                }
                case 3: {
                    auto* c = go->AddComponent<BF::XianHeTarget>();
                    // A crane is not handed the animator made above. It stays in the animators
                    // list all the same, so PlainFrame advances 1,000 of them.
                    c->points = fly;
                    c->target = dir;
                    c->Init();
                    c->RemoveUpdate();
                    cranes.push_back(c);
                    break;
                }
                default: {
                    auto* r = go->AddComponent<BF::RandomMoveByPolygon>();
                    r->polygon = polygon;
                    r->target = dir;
                    r->animator = anim;
                    r->jump = 20;
                    r->Init();
                    r->RemoveUpdate();
                    roamers.push_back(r);
                    break;
                }
            }
        }
    }
    ~World() {
        // The objects go first, while the frame source and the timer manager they were built with
        // are still in place.
        for (SceneObject* go : objects) engine::Object::DestroyImmediate(go);
        // Removed before the World's storage ends, as the source reads its members.
        BF::TimeReal::SetFrameSource(nullptr);
        BF::TimerMgrObj::Instance()->DestroySelf();
    }
    // Every object is created through here, so that the destructor finds it in the list.
    SceneObject* Object(const char* name) {
        SceneObject* go = SceneObject::Create(name);
        objects.push_back(go);
        return go;
    }
    void Frame() {
        // The clock moves first, then TimeReal takes it in, and only then do the timers and
        // animals run, so all of them work with this frame's time.
        now += dt;
        BF::TimeReal::Update();
        BF::TimerMgrObj::Instance()->Update();  // the turns only: the animals are stepped below
        for (auto* a : graphAnimals) a->Step(dt);
        for (auto* c : cranes) c->Step(dt);
        for (auto* r : roamers) r->Step();
    }
    // The same transforms and animators advanced by hand.
    void PlainFrame() {
        // Neither TimeReal nor the timer manager is updated here; only transforms and animators
        // are touched.
        now += dt;
        for (size_t i = 0; i < transforms.size(); ++i) {
            engine::Transform* t = transforms[i];
            const Vector3 p = t->position();
            // Reads the position back and writes it, as a mover would. At 0.01 a frame, the 600
            // warm-up frames shift each animal by about 6 units.
            t->position({p.x + 0.01f, p.y, p.z});
            animators[i]->animSpeed(1);
        }
    }
};

void BM_AmbientAnimals(benchmark::State& state) {
    // Both variants build the same scene, animals included, and differ only in the frame function.
    // The library may call this function several times to settle the iteration count, and each
    // call builds and warms a new World.
    World world;
    const bool plain = state.range(0) == 1;
    for (int i = 0; i < 600; ++i) plain ? world.PlainFrame() : world.Frame();  // warm-up: 10 s
    const long before = benchsupport::g_allocs.load();
    int64_t frames = 0;
    for (auto _ : state) {
        plain ? world.PlainFrame() : world.Frame();
        ++frames;
    }
    // The count is taken after the warm-up, so building the scene is left out. The loop has run at
    // least once, so frames is not 0.
    state.counters["allocs_per_frame"] = double(benchsupport::g_allocs.load() - before) / double(frames);
    state.SetItemsProcessed(frames * 1000);
    state.SetLabel(plain ? "plain transforms and animators" : "animals");
}
BENCHMARK(BM_AmbientAnimals)
    ->Name("ambient/Animals1000")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("plain")
    ->Unit(benchmark::kMicrosecond);

void BM_LaneIsCanMoveTo(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool plain = state.range(1) == 1;
    SceneObject* go = SceneObject::Create("lane");
    auto* lane = go->AddComponent<BF::KXMovePath>();
    // A straight lane along x, 10 units long for each range.
    lane->positions = {{0, 0, 0}, {float(n) * 10, 0, 0}};
    lane->Init();
    for (int i = 0; i < n; ++i) lane->AddCollider(i, float(i) * 10);
    // The plain loop reads the lane's own ranges, copied into two flat arrays, so both variants
    // check the same numbers.
    std::vector<float> mins, maxs;
    for (const auto& r : lane->colliders) mins.push_back(r.min), maxs.push_back(r.max);
    float d = -100;  // far behind every range: all are checked, none blocks
    for (auto _ : state) {
        benchmark::DoNotOptimize(d);  // a fresh question each time
        bool ok;
        if (plain) {
            ok = true;
            // The stretch tested reaches 3 to each side: d = -100 asks about -103 to -97.
            const float lo = d - 3, hi = d + 3;
            // Stops at the first range that blocks: one holding the stretch's lower or upper end,
            // or one lying wholly inside it. With range 10 to 16 and d = 12, the stretch is 9 to
            // 15 and its upper end falls inside. Comparisons are strict, so ends that merely touch
            // do not block.
            for (size_t i = 0; i < mins.size() && ok; ++i)
                ok = !((mins[i] < lo && lo < maxs[i]) || (mins[i] < hi && hi < maxs[i]) ||
                       (lo < mins[i] && hi > maxs[i]));
        } else {
            // The ids given to AddCollider start at 0, so -1 matches none of the lane's own
            // ranges.
            ok = lane->IsCanMoveTo(-1, d);
        }
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetLabel(plain ? "plain loop" : "IsCanMoveTo");
    engine::Object::DestroyImmediate(go);
}
// Three range counts times two variants, six runs in all.
BENCHMARK(BM_LaneIsCanMoveTo)
    ->Name("ambient/LaneIsCanMoveTo")
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->ArgNames({"ranges", "plain"});

}  // namespace
