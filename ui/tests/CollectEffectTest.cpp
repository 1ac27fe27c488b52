// The collect effect over a manual clock with seeded draws: how many icons
// fly, how long, along which paths, arrival by the timer or by following a
// moving end point, the shake, the pools, and dropped requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "OverlayFixture.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Canvas.h"
#include "ui/effects/CollectEffectData.h"
#include "ui/effects/CollectEffectItem.h"
#include "ui/effects/CollectEffectManager.h"
#include "ui/effects/CollectEffectPath.h"
#include "ui/effects/CollectEffectUnit.h"

namespace {

using namespace BF;
using engine::Vector3;
using Data = CollectEffectData;
using PathType = CollectEffectPathTools::PathType;

// Flies icons through a real manager, unit and icon template on a 1000 by 1000 screen, without
// waiting for real time. A test builds a request with Request(), hands it to AddEffectData(),
// finds the launched unit with Flying() and moves the clock with Step() or RunFor(). Landings are
// seen through the arrivals counter, which the request's callback raises, and through InUse(),
// which falls to 0 once units return to the pool.
class CollectEffectTest : public overlaytest::OverlayTest {
protected:
    CollectEffectTest() {
        engine::Screen::SetResolution(1000, 1000);
        engine::RectTransform* m = Ui("CollectEffect", {1000, 1000});
        mgr = m->sceneObject()->AddComponent<CollectEffectManager>();
        engine::SceneObject* unit = Ui("Unit", {10, 10}, m->sceneObject())->sceneObject();
        auto* u = unit->AddComponent<CollectEffectUnit>();
        engine::SceneObject* icon = Ui("Icon", {55, 55}, unit)->sceneObject();
        auto* item = icon->AddComponent<CollectEffectItem>();
        item->FxTarget = Ui("Fx", {10, 10}, icon)->sceneObject();
        u->collectItem = item;
        // The template is inactive, as are the two replacement templates made later. Flying()
        // picks units by their active flag, so a launched copy has to be switched on to be found.
        unit->SetActive(false);
        mgr->unitGo = unit;
        ui->ui->collectEffectMgr = mgr.get();
        ui->Start();

        // A world-space canvas seen by an orthographic camera: world (x, y)
        // is the screen pixel (500 + x, 500 + y).
        engine::SceneObject* camObject = engine::SceneObject::Create("UICamera");
        camObject->transform()->localPosition({0, 0, -10});
        camera = camObject->AddComponent<engine::Camera>();
        camera->orthographic(true);
        // The size is half the height of the view, so 500 shows 1000 world units on 1000 pixels
        // and one unit is one pixel. Changing it or the resolution shifts the expected screen
        // points below.
        camera->orthographicSize(500);
        engine::SceneObject* canvasObject = Ui("WorldCanvas", {1000, 1000})->sceneObject();
        auto* canvas = canvasObject->AddComponent<engine::Canvas>();
        canvas->renderMode(engine::RenderMode::WorldSpace);
        canvas->worldCamera(camera.get());
        counter = Ui("Counter", {50, 50}, canvasObject)->transform();
        // By the mapping above this is the screen point (500 + 200, 500 + 100) = (700, 600), which
        // the tests with a transform target expect as the end of the path.
        counter->localPosition({200, 100, 0});
    }
    // The resolution is set through a static call and would outlive the fixture, so it is put back
    // for the tests that run afterwards.
    ~CollectEffectTest() override { engine::Screen::Reset(); }

