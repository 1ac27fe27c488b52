// Paths: fraction and length tables, closure, the refresh rules, errors, and
// the path and target move steps.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "AnimFixture.h"
#include "anim/Path.h"
#include "runtime/TypeErrors.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using zel::Animator::Path;
using zel::Animator::PathType;
using zel::Animator::TweenPath;

// Builds small paths by hand and compares sampled points, lengths and tables with values that can
// be worked out on paper. The helper only fills in waypoints, type and closure, so a test that
// reads tables first calls Check or SetDirty to have them computed. The later tests load a JSON
// scene instead and drive its steps, either directly through SetProgress or through the set that
// owns them. Those steps write to the transforms of shared targets, so positions are put back
// between checks.
rt::Ref<Path> MakePath(std::vector<Vector3> pts, PathType type = PathType::Linear, bool closed = false) {
    auto p = rt::New<Path>();
    for (auto& v : pts) p->points.Add(v);
    p->pathType = type;
    p->isClosed = closed;
    return p;
}

TEST(Paths, LinearPathsMoveAtConstantSpeedAlongTheirSegments) {
    auto p = MakePath({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    p->Check();
    ASSERT_NE(p->percs(), nullptr);
    ASSERT_EQ(p->percs()->size(), 1u);
    // The segments are 3 and 4 long, so the only inner waypoint lies at 3/7 of the total 7. The
    // start and the end get no entry, which is why three waypoints give a table of one.
    EXPECT_FLOAT_EQ((*p->percs())[0], 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(p->Length(), 7.0f);
    // Progress is a share of the distance, not of the waypoint count: 0.5 is 3.5 units, which is
    // the whole first segment plus 0.5 up the second, and 3/14 is 1.5 units along the first. The
    // -1 row shows that a linear path clamps to its start.
    struct Case {
        float perc;
        Vector3 want;
    } cases[] = {{0.5f, {3, 0.5f, 0}}, {-1, {0, 0, 0}}, {1, {3, 4, 0}}, {3.0f / 14.0f, {1.5f, 0, 0}}};
    for (const auto& c : cases) EXPECT_EQ(p->GetPoint(c.perc), c.want) << c.perc;

    // Neither Check nor SetDirty is called here, so GetPoint has to give right answers for a fresh
    // two-waypoint path by itself.
    auto two = MakePath({{1, 2, 3}, {3, 6, 9}});
    EXPECT_EQ(two->GetPoint(0.5f), Vector3(2, 4, 6));
    EXPECT_EQ(two->GetPoint(0), Vector3(1, 2, 3));
    EXPECT_EQ(two->GetPoint(1), Vector3(3, 6, 9));

    // Closed: the closing segment comes last and progress 1 is waypoint 0.
    auto square = MakePath({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, PathType::Linear, true);
    square->Check();
    EXPECT_EQ(square->GetPoint(1), Vector3(0, 0, 0));
    // The perimeter is 4, so 0.875 is 3.5 units: three full sides and half of the closing one from
    // (0, 1, 0) back to the origin.
    EXPECT_EQ(square->GetPoint(0.875f), Vector3(0, 0.5f, 0));
    EXPECT_EQ(square->points.Count(), 4u);  // the closing waypoint is never stored
}

TEST(Paths, CatmullRomPathsUseTheirControlPointsAndLengthTable) {
    auto closed = MakePath({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, PathType::CatmullRom, true);
    closed->SetDirty();
    ASSERT_EQ(closed->controlPoints().size(), 2u);
    EXPECT_EQ(closed->controlPoints()[0], Vector3(4, 4, 0));  // waypoint n-2
    EXPECT_EQ(closed->controlPoints()[1], Vector3(4, 0, 0));  // waypoint 1
    EXPECT_EQ(closed->GetPoint(1), Vector3(0, 0, 0));
    // Four waypoints plus the closing one give five entries, and the first is 0 because nothing
    // has been travelled at waypoint 0.
    EXPECT_EQ(closed->wpLengths.size(), 5u);
    EXPECT_EQ(closed->wpLengths[0], 0.0f);

    auto open = MakePath({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}, PathType::CatmullRom);
    open->SetDirty();
    EXPECT_EQ(open->controlPoints()[0], Vector3(1, 0, 0));  // waypoint 1, not a mirror
    // The far end does mirror: the last waypoint plus its step from the one before, (3, 1, 0) +
    // (1, 0, 0). The two ends of an open path therefore follow different rules, and making them
    // alike would change the curve's first segment.
    EXPECT_EQ(open->controlPoints()[1], Vector3(4, 1, 0));
    std::vector<Vector2> outline;
    open->GetAllPoints(outline);
    EXPECT_EQ(outline.size(), 41u);
    EXPECT_EQ(outline.front(), Vector2(0, 0));
    EXPECT_EQ(outline.back(), Vector2(3, 1));
    std::vector<Vector2> corners;
    MakePath({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}})->GetAllPoints(corners);
    // A linear outline is just the waypoints, with no subdivision between them.
    EXPECT_EQ(corners.size(), 4u);

    // Constant speed: the answers of the search equal the plain walk, and the ends.
    EXPECT_EQ(open->ConvertToConstantPathPerc(0), 0.0f);
    // Progress outside 0 to 1 is clamped in this conversion, unlike in GetPoint on a spline, which
    // carries on past the start as checked below.
    EXPECT_EQ(open->ConvertToConstantPathPerc(1.5f), 1.0f);
    EXPECT_EQ(open->ConvertToConstantPathPerc(-0.5f), 0.0f);
    // A linear path already moves at constant speed, so its progress comes back unchanged.
    EXPECT_EQ(MakePath({{0, 0, 0}, {1, 0, 0}})->ConvertToConstantPathPerc(0.3f), 0.3f);
    // Samples 21 values from 0.01 to about 0.99, so targets fall all along the table and not only
    // on its entries.
    for (float perc = 0.01f; perc < 1.0f; perc += 0.049f) {
        // Both lookups take a distance along the path, so the progress is scaled by the length
        // first.
        const float target = open->Length() * perc;
        // The comparison is exact on purpose: the search has to return the same float as the walk,
        // not one merely close to it.
        EXPECT_EQ(Path::LookUpConstantPerc(open->timesTable(), open->lengthsTable(), target),
                  Path::WalkConstantPerc(open->timesTable(), open->lengthsTable(), target));
    }
    // Beyond the last entry both answer 1; a negative progress takes segment 0.
    EXPECT_EQ(Path::LookUpConstantPerc(open->timesTable(), open->lengthsTable(), open->Length() * 2), 1.0f);
    // Four open waypoints make three segments, so the progress is scaled by 3. The resulting -0.3
    // is fed to segment 0 as it is, with the first control point standing before waypoint 0.
    EXPECT_EQ(open->GetPoint(-0.1f),
              Path::CatmullRom(open->controlPoints()[0], {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, 3 * -0.1f));
}

TEST(Paths, RefreshRules) {
    auto linear = MakePath({{0, 0, 0}, {2, 0, 0}});
    auto spline = MakePath({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, PathType::CatmullRom);
    // Both paths get their tables here, so the edits below test a refresh and not a first build.
    linear->Check();
    spline->Check();
    // The edits change a waypoint in place and also add one. The new length is 4 + 4 = 8.
    linear->points.Set(1, {4, 0, 0});
    linear->points.Add({4, 4, 0});
    linear->Check();
    EXPECT_EQ(linear->GetPoint(1), Vector3(4, 4, 0));
    EXPECT_FLOAT_EQ(linear->Length(), 8.0f);  // follows without SetDirty
    // Moving the last waypoint from 4 to 8 makes the old length 4 visibly stale, which tells a
    // kept table from a rebuilt one.
    spline->points.Set(2, {8, 0, 0});
    spline->Check();
    EXPECT_FLOAT_EQ(spline->Length(), 4.0f);  // keeps its tables
    spline->SetDirty();
    // Only a lower bound is checked, just under the straight distance of 8 between the ends.
    EXPECT_GT(spline->Length(), 7.9f);
    // The copy takes the waypoints but not the computed tables, although those of the source were
    // filled a moment ago.
    auto copy = spline->Clone();
    EXPECT_EQ(copy->points.Count(), 3u);
    EXPECT_EQ(copy->timesTable().size(), 0u);
}

TEST(Paths, TooFewWaypointsAndNaNAreErrors) {
    testsupport::LogCapture log;
    struct Case {
        const char* what;
        rt::Ref<Path> path;
        float perc;
    } cases[] = {
        {"empty linear", MakePath({}), 0.5f},
        {"empty linear at 0", MakePath({}), 0.0f},
        {"one waypoint, open", MakePath({{1, 1, 1}}), 0.5f},
        {"one waypoint, closed", MakePath({{1, 1, 1}}, PathType::Linear, true), 0.5f},
        {"empty, closed", MakePath({}, PathType::Linear, true), 0.5f},
    };
    // Progress 0 on an empty path throws as well, and closing a path does not make up for a
    // missing second waypoint.
    for (auto& c : cases) EXPECT_THROW(c.path->GetPoint(c.perc), rt::IndexOutOfRangeException) << c.what;
    // The control points of a spline are taken from waypoint 1, so a single waypoint fails as soon
    // as the tables are built.
    EXPECT_THROW(MakePath({{1, 1, 1}}, PathType::CatmullRom)->SetDirty(), rt::IndexOutOfRangeException);
    // The same single-waypoint spline without SetDirty does not throw. It answers the origin, not
    // its waypoint (1, 1, 1).
    EXPECT_EQ(MakePath({{1, 1, 1}}, PathType::CatmullRom)->GetPoint(0.5f), Vector3(0, 0, 0));
    // At progress 1 a single linear waypoint is enough, while the table above shows 0.5 throwing
    // for the same path.
    EXPECT_EQ(MakePath({{1, 1, 1}})->GetPoint(1.0f), Vector3(1, 1, 1));
    const float nan = std::nanf("");
    EXPECT_THROW(MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})->GetPoint(nan), rt::ArgumentException);
    auto spline = MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, PathType::CatmullRom);
    // The tables are built first so that the exceptions below come from the NaN and not from a
    // path that was never computed.
    spline->SetDirty();
    EXPECT_THROW(spline->GetPoint(nan), rt::ArgumentException);
    EXPECT_THROW(spline->ConvertToConstantPathPerc(nan), rt::ArgumentException);
    // Subdivisions below 1 are reported and taken as 1.
    spline->subdivisionsXSegment = 0;
    // The value is checked when the tables are rebuilt, so the assignment alone reports nothing.
    spline->SetDirty();
    EXPECT_TRUE(log.Contains("subdivisionsXSegment 0 is below 1"));
    std::vector<Vector2> outline;
    spline->GetAllPoints(outline);
    // Three waypoints at one subdivision each give 3 * 1 + 1 points. The 41 points of the
    // four-waypoint spline above fit the same rule with ten.
    EXPECT_EQ(outline.size(), 4u);
    // A division by the raw 0 would show up here as an infinite or NaN coordinate.
    for (auto& v : outline) EXPECT_TRUE(std::isfinite(v.x));
}

class MoveSteps : public animtest::AnimTest {};

TEST_F(MoveSteps, PathStepsClampAndTargetStepsOvershoot) {
    // A and B are the set's targets 0 and 1, and both steps act on both of them. The move step has
    // one record per target in the same order: A has no `from` and a fixed z, B goes from (0, 0,
    // 0) to (0, 10, 0).
    auto* root = Load(R"({"objects": [{"id": 1, "name": "Root", "components": [
        {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {"stateByEnable": 0, "animatorData": {"sections": [
            {"instances": [{"targets": [{"go": {"ref": 30}}, {"go": {"ref": 40}}], "steps": [{"steps": [{"ref": 10}, {"ref": 11}]}]}]}]}}},
        {"id": 3, "type": "zel.Animator.TweenPath", "fields": {"path": {"points": [{"x": 0, "y": 0, "z": 0}, {"x": 10, "y": 0, "z": 0}]}}},
        {"id": 10, "type": "zel.Animator.PathMoveStep", "fields": {"easing": {"type": 1}, "duration": {"from": 1}, "path": {"ref": 3}}},
        {"id": 11, "type": "zel.Animator.TargetMoveStep", "fields": {"easing": {"type": 1}, "duration": {"from": 1}, "datas": [
            {"from": null, "to": {"ref": 51}, "isFixedZ": true, "fixedZ": 7},
            {"from": {"ref": 50}, "to": {"ref": 51}}]}}],
      "children": [
        {"id": 30, "name": "A", "transform": {"id": 31, "position": {"x": 2, "y": 0, "z": 0}}},
        {"id": 40, "name": "B"},
        {"id": 60, "name": "From", "transform": {"id": 50, "position": {"x": 0, "y": 0, "z": 0}}},
        {"id": 61, "name": "To", "transform": {"id": 51, "position": {"x": 0, "y": 10, "z": 0}}}]}]})");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(reports.empty()) << reports.front().text;
    auto* set = Find<zel::Animator::AnimatorSet>(root, "");
    auto* pathStep = Find<zel::Animator::PathMoveStep>(root, "");
    auto* moveStep = Find<zel::Animator::TargetMoveStep>(root, "");
    auto* a = root->transform()->Find("A");
    auto* b = root->transform()->Find("B");
    // Progress 1.2 on each step.
    zel::Animator::Target ta(a->sceneObject());
    zel::Animator::Target tb(b->sceneObject());
    pathStep->SetProgress(ta, 0, 1.2f, 2);
    EXPECT_EQ(a->localPosition(), Vector3(10, 0, 0));  // the path's end
    // Index 1 picks B's record, so progress 1.2 gives 10 * 1.2 = 12 on y. The path step above
    // stops at its last waypoint for the same progress.
    moveStep->SetProgress(tb, 1, 1.2f, 2);
    EXPECT_EQ(b->position(), Vector3(0, 12, 0));  // beyond `to`
    // Without `from` a target starts where it stood at its first write.
    a->position({2, 0, 0});
    set->ResetToStart();
    // The reset can move A to the path's first waypoint, so A is put back at x = 2 before the move
    // step writes. Halfway from (2, 0, 0) to (0, 10, 0) is then (1, 5), and an x of 0 would mean
    // the start was taken from the wrong place.
    a->position({2, 0, 0});
    moveStep->SetProgress(ta, 0, 0.5f, 2);
    EXPECT_EQ(a->position(), Vector3(1, 5, 7));  // and z is held at 7
    // With isSetStart false the start state leaves targets where they are.
    moveStep->isSetStart = false;
    b->position({9, 9, 9});
    set->ResetToStart();
    EXPECT_EQ(b->position(), Vector3(0, 0, 0));  // the path step put it at 0
    // B's own `from` is the origin too, so the check above cannot tell which step moved it. With
    // the path step off, an untouched (9, 9, 9) proves that the move step wrote nothing.
    pathStep->isActive = false;
    b->position({9, 9, 9});
    set->ResetToStart();
    EXPECT_EQ(b->position(), Vector3(9, 9, 9));
}

TEST_F(MoveSteps, AMissingPathOrRecordIsReportedNamingTheSet) {
    // The path step has no fields at all, so its path reference stays unset and the failure comes
    // only when the set plays it.
    auto* root = Load(R"({"objects": [{"id": 1, "name": "Walker", "components": [
        {"id": 2, "type": "zel.Animator.AnimatorSet", "fields": {"stateByEnable": 0, "animatorData": {"sections": [
            {"instances": [{"targets": [{"go": {"ref": 1}}], "steps": [{"steps": [{"ref": 10}]}]}]}]}}},
        {"id": 10, "type": "zel.Animator.PathMoveStep"}]}]})");
    ASSERT_NE(root, nullptr);
    auto* set = Find<zel::Animator::AnimatorSet>(root, "");
    set->playingState = 1;
    Step(0.1f);
    EXPECT_TRUE(log.Contains("AnimatorSet 'Walker(Clone)': step PathMoveStep on 'Walker(Clone)': no path to follow"));
    // The failed step also ends the playing: the state is back at 0 after the same frame.
    EXPECT_EQ(set->playingState, 0);
}

}  // namespace
