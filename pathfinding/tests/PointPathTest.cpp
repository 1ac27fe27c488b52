/*
 * Checks how a counted, pooled path of 2D points measures itself and answers queries by distance.
 * Most tests fill a path through a small holder, which builds the segment lengths and gives its
 * reference back at the end of the scope. Where a test assigns points directly, it calls
 * ResetLength next, because the expected lengths and total come from that step. The last tests
 * follow the path through its pool, through an order that shares it, and through loading from a
 * tween component.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "LogCapture.h"
#include "anim/Path.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "pathfinding/PathMoveData.h"
#include "pathfinding/PointPath.h"

namespace {

using BF::PathMoveData;
using BF::PointPath;
using engine::Vector2;

// A counted path of the given points, lengths built; released by the holder.
struct Held {
    PointPath* p;
    // GetOrCreate hands out the path with one reference, which this holder owns. Copying a Held
    // would copy the pointer without adding a reference, so it stays where it was made.
    explicit Held(std::vector<Vector2> pts) : p(PointPath::GetOrCreate()) {
        p->points = std::move(pts);
        p->ResetLength();
    }
    ~Held() { p->SubRef(); }
    PointPath* operator->() const { return p; }
};

void ExpectNear(Vector2 a, Vector2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(PointPath, LengthsOfTwoSegmentsAnswerIndexAndLengthTables) {
    Held path({{0, 0}, {2, 0}, {2, 3}});
    EXPECT_EQ(path->lengths, (std::vector<float>{2, 3}));
    EXPECT_FLOAT_EQ(path->totalDis, 5);
    // A distance on a joint belongs to the segment before it: 2 gives index 0, 2.5 gives 1. Past
    // the total the answer is the number of segments, here 2.
    const std::pair<float, int32_t> byLength[] = {{-1, 0}, {0, 0}, {2, 0}, {2.5f, 1}, {5, 1}, {5.01f, 2}};
    for (auto [d, i] : byLength) EXPECT_EQ(path->GetIndexByLength(d), i) << d;
    // GetLength sums the first i segments, so 2 gives 2 + 3 = 5; an index outside the range is
    // clamped to nothing or to the total.
    const std::pair<int32_t, float> upTo[] = {{-3, 0}, {0, 0}, {1, 2}, {2, 5}, {5, 5}};
    for (auto [i, len] : upTo) EXPECT_FLOAT_EQ(path->GetLength(i), len) << i;
}

TEST(PointPath, GetPointWalksTheSegmentsAndStopsAtTheEnd) {
    Held path({{0, 0}, {2, 0}, {2, 3}});
    struct Case {
        float distance;
        bool end;
        int32_t index;
        Vector2 point, dir;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The index is that of the point the segment leads to. For 3.5 the first segment uses up 2,
    // leaving 1.5 along the second: (2, 1.5) with index 2. NaN compares false with every number
    // and still has to end the walk.
    const Case cases[] = {
        {-1, false, 1, {-1, 0}, {1, 0}},  // before the start: along the first segment
        {0, false, 1, {0, 0}, {1, 0}},       {1, false, 1, {1, 0}, {1, 0}}, {2, false, 1, {2, 0}, {1, 0}},
        {3.5f, false, 2, {2, 1.5f}, {0, 1}}, {5, false, 2, {2, 3}, {0, 1}}, {6, true, -1, {2, 3}, {0, 1}},
        {nan, true, -1, {2, 3}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Values no case expects, so an output left unwritten shows up.
        int32_t index = 99;
        Vector2 point{9, 9}, dir{9, 9};
        EXPECT_EQ(path->GetPoint(c.distance, index, point, dir), c.end);
        EXPECT_EQ(index, c.index);
        ExpectNear(point, c.point);
        ExpectNear(dir, c.dir);
    }
}

TEST(PointPath, OnePointEndsAtOnceWithNoHeading) {
    Held path({{4, 5}});
    EXPECT_TRUE(path->lengths.empty());
    EXPECT_EQ(path->totalDis, 0);
    int32_t index = 0;
    Vector2 point, dir{1, 1};
    // Without a segment even distance 0 is past the end, unlike on a path that has segments.
    EXPECT_TRUE(path->GetPoint(0, index, point, dir));
    EXPECT_EQ(index, -1);
    ExpectNear(point, {4, 5});
    ExpectNear(dir, {0, 0});
    EXPECT_EQ(path->GetIndexByLength(0), 0);
    EXPECT_EQ(path->GetLength(1), 0);
}

TEST(PointPath, AZeroLengthSegmentHasNoHeading) {
    Held path({{0, 0}, {0, 0}, {3, 0}, {3, 0}});
    EXPECT_EQ(path->lengths, (std::vector<float>{0, 3, 0}));
    int32_t index = 0;
    Vector2 point, dir;
    // The first segment already covers distance 0, so it is chosen although it has no length; its
    // heading must be zero, not a division by zero.
    EXPECT_FALSE(path->GetPoint(0, index, point, dir));
    EXPECT_EQ(index, 1);
    ExpectNear(point, {0, 0});
    ExpectNear(dir, {0, 0});
    EXPECT_FALSE(path->GetPoint(1, index, point, dir));
    EXPECT_EQ(index, 2);
    ExpectNear(dir, {1, 0});
    // Past the end the heading is that of the last segment: none here.
    EXPECT_TRUE(path->GetPoint(4, index, point, dir));
    ExpectNear(point, {3, 0});
    ExpectNear(dir, {0, 0});
}

TEST(PointPath, EmptyPathLogsTheCountAndAnswersTheOrigin) {
    // Opened after the holder has built the path, so just the three queries below are counted.
    Held path({});
    testsupport::LogCapture log;
    int32_t index = 5;
    Vector2 point{1, 1}, dir{1, 1};
    EXPECT_TRUE(path->GetPoint(1, index, point, dir));
    EXPECT_EQ(index, -1);
    ExpectNear(point, {0, 0});
    ExpectNear(dir, {0, 0});
    ExpectNear(path->GetLastPoint(), {0, 0});
    ExpectNear(path->GetFirstPoint(), {0, 0});
    EXPECT_EQ(log.Errors("PointPath points count 0"), 3u);
}

TEST(PointPath, ReverseKeepsTheTotalAndDebugInfoListsThePoints) {
    Held path({{0, 0}, {2, 0}, {2, 3}});
    path->Reverse();
    // The lengths turn round with the points, otherwise distances would be measured on the wrong
    // segments.
    EXPECT_EQ(path->lengths, (std::vector<float>{3, 2}));
    EXPECT_FLOAT_EQ(path->totalDis, 5);
    ExpectNear(path->GetFirstPoint(), {2, 3});
    ExpectNear(path->GetLastPoint(), {0, 0});
    const std::string info = path->debugInfo();
    EXPECT_EQ(info.rfind("Count:3 total:5", 0), 0u) << info;
    EXPECT_EQ(std::count(info.begin(), info.end(), ','), 3 + 3);  // one after each point, one inside each
}

TEST(PointPath, PoolResetEmptiesAndMoveDataCountsItsPath) {
    PointPath* p = PointPath::GetOrCreate();
    p->points = {{0, 0}, {1, 0}};
    p->ResetLength();
    PathMoveData* order = PathMoveData::GetOrCreate();
    int ends = 0;
    order->onEnd = [&](bool) { ++ends; };
    order->SetPP(p);
    // One count is the maker's from GetOrCreate, the other the order's.
    EXPECT_EQ(p->refCount(), 2);
    order->SetPP(p);  // the same path again keeps one count for the order
    EXPECT_EQ(p->refCount(), 2);
    EXPECT_FALSE(p->SubRef());  // the maker lets go; the order holds it
    // SubRef answers true when the last reference went; the order then lets go of the path too,
    // without calling onEnd.
    EXPECT_TRUE(order->SubRef());
    EXPECT_EQ(ends, 0);
    // Both went back to their pools emptied: the next ones come back clean.
    PointPath* again = PointPath::GetOrCreate();
    EXPECT_TRUE(again->points.empty());
    EXPECT_TRUE(again->lengths.empty());
    EXPECT_EQ(again->totalDis, 0);
    EXPECT_EQ(again->refCount(), 1);
    PathMoveData* order2 = PathMoveData::GetOrCreate();
    EXPECT_EQ(order2->path, nullptr);
    EXPECT_FALSE(order2->onEnd);
    order2->SubRef();
    again->SubRef();
}

TEST(PointPath, InitReadsATweenPathInLocalAndWorldForm) {
    auto* go = engine::SceneObject::Create("path");
    go->transform()->localPosition({10, 20, 0});
    auto* tween = go->AddComponent<zel::Animator::TweenPath>();
    tween->path->points.Add({0, 0, 0});
    tween->path->points.Add({3, 4, 0});
    tween->path->SetDirty();
    Held local({}), world({});
    local->Init(tween, false);
    // World form adds the object's position: (3, 4) + (10, 20) = (13, 24). The total stays 5, as
    // moving a path does not stretch it.
    world->Init(tween, true);
    ASSERT_EQ(local->points.size(), 2u);
    ASSERT_EQ(world->points.size(), 2u);
    ExpectNear(local->points[1], {3, 4});
    ExpectNear(world->points[0], {10, 20});
    ExpectNear(world->points[1], {13, 24});
    EXPECT_FLOAT_EQ(world->totalDis, 5);
    engine::Object::DestroyImmediate(go);
}

}  // namespace
