/*
 * Checks the sets of points and areas from which positions are drawn: points handed out and given
 * back, plain random points, stand and fly points merged into one list, and areas parsed from
 * text. Misuse and bad input are expected to leave a defined answer plus an error line, so most
 * tests count the captured log lines as well as the results. The end of the file checks that the
 * types can be found by name, and that area files are read out of a resource archive.
 */
#include <gtest/gtest.h>

#include <set>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "pathfinding/ArrivePoints.h"
#include "pathfinding/FlyPoints.h"
#include "pathfinding/PositionPoints.h"
#include "pathfinding/VisitorPoints.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/tests/PackFixture.h"
#include "runtime/Registry.h"
#include "runtime/Type.h"

using BF::ArrivePoints;
using BF::FlyPoints;
using BF::PositionPoints;
using BF::VisitorPoints;
using engine::Vector2;
using engine::Vector3;
using Rect = VisitorPoints::Rect;

TEST(ArrivePoints, HandsOutEachPointOnceAndReusesFreedOnes) {
    testsupport::LogCapture log;
    engine::Random::InitState(4);
    const std::vector<Vector3> points{{1, 1, 9}, {2, 2, 9}, {3, 3, 9}};
    ArrivePoints arrive{std::span<const Vector3>(points)};
    EXPECT_EQ(arrive.Count(), 3);
    std::set<int> taken;
    for (int i = 0; i < 3; ++i) {
        Vector2 p;
        const int index = arrive.Get(p);
        ASSERT_GE(index, 0);
        // The index is the point's place in the source list, which is also what Free takes.
        EXPECT_EQ(p.x, points[size_t(index)].x);
        taken.insert(index);
    }
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(arrive.Count(), 0);
    Vector2 p;
    // Running out still fills p with some point, but -1 means nothing was taken, so there is
    // nothing to give back. It is not logged as an error, as the count further down confirms.
    EXPECT_EQ(arrive.Get(p), -1);  // none free: a point of all
    EXPECT_TRUE(p.x == 1 || p.x == 2 || p.x == 3);
    EXPECT_EQ(p.x, p.y);

    arrive.Free(1);
    // GetRandomPoint only looks: the count stays 1 and the following Get still receives index 1.
    EXPECT_EQ(arrive.GetRandomPoint().x, 2);  // the only free one, not taken
    EXPECT_EQ(arrive.Count(), 1);
    EXPECT_EQ(arrive.Get(p), 1);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(log.Errors(), 0u);

    // Freeing twice or freeing what is not a point is refused.
    arrive.Free(2);
    arrive.Free(2);
    arrive.Free(3);
    arrive.Free(-1);
    EXPECT_EQ(arrive.Count(), 1);
    EXPECT_EQ(log.Errors("free already"), 1u);
    EXPECT_EQ(log.Errors("is not a point"), 2u);

    // An empty set answers -1 and (0, 0).
    ArrivePoints none{std::span<const Vector2>()};
    EXPECT_EQ(none.Get(p), -1);
    // p held 2 from before, so this shows that the empty set overwrites it.
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(none.GetRandomPoint().y, 0);
    EXPECT_EQ(log.Errors("no points"), 2u);
}

TEST(PositionPoints, RemoveAndRandom) {
    testsupport::LogCapture log;
    PositionPoints pp;
    pp.points = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    pp.RemovePoint(1);
    ASSERT_EQ(pp.points.size(), 2u);
    // Later points move down by one, so indices kept from before a removal no longer fit.
    EXPECT_EQ(pp.points[1].x, 3);
    // With two points left, index 2 is just past the end.
    pp.RemovePoint(2);
    EXPECT_EQ(log.Errors("is not a point"), 1u);
    for (int i = 0; i < 20; ++i) EXPECT_NE(pp.RandomPoint().x, 2);
    pp.points.clear();
    EXPECT_EQ(pp.RandomPoint().x, 0);
    EXPECT_EQ(log.Errors("no points"), 1u);
}

class FlyPointsTest : public enginetest::EngineTest {};