    // MoveTime is written straight into the field because SetMove() turns 0 into 2 s, and some
    // tests need the raw 0 or NaN to reach the manager. Tests that aim at a transform pass an
    // empty end point and then call SetTarget() again. The callback holds the fixture's pointer,
    // so it must not run after the fixture is gone.
    std::shared_ptr<Data> Request(Vector3 from, Vector3 to, int64_t amount = 5, float moveTime = 1) {
        auto d = std::make_shared<Data>();
        d->SetFrom(from, Data::TransType::UI);
        d->SetTarget(to, Data::TransType::UI);
        d->SetFlyType(int32_t(amount));
        d->MoveTime = moveTime;
        d->SetCallBack([this] { ++arrivals; });
        return d;
    }
    // Returns null when nothing flies. With several active units it gives the last one the pool
    // visits, so a test that wants one particular unit should have only that one in flight.
    CollectEffectUnit* Flying() {
        CollectEffectUnit* found = nullptr;
        mgr->pool()->ForEach([&](engine::SceneObject* go, int) {
            if (go->activeSelf()) found = go->GetComponent<CollectEffectUnit>();
        });
        return found;
    }
    int InUse() { return mgr->pool()->useds.Count(); }
    // Sideways offset of a point from the start-to-end line, as a fraction
    // of the distance, positive to the right of the direction of travel.
    static float Side(Vector3 start, Vector3 end, Vector3 p, float t) {
        // The normal is the direction of travel turned to the right. For a line from (0, 0) to
        // (100, 0) it is (0, -1), so the point (50, -40) gives 40 / 100 = 0.4 and a point above
        // the line gives a negative value. Start and end must differ, or the division is by zero.
        const engine::Vector2 n = engine::Vector2(end.y - start.y, -(end.x - start.x)).normalized();
        const float d = engine::Vector2::Distance({start.x, start.y}, {end.x, end.y});
        const Vector3 on = CollectEffectPath::CalculatePoint(start, end, t, 0, 0);
        return ((p.x - on.x) * n.x + (p.y - on.y) * n.y) / d;
    }

