// Ambient creatures on a manual clock, a seeded random source and a fake
// animator that records what is played and lets a test end an animation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "anim/AnimatorWrappers.h"
#include "anim/Path.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/animation/Animator.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "pathfinding/MovePoints.h"
#include "pathfinding/PositionPoints.h"
#include "pathfinding/RandomMoveByPolygon.h"
#include "pathfinding/SceneTargetSetDir.h"
#include "pathfinding/SongShuTarget.h"
#include "pathfinding/TuZiTarget.h"
#include "pathfinding/XianHeTarget.h"
#include "pathfinding/YuTarget.h"

namespace {

using namespace BF;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// Nothing here runs on time: the callback of the latest animation is kept until a test calls
// End(). Every animation is reported as present and 1 s long, so times given in animation lengths
// read directly as seconds.
class FakeAnimator final : public IAnimator {
public:
    std::vector<std::string> plays;
    AnimEnd lastEnd;
    std::string base;
    float speed = 1;
    bool HasAnim(const std::string&) override { return true; }
    std::string baseAnimName() override { return base; }
    void baseAnimName(const std::string& name) override { base = name; }
    std::vector<std::string> allAnimNames() override { return {}; }
    void Play(const std::string& name, float fixTime, AnimEnd onEnd) override {
        // The prefix tells a restart from a cross-fade in the record: "play Run" against plain
        // "Run".
        plays.push_back("play " + name);
        lastEnd = std::move(onEnd);
    }
    void CrossFade(const std::string& name, float fade, AnimEnd onEnd) override {
        plays.push_back(name);
        lastEnd = std::move(onEnd);
    }
    bool enabled() override { return true; }
    void enabled(bool) override {}
    float animSpeed() override { return speed; }
    void animSpeed(float v) override { speed = v; }
    float GetAnimTime(const std::string&) override { return 1; }
    void Release() override {}
    void End() {
        // The callback is taken out and the member cleared before the call, because the callback
        // may start another animation and store a new one. Clearing afterwards would wipe that
        // out. A second End() with nothing new played does nothing.
        AnimEnd e = std::move(lastEnd);
        lastEnd = nullptr;
        if (e) e();
    }
};

// Base of all the creature tests. It owns the clock (dt and now) and the top-level objects; anim
// and mesh refer to the creature made last, so a test that makes two can only look into the second
// through them.
class Ambient : public enginetest::EngineTest {
protected:
    Ambient() {
        // A fixed seed makes the random draws of goals, rests and speeds the same in each run.
        engine::Random::InitState(54);
        TimerMgrObj::CreateInstance();
        // The source reads dt and now through this at each TimeReal::Update(), so changing the
        // members is enough to move time. It also means the source must be taken away before the
        // fixture is gone.
        TimeReal::SetFrameSource([this] { return FrameTimes{dt, dt, now}; });
        TimeReal::Update();
    }
    ~Ambient() override {
        // Newest first, and ahead of the clock and the timer manager, so the creatures are
        // destroyed while both still exist. A handle is empty when the test has already destroyed
        // its object.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (*it) engine::Object::DestroyImmediate(it->get());
        TimeReal::SetFrameSource(nullptr);
        TimerMgrObj::Instance()->DestroySelf();
    }
    SceneObject* Make(const char* name) {
        SceneObject* go = SceneObject::Create(name);
        made.emplace_back(go);
        return go;
    }
    // Frames of dt until `until` seconds of real time.
    void RunTo(float until) {
        // The small margin keeps rounding in `until` from adding a frame. The frame at `until`
        // itself is run: from 1, RunTo(1.25) makes two frames, at 1.125 and 1.25.
        while (now < until - 1e-6f) {
            now += dt;
            // The clock goes first, so that the timers work with this frame's time and not the
            // last one's.
            TimeReal::Update();
            TimerMgrObj::Instance()->Update();
        }
    }
    zel::Animator::TweenPath* Polygon(std::vector<Vector3> pts) {
        auto* tween = Make("polygon")->AddComponent<zel::Animator::TweenPath>();
        for (auto p : pts) tween->path->points.Add(p);
        // The points are put straight into the list, so the path has to be marked as changed
        // afterwards.
        tween->path->SetDirty();
        return tween;
    }
    // A roamer over the square 0..10 with a skinned mesh child of alpha 0.5.
    RandomMoveByPolygon* Roamer(std::vector<Vector3> pts = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                                bool withMesh = true) {
        SceneObject* go = Make("roamer");
        if (withMesh) {
            auto* body = SceneObject::Create("body");
            body->transform()->SetParent(go->transform(), false);
            auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
            auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Transparent"), "skin");
            mat->color({1, 1, 1, 0.5f});
            r->sharedMaterial(mat);
            mesh = r;
        }
        // Target, polygon and animator are set before Init(), because Init() already plays the
        // first idle on the animator.
        auto* roamer = go->AddComponent<RandomMoveByPolygon>();
        roamer->target = go->AddComponent<SceneTargetSetDir>();
        roamer->polygon = Polygon(std::move(pts));
        anim = rt::New<FakeAnimator>();
        roamer->animator = anim;
        roamer->Init();
        return roamer;
    }
    // Needs a creature made with a mesh; before that, mesh is null.
    float Alpha() { return mesh->material()->color().a; }