TEST_F(FlyPointsTest, StandPointsFirstAndNextPoints) {
    testsupport::LogCapture log;
    engine::SceneObject* go = engine::SceneObject::Create("birds");
    auto* stand = go->AddComponent<PositionPoints>();
    auto* fly = go->AddComponent<PositionPoints>();
    stand->points = {{1, 0, 0}, {2, 0, 0}};  // A, B
    fly->points = {{3, 0, 0}};               // C
    auto* birds = go->AddComponent<FlyPoints>();
    EXPECT_TRUE(birds->allPoints.empty());  // built on creation, before the lists were set
    birds->standPoints = stand;
    birds->flyPoints = fly;
    // Build copies both lists into allPoints, stand points first with type 0, then fly points with
    // type 1. It has to run again after each change to the lists.
    birds->Build();
    ASSERT_EQ(birds->allPoints.size(), 3u);
    const float xs[] = {1, 2, 3};
    const uint8_t types[] = {0, 0, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(birds->allPoints[i].point.x, xs[i]);
        EXPECT_EQ(birds->allPoints[i].type, types[i]);
    }
    // These point into allPoints and hold only until the next Build refills it; the later checks
    // take fresh addresses.
    const FlyPoints::Point* a = &birds->allPoints[0];
    const FlyPoints::Point* c = &birds->allPoints[2];
    engine::Random::InitState(8);
    std::set<const FlyPoints::Point*> next;
    for (int i = 0; i < 100; ++i) {
        // The point passed in is excluded, which leaves B alone among the stand points. NextPoint
        // draws from both kinds, so from C it can reach A and B, the two entries expected in the
        // set.
        EXPECT_EQ(birds->NextStandPoint(a), &birds->allPoints[1]);  // always B
        const FlyPoints::Point* n = birds->NextPoint(c);
        EXPECT_NE(n, c);
        next.insert(n);
    }
    EXPECT_EQ(next.size(), 2u);
    EXPECT_EQ(log.Errors(), 0u);

    // One stand point: that one, with one error line, and no endless drawing.
    stand->points = {{1, 0, 0}};
    birds->Build();
    EXPECT_EQ(birds->NextStandPoint(&birds->allPoints[0]), &birds->allPoints[0]);
    EXPECT_EQ(log.Errors("need two"), 1u);
    fly->points.clear();
    birds->Build();
    // Null means no current point. With a single point in all, that one is returned and an error
    // is logged.
    EXPECT_EQ(birds->NextPoint(nullptr), &birds->allPoints[0]);
    stand->points.clear();
    birds->Build();
    EXPECT_EQ(birds->NextPoint(nullptr), nullptr);
    EXPECT_EQ(birds->NextStandPoint(nullptr), nullptr);
    // One line from the single stand point above, then one from each of the three calls since.
    EXPECT_EQ(log.Errors("need two"), 4u);
}

TEST(VisitorPoints, OneByOneAreaYieldsItsCorner) {
    VisitorPoints v;
    // The first line is the count, then each line gives x, y, width and height. The far edges are
    // excluded, so a 1 by 1 area can only yield its corner.
    ASSERT_TRUE(v.Parse("2\n5,7,1,1\n-3,4,1,1\n"));
    engine::Random::InitState(2);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 50; ++i) {
        const auto p = v.RandomBirthPoint();
        seen.insert({p.x, p.y});
    }
    EXPECT_EQ(seen, (std::set<std::pair<int, int>>{{5, 7}, {-3, 4}}));

    // A second Parse replaces the earlier areas; otherwise (5, 7) would still turn up below. Here
    // x runs from 10 to 12 and y from 20 to 21.
    ASSERT_TRUE(v.Parse("1\r\n10,20,3,2"));
    for (int i = 0; i < 50; ++i) {
        const auto p = v.RandomBirthPoint();
        EXPECT_TRUE(p.x >= 10 && p.x < 13 && p.y >= 20 && p.y < 22);
    }
}

TEST(VisitorPoints, ReadsAreasAndKeepsThePartialResultOfBadFiles) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        // What is left afterwards, on failure too. There are as many entries as the smaller of the
        // count and the lines that follow, so a count of two billion does not size the list.
        // Parsing stops at the first bad line; that area and the later ones stay zero, even if
        // some of its fields were readable.
        std::vector<Rect> rects;
        const char* error;
    } cases[] = {
        {"plain", "2\n1,2,3,4\n5,6,7,8", true, {{1, 2, 3, 4}, {5, 6, 7, 8}}, nullptr},
        {"crlf", "2\r\n1,2,3,4\r\n5,6,7,8\r\n", true, {{1, 2, 3, 4}, {5, 6, 7, 8}}, nullptr},
        {"blanks and signs", " 1 \n +1, -2 ,3\t,4\n", true, {{1, -2, 3, 4}}, nullptr},
        {"extra fields and lines", "1\n1,2,3,4,5\nrest", true, {{1, 2, 3, 4}}, nullptr},
        {"zero areas", "0", true, {}, nullptr},
        {"count beyond the lines", "5\n1,2,3,4", false, {{1, 2, 3, 4}}, "only 1 area lines follow"},
        {"huge count", "2000000000\n1,2,3,4\n", false, {{1, 2, 3, 4}, {}}, "has 1 fields"},
        {"short line",
         "3\n1,2,3,4\n5,6,7\n9,9,9,9",
         false,
         {{1, 2, 3, 4}, {}, {}},
         "line 3 \"5,6,7\" has 3 fields"},
        {"not a number", "2\n1,2,x,4\n1,1,1,1", false, {{}, {}}, "field 3 \"x\" is not an integer"},
        {"overflow", "1\n1,2,3,99999999999", false, {{}}, "is not an integer"},
        {"bad count", "two\n1,2,3,4", false, {}, "is not a count"},
        {"negative count", "-1\n1,2,3,4", false, {}, "is not a count"},
        {"empty", "", false, {}, "is not a count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        VisitorPoints v;
        EXPECT_EQ(v.Parse(c.text, "b.txt"), c.ok);
        EXPECT_EQ(v.birthRects, c.rects);
        if (c.error) {
            EXPECT_EQ(log.Errors(), 1u);
            EXPECT_EQ(log.Errors(c.error), 1u) << (log.count() ? log.entries()[0].text : "");
        } else {
            EXPECT_EQ(log.Errors(), 0u);
        }
    }
}