    engine::Handle<CollectEffectManager> mgr;
    engine::Handle<engine::Camera> camera;
    engine::Handle<engine::Transform> counter;
    int arrivals = 0;
};

TEST_F(CollectEffectTest, FlyCountComesFromTheRewardAndIsCapped) {
    EXPECT_FALSE(CollectEffectManager::GetEffectData(nullptr).isCanCollect);
    EXPECT_EQ(CollectEffectManager::GetEffectData(nullptr).flyAmount, 1);
    Data d;
    // Small rewards do not scatter: amounts from 0 to 3 still send a single icon, and 4 is the
    // first amount that sends more.
    for (int64_t a : {0, 1, 2, 3}) {
        d.FlyAmount = a;
        EXPECT_EQ(CollectEffectManager::GetEffectData(&d).flyAmount, 1) << a;
    }
    d.FlyAmount = 4;
    EXPECT_EQ(CollectEffectManager::GetEffectData(&d).flyAmount, 4);
    std::set<int> ten, million;
    // The count is drawn at random, so many seeds are tried. For 10 the set must match exactly,
    // which needs each of 4 to 9 to turn up and 10 itself never to be drawn. For a million only
    // the bounds are checked: at least 4 and below 20.
    for (int seed = 0; seed < 300; ++seed) {
        engine::Random::InitState(seed);
        d.FlyAmount = 10;
        ten.insert(CollectEffectManager::GetEffectData(&d).flyAmount);
        d.FlyAmount = 1000000;
        million.insert(CollectEffectManager::GetEffectData(&d).flyAmount);
    }
    EXPECT_EQ(ten, (std::set<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_GE(*million.begin(), 4);
    EXPECT_LT(*million.rbegin(), 20);
}

TEST_F(CollectEffectTest, SettersAndTheFollowFlag) {
    Data d;
    EXPECT_EQ(d.StartSize, 55);
    EXPECT_FLOAT_EQ(d.MoveTime, 2);
    d.SetMove(0, Data::PathMoveType::TargetToFrom);
    EXPECT_FLOAT_EQ(d.MoveTime, 2);
    EXPECT_EQ(d.MoveType, Data::PathMoveType::TargetToFrom);
    // NaN fails every ordered comparison, so a plain test for "zero or less" would let it through.
    // The setter has to end at 2 s for it as well.
    d.SetMove(std::numeric_limits<float>::quiet_NaN(), Data::PathMoveType::FromToTarget);
    EXPECT_FLOAT_EQ(d.MoveTime, 2);
    d.SetTarget(counter.get(), Data::TransType::UI, {}, true);
    EXPECT_TRUE(d.HaveSetTarget);
    EXPECT_TRUE(d.NeedUpdatePosition);
    d.SetTarget(Vector3(1, 2, 0), Data::TransType::UI);
    EXPECT_TRUE(d.NeedUpdatePosition) << "a target by position leaves the flag";
    // The order of the setters matters: a start by position set after a following target switches
    // the following off. Request() sets its start first, so a later SetTarget() with the flag
    // keeps it.
    d.SetFrom(Vector3(0, 0, 0), Data::TransType::UI);
    EXPECT_FALSE(d.NeedUpdatePosition) << "a start by position clears it";
    d.SetCustomIcon("coin", 7);
    EXPECT_TRUE(d.ShowRewardTexture);
    // The last of the two calls wins: choosing a fly type after a custom icon drops the reward
    // texture again, and its argument also becomes the fly amount.
    d.SetFlyType(3);
    EXPECT_FALSE(d.ShowRewardTexture);
    EXPECT_EQ(d.FlyAmount, 3);
}

TEST_F(CollectEffectTest, MoveTimeZeroFollowsTheDistance) {
    // The expected times fit 0.8 s per unit of distance, held between 0.7 and 2 s: 0.5 gives 0.4
    // and is raised to 0.7, 1 gives 0.8, 2 gives 1.6, and 100 gives 80 and is cut to 2.
    struct Case {
        float distance, seconds;
    } cases[] = {{0.5f, 0.7f}, {1.0f, 0.8f}, {2.0f, 1.6f}, {100.0f, 2.0f}};
    for (const Case& c : cases) {
        mgr->AddEffectData(Request({0, 0, 0}, {c.distance, 0, 0}, 1, 0));
        CollectEffectUnit* u = Flying();
        ASSERT_NE(u, nullptr);
        EXPECT_FLOAT_EQ(u->moveTime(), c.seconds) << c.distance;
        // Longer than the longest flight of 2 s, so the unit has landed before the next case asks
        // Flying() for its own.
        RunFor(2.1);
    }
    EXPECT_EQ(arrivals, 4);
    // Through SetMove a time of 0 is 2 s whatever the distance.
    auto d = Request({0, 0, 0}, {1, 0, 0}, 1, 0);
    d->SetMove(0, Data::PathMoveType::FromToTarget);
    mgr->AddEffectData(d);
    ASSERT_NE(Flying(), nullptr);
    EXPECT_FLOAT_EQ(Flying()->moveTime(), 2.0f);
    // 1.95 s and then 0.1 s more bracket the 2 s end: not landed at 1.95, landed by 2.05.
    RunFor(1.95);
    EXPECT_EQ(arrivals, 4);
    RunFor(0.1);
    EXPECT_EQ(arrivals, 5);
}

TEST_F(CollectEffectTest, PathKindsBendAsDescribed) {
    const Vector3 s(0, 0, 0), e(100, 0, 0);
    engine::Random::InitState(3);
    std::vector<PathPoints> exp = CollectEffectPathTools::GetPaths(s, e, 7, PathType::WorkerExp);
    const float bends[] = {0.05f, -0.05f, 0.15f, -0.15f, 0.25f, -0.25f};
    ASSERT_EQ(exp.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(Side(s, e, exp[size_t(i)][1], 0.5f), bends[i], 1e-5) << i;
    bool known = false;
    for (float b : bends) known |= std::fabs(Side(s, e, exp[6][1], 0.5f) - b) < 1e-5;
    EXPECT_TRUE(known) << "the seventh icon reuses one of the six";

    bool left = false, right = false;
    // The side is drawn at random, so 60 seeds are tried to meet both. The two sides are not
    // mirror images: the left bend is a fixed half of the distance, while the right one varies
    // from 0.4 to 0.5.
    for (int seed = 0; seed < 60; ++seed) {
        engine::Random::InitState(seed);
        PathPoints p = CollectEffectPathTools::GetPaths(s, e, 1, PathType::Normal)[0];
        ASSERT_EQ(p.size(), 4u);
        const float side = Side(s, e, p[1], 0.5f);
        if (side < 0) {
            left = true;
            EXPECT_FLOAT_EQ(side, -0.5f);
        } else {
            right = true;
            EXPECT_GE(side, 0.4f - 1e-6f);
            EXPECT_LE(side, 0.5f + 1e-6f);
        }
        EXPECT_EQ(p.front(), s);
        EXPECT_EQ(p.back(), e);
    }
    EXPECT_TRUE(left && right) << "both sides are drawn";
    // The addresses are compared, so an out-of-range kind such as 9 must be served by the very
    // same path object as None.
    EXPECT_EQ(&CollectEffectPathTools::GetEffectPathByPathType(PathType::None),
              &CollectEffectPathTools::GetEffectPathByPathType(PathType(9)));

    std::vector<PathPoints> gather = CollectEffectPathTools::GetPaths(s, e, 5, PathType::GatherResource);
    EXPECT_EQ(gather[0], (PathPoints{s, e})) << "the first icon flies straight";
    for (size_t i = 1; i < gather.size(); ++i) {
        ASSERT_EQ(gather[i].size(), 3u);
        // The middle point is scattered around the spot a fifth of the way along, here (20, 0, 0).
        // A point at (20.2, 0.2, 0) is about 0.28 away and passes, within the limit of 0.3.
        const Vector3 on = CollectEffectPath::CalculatePoint(s, e, 0.2f, 0, 0);
        EXPECT_LE(Vector3::Distance(gather[i][1], on), 0.3f + 1e-5f) << i;
    }
}

TEST_F(CollectEffectTest, TimedFlightLandsOnceAndGivesEverythingBack) {
    engine::Random::InitState(1);
    mgr->AddEffectData(Request({0, 0, 0}, {300, 200, 0}, 4, 1.0f));
    EXPECT_TRUE(mgr->sceneObject()->activeSelf());
    CollectEffectUnit* u = Flying();
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->timing());
    EXPECT_FALSE(u->following());
    ASSERT_EQ(u->items().size(), 4u);
    // Copied by value so that the same icons can still be examined after the unit has landed and
    // been returned, and compared with those of the next flight.
    std::vector<engine::Handle<CollectEffectItem>> icons = u->items();
    EXPECT_EQ(u->pathTweens().size(), 4u);
    RunFor(0.5);
    for (auto& i : icons) EXPECT_TRUE(i->sceneObject()->activeSelf());
    EXPECT_EQ(arrivals, 0);
    // Together with the 0.5 s before, this reaches 1.05 s, just past the 1 s flight.
    RunFor(0.55);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(InUse(), 0) << "the unit is back in its pool";
    for (auto& i : icons) EXPECT_FALSE(i->sceneObject()->activeSelf());
    EXPECT_EQ(counter->localScale(), Vector3(1, 1, 1)) << "a target by position gets no shake";
    // Time goes on well after the landing to show that the callback is not run a second time by a
    // timer or a tween left behind.
    RunFor(2.0);
    EXPECT_EQ(arrivals, 1);
    // The next request takes the same unit and its icons again.
    mgr->AddEffectData(Request({0, 0, 0}, {10, 0, 0}, 4, 0.5f));
    EXPECT_EQ(Flying(), u);
    EXPECT_EQ(u->items(), icons);
    // Two at once never share a unit or an icon.
    mgr->AddEffectData(Request({0, 0, 0}, {10, 0, 0}, 4, 0.5f));
    EXPECT_EQ(InUse(), 2);
    std::set<engine::SceneObject*> units;
    // The set keeps one entry per distinct object, so a size of 2 means the pool made exactly one
    // further unit for the overlapping request.
    mgr->pool()->ForEach([&](engine::SceneObject* go, int) { units.insert(go); });
    EXPECT_EQ(units.size(), 2u);
}

TEST_F(CollectEffectTest, TransformTargetIgnoresItsOffsetAndShakesOnArrival) {
    auto d = Request({0, 0, 0}, {}, 1, 0.5f);
    // Had the offset of 40 been applied, the end would be (740, 640, 0) instead of the (700, 600,
    // 0) expected below.
    d->SetTarget(counter.get(), Data::TransType::UI, {40, 40, 0}, false);
    mgr->AddEffectData(d);
    CollectEffectUnit* u = Flying();
    ASSERT_NE(u, nullptr);
    const Vector3 end = u->GetEndPosition();
    EXPECT_EQ(end, Vector3(700, 600, 0)) << "the counter's screen point in the manager's rect, offset unused";
    EXPECT_EQ(u->paths().at(0).back(), end);
    RunFor(0.55);
    ASSERT_EQ(arrivals, 1);
    bool shook = false;
    // The scale is sampled on each of eight frames and one change is enough, since a shake may
    // pass through its normal size on a given frame. Afterwards the scale must be back at exactly
    // 1, or repeated landings would slowly deform the target.
    for (int i = 0; i < 8; ++i) {
        Step();
        shook |= counter->localScale() != Vector3(1, 1, 1);
    }
    EXPECT_TRUE(shook);
    RunFor(0.3);
    EXPECT_EQ(counter->localScale(), Vector3(1, 1, 1));

    // Flying the other way: from the target, and the target still shakes.
    auto back = Request({50, 50, 0}, {}, 1, 0.5f);
    back->SetTarget(counter.get(), Data::TransType::UI, {}, false);
    // TargetToFrom swaps the ends: the flight starts at the counter's point and finishes at the
    // position given as the start.
    back->SetMove(0.5f, Data::PathMoveType::TargetToFrom);
    mgr->AddEffectData(back);
    u = Flying();
    EXPECT_EQ(u->startPos(), Vector3(700, 600, 0));
    EXPECT_EQ(u->GetEndPosition(), Vector3(50, 50, 0));
    RunFor(0.6);
    EXPECT_EQ(arrivals, 2);
}

TEST_F(CollectEffectTest, FollowingReaimsEveryFifthOfASecondAndLandsWhenTheFrameTimesSumUp) {
    engine::Random::InitState(5);
    auto d = Request({0, 0, 0}, {}, 4, 1.0f);
    d->SetTarget(counter.get(), Data::TransType::UI, {}, true);
    mgr->AddEffectData(d);
    CollectEffectUnit* u = Flying();
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(u->following());
    EXPECT_FALSE(u->timing());
    int lastAims = 0;
    // A step is 0.05 s, so 19 of them reach 0.95 s, one short of the landing. The counter moves 10
    // units before each, so an old aim would differ from the new one.
    for (int i = 0; i < 19; ++i) {
        counter->localPosition(counter->localPosition() + Vector3(10, 0, 0));
        Step();
        // The ends are compared only on a frame that re-aimed, because between two re-aims the
        // counter has already moved on.
        if (u->reAims != lastAims) {
            lastAims = u->reAims;
            for (const PathPoints& p : u->paths())
                EXPECT_EQ(p.back(), u->GetEndPosition()) << "re-aimed at the target";
            // Re-aiming must swap the path without restarting the tween. The flight began at clock
            // time 0, so at 0.6 s the tween has to show about 0.6 s elapsed, give or take one
            // step, and not 0.
            for (const engine::Tween& t : u->pathTweens()) EXPECT_NEAR(t.Elapsed(), clockTime, 0.051);
        }
    }
    EXPECT_EQ(u->reAims, 4);  // at 0.2, 0.4, 0.6 and 0.8 s
    EXPECT_EQ(arrivals, 0);
    Step();
    EXPECT_EQ(arrivals, 1);
    EXPECT_FALSE(u->following());
    RunFor(0.5);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(CollectEffectTest, RequestsWithoutEndPointsAreDropped) {
    auto noFrom = std::make_shared<Data>();
    noFrom->SetTarget(Vector3(1, 1, 0), Data::TransType::UI);
    noFrom->SetCallBack([this] { ++arrivals; });
    mgr->AddEffectData(noFrom);
    auto noTarget = std::make_shared<Data>();
    noTarget->SetFrom(Vector3(1, 1, 0), Data::TransType::UI);
    mgr->AddEffectData(noTarget);
    mgr->AddEffectData(nullptr);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(mgr->pool()->useds.Count() + 0, 0);
    // Longer than the default move time of 2 s, so a flight started by mistake would have landed
    // and raised the counter.
    RunFor(3);
    EXPECT_EQ(arrivals, 0);
    // Three requests were dropped, yet each of these warnings appears once: the null request adds
    // to neither.
    EXPECT_EQ(logs.Count(engine::LogType::Warning, "without a start point"), 1u);
    EXPECT_EQ(logs.Count(engine::LogType::Warning, "without a target"), 1u);
}

TEST_F(CollectEffectTest, DestroyedPointsNaNsAndBrokenTemplatesAreLoggedNotFatal) {
    // The followed target destroyed mid-flight: its last point stands.
    auto d = Request({0, 0, 0}, {}, 4, 1.0f);
    d->SetTarget(counter.get(), Data::TransType::UI, {}, true);
    mgr->AddEffectData(d);
    RunFor(0.3);
    engine::Object::DestroyImmediate(counter->sceneObject());
    // Brings the total to 1.1 s. Re-aims at 0.4, 0.6 and 0.8 s fall after the target's end, and
    // still only one warning may be logged.
    RunFor(0.8);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(logs.Count(engine::LogType::Warning, "destroyed"), 1u);
    // A camera gone: the point resolves to the origin.
    engine::SceneObject* other = Ui("Other", {10, 10}, ui->root.get())->sceneObject();
    Data::Target t(other->transform(), {}, Data::TransType::UI);
    EXPECT_EQ(t.position(nullptr, nullptr), Vector3(0, 0, 0));
    // The counter was destroyed above, so a new object on the same canvas takes its place. It sits
    // at the centre, world (0, 0), which is the pixel (500, 500).
    engine::Transform* badge = Ui("Badge", {10, 10}, engine::SceneObject::Find("WorldCanvas"))->transform();
    auto* rect = static_cast<engine::RectTransform*>(mgr->transform());
    Data::Target onCanvas(badge, {}, Data::TransType::UI);
    EXPECT_EQ(onCanvas.position(rect, nullptr), Vector3(500, 500, 0));
    engine::Object::DestroyImmediate(camera->sceneObject());  // the canvas's camera gone
    EXPECT_EQ(onCanvas.position(rect, nullptr), Vector3(0, 0, 0));
    Data::Target world(badge, {}, Data::TransType::World);  // no scene camera in this app
    EXPECT_EQ(world.position(rect, nullptr), Vector3(0, 0, 0));
    // NaN positions and times: the flight still ends.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both a coordinate and the move time are NaN. The landing has to come within 2.1 s, or the
    // unit would stay in use for good.
    mgr->AddEffectData(Request({nan, 0, 0}, {10, 10, 0}, 4, nan));
    RunFor(2.1);
    EXPECT_EQ(arrivals, 2);
    EXPECT_EQ(InUse(), 0);
    // Destroying the manager's object while units fly cancels them.
    mgr->AddEffectData(Request({0, 0, 0}, {10, 10, 0}, 4, 1.0f));
    // Deactivating the manager's object is enough: the unit is back in the pool at once, and its
    // callback is not run even when the flight's 1 s has passed.
    mgr->sceneObject()->SetActive(false);
    EXPECT_EQ(InUse(), 0);
    RunFor(1.5);
    EXPECT_EQ(arrivals, 2);
    mgr->sceneObject()->SetActive(true);
    // A unit template without icons: logged, the flight still lands.
    engine::SceneObject* bare = Ui("BareUnit", {10, 10}, mgr->sceneObject())->sceneObject();
    bare->AddComponent<CollectEffectUnit>();
    bare->SetActive(false);
    mgr->unitGo = bare;
    // Init() is called again after unitGo is replaced, so that the following request uses the new
    // template and not copies of the earlier one.
    mgr->Init();
    mgr->AddEffectData(Request({0, 0, 0}, {10, 10, 0}, 4, 0.5f));
    EXPECT_GE(logs.Errors("icon template is missing"), 1u);
    RunFor(0.6);
    EXPECT_EQ(arrivals, 3);
    // A unit template without a unit: logged, nothing flies.
    engine::SceneObject* plain = Ui("PlainUnit", {10, 10}, mgr->sceneObject())->sceneObject();
    plain->SetActive(false);
    mgr->unitGo = plain;
    mgr->Init();
    mgr->AddEffectData(Request({0, 0, 0}, {10, 10, 0}, 4, 0.5f));
    EXPECT_EQ(logs.Errors("no CollectEffectUnit"), 1u);
    RunFor(1.0);
    // Unlike the unit without icons, which still reported its landing, this request never started
    // a flight, so its callback is not run and the count stays at 3.
    EXPECT_EQ(arrivals, 3);
}

}  // namespace