    testsupport::LogCapture log;
    float dt = 0.125f, now = 1;  // steps exact in binary
    rt::Ref<FakeAnimator> anim;
    engine::SkinnedMeshRenderer* mesh = nullptr;
    std::vector<engine::Handle<SceneObject>> made;
};

TEST_F(Ambient, RoamerRestsThenWalksInsideWithZFromTheHeight) {
    RandomMoveByPolygon* roamer = Roamer();
    EXPECT_EQ(anim->base, "Idle01");
    EXPECT_EQ(anim->plays, std::vector<std::string>{"Idle01"});
    // The clock started at 1, so the rest has run 1.875 s here and still holds. The frame at 3
    // completes 2 s and starts the walk.
    RunTo(2.875f);
    EXPECT_EQ(roamer->state, 0);  // resting for stopTime
    RunTo(3.0f);
    EXPECT_EQ(roamer->state, 1);
    EXPECT_EQ(anim->plays.back(), "Run");
    EXPECT_TRUE(roamer->target->enabled());  // turning toward the goal

    // A walk from the top edge to the bottom edge: z from -5 to -10.
    roamer->transform()->position({5, 10, 0});
    roamer->MoveTo({5, 0});
    RunTo(now + 0.125f);
    // At 1 unit a second y is 9.875 after one frame. z falls by 5 over the ten units of height, or
    // 0.5 a unit: -5 - 0.125 x 0.5 = -5.0625. After 5 s, at y 5, the same sum gives -7.5.
    EXPECT_NEAR(roamer->transform()->position().z, -5.0625f, 1e-3);
    RunTo(now + 4.875f);
    EXPECT_NEAR(roamer->transform()->position().y, 5, 1e-3);
    EXPECT_NEAR(roamer->transform()->position().z, -7.5f, 1e-3);
    RunTo(now + 5);
    EXPECT_NEAR(roamer->transform()->position().z, -10, 1e-3);
    EXPECT_EQ(roamer->state, 0);  // jump 0: a rest
    EXPECT_EQ(anim->plays.back(), "Idle01");
    Vector3 p = roamer->transform()->position();
    EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.y >= 0 && p.y <= 10);
}

TEST_F(Ambient, RoamerLeapShowsOpaqueThenSixTenthsAndMovesOn) {
    RandomMoveByPolygon* roamer = Roamer();
    // Jump is a percentage, so 100 turns the end of the walk into a leap for certain. The walk
    // from y 5 to y 6 takes 1 s.
    roamer->jump = 100;
    roamer->transform()->position({5, 5, 0});
    roamer->MoveTo({5, 6});
    RunTo(now + 1);
    ASSERT_EQ(roamer->state, 2);
    EXPECT_EQ(anim->plays.back(), "Idle02");
    // ZAt(6) is -5 - 4 x 0.5 = -7, so the figure stands at -2 during the leap.
    EXPECT_NEAR(roamer->transform()->localPosition().z, roamer->ZAt(6) + 5, 1e-3);  // risen by 5
    EXPECT_EQ(Alpha(), 0.5f);
    RunTo(now + 0.125f);
    EXPECT_EQ(Alpha(), 1);  // after setAlphaBegin
    RunTo(now + 1);
    // The leap is 1.125 s old here and still opaque; one frame later, at 1.25 s, the opaque part
    // is over. The alpha then becomes 0.6 and not the 0.5 the mesh began with.
    EXPECT_EQ(Alpha(), 1);
    RunTo(now + 0.125f);
    EXPECT_FLOAT_EQ(Alpha(), 0.6f);  // after setAlphaEnd
    anim->End();                     // "Idle02" ends: a new walk
    EXPECT_FLOAT_EQ(Alpha(), 0.6f);
    EXPECT_EQ(roamer->state, 1);
    EXPECT_EQ(anim->plays.back(), "Run");
}