TEST(VisitorPoints, MissingFileAndNoAreas) {
    testsupport::LogCapture log;
    VisitorPoints v;
    // Filled beforehand to show that a failed Init drops the old areas instead of keeping them.
    v.birthRects = {{1, 1, 1, 1}};
    EXPECT_FALSE(v.Init("no_such_birth_area.txt"));
    EXPECT_TRUE(v.birthRects.empty());
    EXPECT_EQ(log.Errors("does not exist"), 1u);
    const auto p = v.RandomBirthPoint();
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(log.Errors("no birth areas"), 1u);
}

TEST(PathGraphs, RegisteredByName) {
    auto& reg = rt::Registry::Instance();
    // Types and methods are looked up by string, so each name must match its registration letter
    // for letter; nested types are joined with a plus sign. An empty method list checks the type
    // alone.
    struct Entry {
        const char* type;
        std::vector<const char*> methods;
    } entries[] = {
        {"BF.Beeline", {"Set", "GetVerticalPoint", "GetParallelPoint", "GetAnglePoint", "GetDistancePoint"}},
        {"BF.Bezier", {"ResetPoint", "Release"}},
        {"BF.BezierUtil",
         {"GetControlPoint", "GetBezierList", "GetRandomControlPoint", "CalculateCubicBezierPoint"}},
        {"BF.PointNodes", {"GetPoint", "AddPath", "RemovePath", "RemovePoint"}},
        {"BF.PointNodes+Path", {}},
        {"BF.PointNodes+Block", {}},
        {"BF.MovePoints",
         {"AddPath", "ToggleMoveType", "RemovePath", "RemovePoint", "CheckVaild", "RandomLinkIndex"}},
        {"BF.MovePoints+Link", {}},
        {"BF.ArrivePoints", {"GetRandomPoint", "Free"}},
        {"BF.PositionPoints", {"RemovePoint", "RandomPoint"}},
        {"BF.FlyPoints", {"Build"}},
        {"BF.FlyPoints+Point", {}},
        {"BF.VisitorPoints", {"Init", "RandomBirthPoint"}},
    };
    for (const Entry& e : entries) {
        const rt::Type* t = reg.FindType(e.type);
        ASSERT_NE(t, nullptr) << e.type;
        for (const char* m : e.methods) EXPECT_NE(t->GetMethod(m), nullptr) << e.type << "." << m;
    }
}

// Init reads the data file through the resource set.
class VisitorFiles : public ::testing::Test {
protected:
    // The folders and resource state are shared by the whole process, so they are pointed at this
    // test's own folder and cleared first, and TearDown resets them for the next test.
    void SetUp() override {
        engine::EngineLog::SetConsole(false);
        engine::AppFolders::SetRoot(dir.path());
        engine::BuiltinFiles::UseFolder(dir / "package");
        ResourcesPath::Reset();
        BF::StreamingAssetLoad::Release();
    }
    void TearDown() override { packtest::ResetResourceWorld(); }
    packtest::TempDir dir;
};

TEST_F(VisitorFiles, InitReadsTheDataFile) {
    // The archive must exist before InitUnite looks for it. Its entries sit under Data/, while
    // Init is given the bare file name. The UTF-8 byte order mark must not spoil the count, and
    // its literal is split from the "2" because a hex escape would swallow that digit.
    packtest::MakeArchive(dir / "persistent/FullData.awb", {{"resoruce_config", "1.0"},
                                                            {"Data/birth.txt",
                                                             "\xEF\xBB\xBF"
                                                             "2\r\n4,5,1,1\r\n6,7,1,1\r\n"},
                                                            {"Data/broken.txt", "3\n4,5,1,1\n6,7"}});
    BF::ResourcesPack::InitUnite();
    ASSERT_TRUE(BF::ResourcesPack::IsVaild());
    testsupport::LogCapture log;
    VisitorPoints v;
    ASSERT_TRUE(v.Init("birth.txt"));
    EXPECT_EQ(v.birthRects, (std::vector<Rect>{{4, 5, 1, 1}, {6, 7, 1, 1}}));
    EXPECT_EQ(log.Errors(), 0u);
    EXPECT_FALSE(v.Init("broken.txt"));
    EXPECT_EQ(v.birthRects, (std::vector<Rect>{{4, 5, 1, 1}, {}}));
    // The count promises 3 areas and just 2 lines follow, but the short line is the error
    // reported.
    EXPECT_EQ(log.Errors("broken.txt: line 3 \"6,7\" has 2 fields"), 1u);
}