TEST_F(Ambient, RoamerOnADegeneratePolygonRestsInsteadOfDrawingForEver) {
    // Three points on one line: no point is ever inside.
    RandomMoveByPolygon* roamer = Roamer({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    // The first rest ends at 3, so this covers the first search for a goal. It has to give up
    // after a bounded number of draws; without the bound this call would not return.
    RunTo(3.125f);
    EXPECT_EQ(roamer->state, 0);
    RunTo(8);  // tries again after each rest, logs once
    EXPECT_EQ(roamer->state, 0);
    EXPECT_EQ(log.Errors("after 1000 draws"), 1u);
    // The three points share y 0, so the polygon has no height to scale z by. A plain division by
    // that height would give NaN or infinity.
    EXPECT_TRUE(std::isfinite(roamer->transform()->position().z));

    // Two points enclose nothing, and this case has a message of its own. The first roamer is
    // still alive and keeps running beside this one.
    RandomMoveByPolygon* two = Roamer({{0, 0, 0}, {5, 0, 0}});
    RunTo(12);
    EXPECT_EQ(two->state, 0);
    EXPECT_EQ(log.Errors("the polygon has 2 points"), 1u);
}

TEST_F(Ambient, RoamerWithZeroSpeedOrNoWayStaysIdleWithoutNaN) {
    RandomMoveByPolygon* roamer = Roamer();
    roamer->transform()->position({5, 5, 0});
    // The time of a walk is its length over the speed, which 0 would make infinite and NaN would
    // make meaningless. Both are refused before the state or the heading changes.
    roamer->moveSpeed = 0;
    roamer->MoveTo({6, 6});
    EXPECT_EQ(roamer->state, 0);
    EXPECT_FALSE(roamer->target->enabled());  // no heading taken
    roamer->moveSpeed = NAN;
    roamer->MoveTo({6, 6});
    // The count covers both refused walks, the one with 0 and the one with NaN.
    EXPECT_EQ(log.Errors("move speed"), 1u);  // once
    roamer->moveSpeed = 1;
    // With a good speed but the goal under its feet there is no direction to turn to, so the angle
    // must stay a finite number.
    roamer->MoveTo({5, 5});  // zero length
    EXPECT_EQ(roamer->state, 0);
    EXPECT_TRUE(std::isfinite(roamer->target->angle));
}

TEST_F(Ambient, RoamerWithoutASkinnedMeshIsSkippedAndLogged) {
    RandomMoveByPolygon* roamer = Roamer({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, false);
    roamer->jump = 100;
    roamer->transform()->position({5, 5, 0});
    roamer->MoveTo({5, 6});
    // 1 s of walking and 2 s of leaping, long enough to pass both changes of alpha. Each needs the
    // mesh, yet the message comes once. The state stays 2 because no test code ends the animation.
    RunTo(now + 3);
    EXPECT_EQ(roamer->state, 2);
    EXPECT_EQ(log.Errors("no skinned mesh"), 1u);
}

TEST_F(Ambient, ALeapEndingAfterTheRoamerIsGoneDoesNothing) {
    RandomMoveByPolygon* roamer = Roamer();
    roamer->jump = 100;
    roamer->transform()->position({5, 5, 0});
    roamer->MoveTo({5, 6});
    RunTo(now + 1);
    ASSERT_EQ(roamer->state, 2);
    // anim keeps the fake animator alive together with the stored end callback, so End() calls
    // back for a roamer that no longer exists. There is nothing to compare: the test passes when
    // that call returns without a crash.
    engine::Object::DestroyImmediate(roamer->sceneObject());
    anim->End();  // the animator outlived the figure
}

// ---- the squirrel

class Squirrel : public Ambient {
protected:
    // A squirrel on start point 0 of the given points; links added by the test.
    SongShuTarget* Make(std::vector<Vector3> pts, MovePoints** graph) {
        // This Make() hides the one in Ambient, hence the qualified calls. Init() is left to the
        // tests, which still have to add links and set speeds. Equal idle limits fix each rest at
        // 1 s.
        auto* g = Ambient::Make("graph")->AddComponent<MovePoints>();
        g->points = std::move(pts);
        *graph = g;
        SceneObject* go = Ambient::Make("squirrel");
        go->transform()->position({0, 0, -2});
        auto* s = go->AddComponent<SongShuTarget>();
        s->points = g;
        s->target = go->AddComponent<SceneTargetSetDir>();
        s->startPoint = 0;
        s->IdleMinTime = s->IdleMaxTime = 1;
        anim = rt::New<FakeAnimator>();
        s->animator = anim;
        return s;
    }
};

TEST_F(Squirrel, OnWalkedLinksItNeverJumpsAndStaysOnTheGraph) {
    MovePoints* g = nullptr;
    SongShuTarget* s = Make({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, &g);
    g->AddPath(0, 1);
    g->AddPath(1, 2);
    g->AddPath(2, 0);
    s->Init();
    EXPECT_EQ(s->transform()->position(), (Vector3{0, 0, -2}));  // on point 0, its own z
    bool moved = false;
    // 3000 steps of 0.05 s are 150 s on a triangle with sides 4, 3 and 5, enough for many routes
    // and rests.
    for (int i = 0; i < 3000; ++i) {
        s->Step(0.05f);
        ASSERT_NE(s->state, SongShuTarget::kJump);
        moved = moved || s->state == SongShuTarget::kMove;
        const Vector3 p = s->transform()->position();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        // The points have z 0; the squirrel follows their x and y only and keeps its own depth.
        ASSERT_EQ(p.z, -2);
    }
    EXPECT_TRUE(moved);
    for (const std::string& a : anim->plays) EXPECT_NE(a, "Run2");
    EXPECT_TRUE(std::isfinite(s->target->angle));
}

TEST_F(Squirrel, AJumpCrouchesFliesAndLandsForTwentySixtyTwentyPercent) {
    MovePoints* g = nullptr;
    SongShuTarget* s = Make({{0, 0, 0}, {5, 0, 0}}, &g);
    g->AddPath(0, 1);
    g->ToggleMoveType(0, 1);                // a jump
    s->JumpMinSpeed = s->JumpMaxSpeed = 2;  // T = 5 / 2 = 2.5 s
    s->Init();
    const float dt = 0.01f;
    while (s->state != SongShuTarget::kJump) s->Step(dt);
    EXPECT_EQ(anim->plays.back(), "Run2");
    // The fake reports a length of 1 s, so stretching it over the 2.5 s of the jump needs speed
    // 0.4.
    EXPECT_NEAR(anim->speed, 1 / 2.5f, 1e-5);  // the animation's length over T
    // -1 marks a phase not seen yet, so each start is stored once. The limit of 10 s ends the loop
    // if the jump never does.
    float t = 0, flightFrom = -1, landFrom = -1, end = -1;
    bool sawMiddle = false;
    while (s->state == SongShuTarget::kJump && t < 10) {
        s->Step(dt);
        t += dt;
        const float x = s->transform()->position().x;
        if (s->jumpState == 0) {
            EXPECT_EQ(x, 0);
        }
        if (s->jumpState == 1 && flightFrom < 0) flightFrom = t;
        if (s->jumpState == 2 && landFrom < 0) landFrom = t;
        if (s->jumpState == 2) {
            EXPECT_EQ(x, 5);
        }
        // Half a step either way picks out the step at the middle of the jump. Crouch ends at 0.5
        // s and flight at 2 s, so 1.25 s is half the flight and x is 2.5. sawMiddle proves that
        // this check was reached at all.
        if (std::fabs(t - 1.25f) < dt / 2) {
            EXPECT_NEAR(x, 2.5f, 0.05f);  // half way through the flight
            sawMiddle = true;
        }
    }
    end = t;
    EXPECT_TRUE(sawMiddle);
    // A change of phase is noticed only at the end of a step, so each measured time may be off by
    // about a step at either end; hence the tolerance of two.
    EXPECT_NEAR(flightFrom, 0.5f, 2 * dt);             // 20 % crouch
    EXPECT_NEAR(landFrom - flightFrom, 1.5f, 2 * dt);  // 60 % flight
    EXPECT_NEAR(end - landFrom, 0.5f, 2 * dt);         // 20 % landing
    EXPECT_EQ(s->currentIndex, 1);
}

TEST_F(Squirrel, NoRouteFewPointsOrNoSpeedLeaveItIdle) {
    MovePoints* g = nullptr;
    SongShuTarget* s = Make({{0, 0, 0}, {5, 0, 0}}, &g);  // no links: no route
    // 10 s against rests of 1 s, so the squirrel looks for a route several times and finds none
    // each time.
    for (int i = 0; i < 100; ++i) s->Step(0.1f);
    EXPECT_EQ(s->state, SongShuTarget::kIdle);
    EXPECT_EQ(s->transform()->position(), (Vector3{0, 0, -2}));

    SongShuTarget* lone = Make({{1, 1, 0}}, &g);
    for (int i = 0; i < 100; ++i) lone->Step(0.1f);
    EXPECT_EQ(lone->state, SongShuTarget::kIdle);
    // Many rests ended in these 10 s, but the complaint is made once.
    EXPECT_EQ(log.Errors("it needs two to move"), 1u);  // once

    SongShuTarget* still = Make({{0, 0, 0}, {5, 0, 0}}, &g);
    g->AddPath(0, 1);
    still->RunMinSpeed = still->RunMaxSpeed = 0;
    for (int i = 0; i < 100; ++i) still->Step(0.1f);
    EXPECT_EQ(still->state, SongShuTarget::kIdle);
    EXPECT_EQ(still->transform()->position(), (Vector3{0, 0, -2}));
    EXPECT_FALSE(still->target->enabled());  // no heading taken
    EXPECT_EQ(log.Errors("run speed"), 1u);
    still->Step(NAN);  // a bad frame time is no time
    EXPECT_EQ(still->state, SongShuTarget::kIdle);
}

TEST_F(Squirrel, TheFirstRunRestsAfterItsFirstStepThenResumes) {
    MovePoints* g = nullptr;
    SongShuTarget* s = Make({{0, 0, 0}, {10, 0, 0}}, &g);
    g->AddPath(0, 1);
    s->RunMinSpeed = s->RunMaxSpeed = 1;
    s->Init();
    while (s->state != SongShuTarget::kMove) s->Step(0.1f);
    s->Step(0.1f);  // one step of the run
    const float x = s->transform()->position().x;
    EXPECT_NEAR(x, 0.1f, 1e-4);
    // restMovetime is still 0 here, so any time spent running makes the rest due. It is checked
    // one step after the first movement, which is why x has reached 0.1 before the squirrel stops.
    s->Step(0.1f);  // the rest is due (its time starts at 0)
    EXPECT_EQ(s->state, SongShuTarget::kIdle);
    while (s->state != SongShuTarget::kMove) s->Step(0.1f);
    EXPECT_GE(s->restMovetime, 5);  // drawn when the rest ended
    EXPECT_LE(s->restMovetime, 10);
    s->Step(0.1f);
    // 0.1 from before the rest plus one step of 0.1 at speed 1. The step that ended the rest moved
    // nothing, and the segment did not begin again from point 0.
    EXPECT_NEAR(s->transform()->position().x, 0.2f, 1e-4);  // the same segment resumed
}

}  // namespace

namespace {

using namespace BF;

// Uses the fixture as it is; the single test builds its rabbit itself.
class Rabbit : public Ambient {};

TEST_F(Rabbit, WithMoveVHundredItHopsAfterEveryLandingAndNeverIdles) {
    auto* g = Make("graph")->AddComponent<MovePoints>();
    g->points = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};
    g->AddPath(0, 1);
    g->AddPath(1, 2);
    SceneObject* go = Make("rabbit");
    auto* r = go->AddComponent<TuZiTarget>();
    r->points = g;
    r->target = go->AddComponent<SceneTargetSetDir>();
    // The points form a chain 0 - 1 - 2, and the rabbit starts on the middle one, so its first hop
    // can go either way.
    r->startPoint = 1;
    r->moveV = 100;
    anim = rt::New<FakeAnimator>();
    r->animator = anim;
    r->Init();
    EXPECT_EQ(r->JumpAnim, "Run");
    int hops = 0;
    int16_t last = r->currentIndex;
    for (int i = 0; i < 2000; ++i) {
        r->Step(0.05f);
        // Checked after every step, so landing has to lead into the next hop within the same step,
        // without an idle step between.
        ASSERT_EQ(r->state, SongShuTarget::kJump);
        // A changed index is a finished hop. Both links have point 1 at one end, so each hop must
        // leave 1 or arrive there.
        if (r->currentIndex != last) {
            ++hops;
            // Each hop goes to a neighbour: 1 joins 0 and 2.
            ASSERT_TRUE(last == 1 || r->currentIndex == 1);
            last = r->currentIndex;
        }
    }
    EXPECT_GT(hops, 10);
    // The first hop cross-fades, every later one restarts the animation.
    ASSERT_GE(anim->plays.size(), 2u);
    EXPECT_EQ(anim->plays[0], "Run");
    EXPECT_EQ(anim->plays[1], "play Run");
}

}  // namespace

namespace {

using namespace BF;

class Fish : public Ambient {
protected:
    // A fish with a skinned mesh child of alpha 0.4 on a two-point route.
    YuTarget* MakeFish(SceneObject* parent = nullptr, float x = 0) {
        auto* g = Make("graph")->AddComponent<MovePoints>();
        g->points = {{x, 0, 0}, {x + 10, 0, 0}};
        g->AddPath(0, 1);
        // A fish below a parent is not entered in made, because it belongs to an object that is.
        SceneObject* go = parent ? SceneObject::Create("fish") : Make("fish");
        if (parent) go->transform()->SetParent(parent->transform(), false);
        auto* body = SceneObject::Create("body");
        body->transform()->SetParent(go->transform(), false);
        auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
        auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Transparent"), "skin");
        mat->color({1, 1, 1, 0.4f});
        r->sharedMaterial(mat);
        mesh = r;
        // As with the squirrel, Init() is left to the test. Equal limits fix the rest at 1 s and
        // the speed at 1.
        auto* f = go->AddComponent<YuTarget>();
        f->points = g;
        f->target = go->AddComponent<SceneTargetSetDir>();
        f->startPoint = 0;
        f->IdleMinTime = f->IdleMaxTime = 1;
        f->RunMinSpeed = f->RunMaxSpeed = 1;
        anim = rt::New<FakeAnimator>();
        f->animator = anim;
        return f;
    }
};

TEST_F(Fish, ALeapStaysPutAndIsOpaqueFromFifteenToEightyPercent) {
    YuTarget* f = MakeFish();
    f->jump = 100;
    f->JumpMinTime = f->JumpMaxTime = 1;  // T = the animation's length, 1 s
    // The alpha of the mesh is read here, before any leap changes it, and is the value to return
    // to afterwards.
    f->Init();
    EXPECT_FLOAT_EQ(f->sourceAlpha, 0.4f);
    // The first run's rest is due after its first step: a leap.
    while (f->state != SongShuTarget::kJump) f->Step(0.01f);
    EXPECT_EQ(anim->plays.back(), "Idle02");
    const Vector2 at = f->currentPosition;
    float t = 0;
    while (f->state == SongShuTarget::kJump && t < 5) {
        f->Step(0.01f);
        t += 0.01f;
        ASSERT_EQ(f->currentPosition, at);
        const float a = mesh->material()->color().a;
        // The changes fall at 0.15 s and 0.80 s of a 1 s leap. Within 0.01 s of either, rounding
        // decides which side a step lands on, so a is compared with itself there. At 0.5 s the
        // expected alpha is 1, at 0.9 s it is 0.4 again.
        const float expected = t < 0.14f ? 0.4f : t > 0.16f && t < 0.79f ? 1.0f : t > 0.81f ? 0.4f : a;
        EXPECT_FLOAT_EQ(a, expected) << t;
    }
    EXPECT_NEAR(t, 1, 0.02f);
    EXPECT_EQ(f->state, SongShuTarget::kIdle);
}

TEST_F(Fish, YuZRootStacksTheFishByTheirHeightKeepingTiesInOrder) {
    SceneObject* root = Make("root");
    std::vector<YuTarget*> fish;
    for (float x : {0.f, 20.f, 40.f, 60.f}) fish.push_back(MakeFish(root, x));
    // Added after the fish, because it collects them when it awakes and switches itself off when
    // it finds none.
    auto* z = root->AddComponent<YuZRoot>();
    ASSERT_EQ(z->targets.size(), 4u);
    EXPECT_TRUE(z->enabled());
    z->startZ = -1;
    fish[0]->currentPosition = {0, 3};
    fish[1]->currentPosition = {1, 1};
    fish[2]->currentPosition = {2, 2};
    fish[3]->currentPosition = {3, 1};  // ties with fish 1, collected after it
    z->Place();
    // By y the order is fish 1, 3, 2, 0. With the default interval of 0.2 their depths are -1,
    // -0.8, -0.6 and -0.4; fish 1 and 3 share y 1 and keep the order in which they were collected.
    EXPECT_NEAR(fish[1]->transform()->position().z, -1.0f, 1e-5);
    EXPECT_NEAR(fish[3]->transform()->position().z, -0.8f, 1e-5);
    EXPECT_NEAR(fish[2]->transform()->position().z, -0.6f, 1e-5);
    EXPECT_NEAR(fish[0]->transform()->position().z, -0.4f, 1e-5);
    // Place() also writes x and y: a fish only records its position, so it would not move on
    // screen without the root.
    EXPECT_EQ(fish[2]->transform()->position().x, 2);
    engine::Object::DestroyImmediate(fish[1]->sceneObject());  // gone mid-frame: skipped
    z->Place();
    // The destroyed fish leaves no gap: fish 3 moves up to place 0 and takes startZ.
    EXPECT_NEAR(fish[3]->transform()->position().z, -1.0f, 1e-5);

    auto* empty = Make("empty")->AddComponent<YuZRoot>();
    EXPECT_FALSE(empty->enabled());  // no fish: no per-frame work
}

}  // namespace

namespace {

using namespace BF;

class Crane : public Ambient {
protected:
    // A crane with a real animator: "Stand", and "TakeOff" whose event at
    // 0.5 s is named by `event`.
    XianHeTarget* MakeCrane(std::vector<Vector3> stands, std::vector<Vector3> flies,
                            const char* event = "OnBeginFly") {
        auto* set = Make("points");
        auto* s = set->AddComponent<PositionPoints>();
        s->points = std::move(stands);
        auto* f = set->AddComponent<PositionPoints>();
        f->points = std::move(flies);
        auto* fp = set->AddComponent<FlyPoints>();
        fp->standPoints = s;
        fp->flyPoints = f;
        // Both point sets have to be in place before the build, which works from them.
        fp->Build();
        using P = engine::AnimatorControllerParameter;
        engine::AnimationEvent e;
        e.time = 0.5f;
        e.functionName = event;
        // The controller has no transitions, so setting StateID alone does not reach "TakeOff";
        // the tests play that state by hand.
        controller = engine::AnimatorController::Create(
            "crane",
            {engine::AnimatorState("Stand", 1, true), engine::AnimatorState("TakeOff", 1, false, {e})},
            {P("StateID", engine::AnimatorControllerParameterType::Int),
             P("Idle02", engine::AnimatorControllerParameterType::Trigger)});
        SceneObject* go = Make("crane");
        animator = go->AddComponent<engine::Animator>();
        animator->runtimeAnimatorController(controller);
        auto* c = go->AddComponent<XianHeTarget>();
        c->points = fp;
        c->target = go->AddComponent<SceneTargetSetDir>();
        c->idleMinTime = c->idleMaxTime = 1;
        c->flyMinSpeed = c->flyMaxSpeed = 2;
        c->idle02 = 100;  // never the second idle
        return c;
    }
    ~Crane() override {
        if (controller) engine::Object::DestroyImmediate(controller);
    }
    engine::AnimatorController* controller = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(Crane, TakesOffOnItsEventKeepsFlyingThroughFlyPointsAndLandsEarly) {
    XianHeTarget* c = MakeCrane({{0, 0, 0}}, {{10, 0, 0}});
    c->Init();
    EXPECT_EQ(c->transform()->position(), (Vector3{0, 0, -800}));
    EXPECT_EQ(animator->GetInteger("StateID"), 1);
    const float h = c->target->angle;
    EXPECT_TRUE(h >= 180 && h < 270);
    // Two halves make up the idle time of 1 s.
    c->Step(0.5f);
    c->Step(0.5f);
    EXPECT_EQ(c->state, XianHeTarget::kTakeOff);  // waits for its take-off
    EXPECT_EQ(animator->GetInteger("StateID"), 2);
    // Another second of steps changes nothing, since the flight waits for the animation's event
    // and not for time.
    c->Step(1);
    EXPECT_EQ(c->transform()->position(), (Vector3{0, 0, -800}));
    animator->Play("TakeOff");
    // The event lies at 0.5 s, so one step of 0.6 s passes it.
    animator->Step(0.6f);  // passes the event, reached by name
    ASSERT_EQ(c->state, XianHeTarget::kFly);

    // To the fly point (5 s), then straight on to the stand point.
    float t = 0;
    // Ten units at speed 2 take 5 s. The margin keeps the summed steps of 0.05 from adding one
    // more through rounding.
    for (; t < 5 - 1e-3f; t += 0.05f) c->Step(0.05f);
    EXPECT_EQ(c->state, XianHeTarget::kFly);
    EXPECT_TRUE(c->isLastMoveEnd == false);  // now heading for the stand point
    EXPECT_EQ(animator->GetInteger("StateID"), 2);
    EXPECT_NEAR(c->transform()->position().x, 10, 1e-3);
    float landedEarly = -1;
    while (c->state == XianHeTarget::kFly && t < 20) {
        c->Step(0.05f);
        t += 0.05f;
        // Catches the first step on which the animator is already told to stand while the crane
        // still flies. The landing animation thus begins at most 0.2 s before the crane arrives.
        if (landedEarly < 0 && animator->GetInteger("StateID") == 1 && c->state == XianHeTarget::kFly)
            landedEarly = c->moveState.leftTime();
    }
    EXPECT_GT(landedEarly, 0);
    EXPECT_LE(landedEarly, 0.2f);
    EXPECT_EQ(c->state, XianHeTarget::kIdle);
    EXPECT_NEAR(c->transform()->position().x, 0, 1e-3);
}

TEST_F(Crane, TheDropEventStartsTheFlightToo) {
    // Without fly points the two stand points are enough for a flight from one to the other.
    // Init() is not called here; the steps alone bring the crane to its take-off.
    XianHeTarget* c = MakeCrane({{0, 0, 0}, {0, 5, 0}}, {}, "OnBeginDrop");
    c->Step(0);
    c->Step(1);
    ASSERT_EQ(c->state, XianHeTarget::kTakeOff);
    animator->Play("TakeOff");
    animator->Step(0.6f);
    EXPECT_EQ(c->state, XianHeTarget::kFly);
}

TEST_F(Crane, WithoutTwoPointsOrASpeedItStands) {
    XianHeTarget* c = MakeCrane({}, {});
    // 25 s against an idle time of 1 s: the crane wants to leave many times and reports the lack
    // of points once.
    for (int i = 0; i < 50; ++i) c->Step(0.5f);
    EXPECT_EQ(c->state, XianHeTarget::kIdle);
    EXPECT_EQ(log.Errors("it needs two to fly"), 1u);

    // One stand point and one fly point satisfy the need for two, so here it is only the speed of
    // 0 that keeps the crane down.
    XianHeTarget* still = MakeCrane({{0, 0, 0}}, {{10, 0, 0}});
    still->flyMinSpeed = still->flyMaxSpeed = 0;
    for (int i = 0; i < 50; ++i) still->Step(0.5f);
    EXPECT_EQ(still->state, XianHeTarget::kIdle);
    EXPECT_EQ(log.Errors("fly speed"), 1u);
    EXPECT_TRUE(std::isfinite(still->target->angle));
}

}  // namespace
