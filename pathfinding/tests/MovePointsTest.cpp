/*
 * Exercises a graph of points joined by walking or jump links: editing it, looking links up,
 * searching for a route, and finding a position by distance along a found route. A test fills the
 * point and link arrays directly, then queries, and often edits and queries again to show that
 * answers follow the edit. Link order in the test data matters, because neighbour lists are built
 * from the last link to the first. Expected results are compared as index lists or short link
 * strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "LogCapture.h"
#include "core/containers/CombineKey.h"
#include "engine/math/Random.h"
#include "pathfinding/MovePoints.h"

using BF::MovePoints;
using BF::PositionNode;
using BF::PositionPath;
using engine::Vector2;
using engine::Vector3;

namespace {

struct LinkSpec {
    int start, end;
    bool jump = false;
};

// Writes straight into the arrays, so self-links, repeated pairs and missing points get in, which
// AddPath would have a chance to refuse. Call it before the first query, since nothing here drops
// a cache.
void Fill(MovePoints& mp, std::vector<Vector2> points, std::vector<LinkSpec> links) {
    for (auto p : points) mp.points.emplace_back(p.x, p.y, 0);
    for (auto l : links) mp.links.emplace_back(int16_t(l.start), int16_t(l.end), l.jump);
}

// A null path gives an empty list, so a missing route fails a comparison instead of crashing the
// test.
std::vector<int> Indices(const PositionPath* p) {
    std::vector<int> out;
    if (p)
        for (auto& n : p->points) out.push_back(n->index);
    return out;
}

// Writes each link in stored order and direction, "-" for walking and "~" for a jump, with a space
// after each: "2~3 1-0 ".
std::string Links(const MovePoints& mp) {
    std::string s;
    for (auto& l : mp.links)
        s += std::to_string(l.start) + (l.isJump ? "~" : "-") + std::to_string(l.end) + " ";
    return s;
}

using V = std::vector<int>;

}  // namespace

TEST(MovePoints, EditingOperations) {
    MovePoints mp;
    Fill(mp, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {});
    // Rows run in sequence on one object, so each expected string includes the effect of the rows
    // above it.
    struct Step {
        const char* op;
        int a, b;
        bool result;
        const char* links;
    } steps[] = {
        {"add", 2, 2, false, ""},
        {"add", -1, 3, false, ""},
        {"add", 2, 3, true, "2-3 "},
        {"add", 3, 2, false, "2-3 "},
        {"add", 65536 + 1, 0, true, "2-3 1-0 "},  // ends are taken as 16-bit
        {"toggle", 3, 2, true, "2~3 1-0 "},       // walking becomes a jump
        {"toggle", 2, 3, true, "1-0 "},           // a jump is removed
        {"toggle", 2, 3, false, "1-0 "},
        {"toggle", 1, 1, false, "1-0 "},
        {"toggle", -1, 0, false, "1-0 "},
        {"add", 0, 3, true, "1-0 0-3 "},
        {"remove", 3, 0, true, "1-0 "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.op << " " << s.a << "," << s.b);
        const std::string op = s.op;
        if (op == "add") {
            EXPECT_EQ(mp.AddPath(s.a, s.b), s.result);
        } else if (op == "toggle") {
            EXPECT_EQ(mp.ToggleMoveType(s.a, s.b), s.result);
        } else {
            // For a removal the remaining links are the check; the pair (3, 0) takes out the link
            // stored as 0-3.
            mp.RemovePath(s.a, s.b);
        }
        EXPECT_EQ(Links(mp), s.links);
    }
}

TEST(MovePoints, CheckVaildKeepsTheFirstOfEachPair) {
    struct Case {
        std::vector<LinkSpec> links;
        std::string kept;
        std::vector<std::string> errors;
    } cases[] = {
        {{{0, 1}, {1, 0}, {2, 2}}, "0-1 ", {"点2没有任何链接!"}},
        {{{0, 1}, {1, 2, true}, {2, 1}}, "0-1 1~2 ", {}},
        {{{3, 3}, {0, 1}}, "0-1 ", {"点2没有任何链接!"}},  // three indices named: 2 has no link
        {{}, "", {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // A new capture per row keeps the error counts from adding up across rows.
        testsupport::LogCapture log;
        MovePoints mp;
        Fill(mp, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, cases[i].links);
        mp.CheckVaild();
        EXPECT_EQ(Links(mp), cases[i].kept);
        // The exact count also pins silence: point 3 has no link in the first row, whose links
        // name just 0, 1 and 2, and is not reported.
        ASSERT_EQ(log.Errors(), cases[i].errors.size());
        for (auto& e : cases[i].errors) EXPECT_EQ(log.Errors(e), 1u);
    }
}

TEST(MovePoints, GetLinkEitherWayOrOutOfRange) {
    MovePoints mp;
    Fill(mp, {{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {2, 1, true}});
    EXPECT_FALSE(mp.GetLink(1, 0).isJump);
    // Asked as (1, 0), the answer is still the link as stored, starting at 0.
    EXPECT_EQ(mp.GetLink(1, 0).start, 0);
    EXPECT_TRUE(mp.GetLink(1, 2).isJump);
    EXPECT_EQ(mp.GetLink(2, 1).key(), BF::CombineKey::CombineInt(2, 1));
    EXPECT_THROW(mp.GetLink(0, 2), std::out_of_range);
    // The table follows edits.
    mp.AddPath(0, 2);
    // The lookups above ran before the pair 0-2 existed, so a table kept from then would throw
    // here.
    EXPECT_FALSE(mp.GetLink(2, 0).isJump);
}

TEST(MovePoints, NodeMapRunsLinksLastToFirst) {
    testsupport::LogCapture log;
    MovePoints mp;
    Fill(mp, {{0, 0}, {1, 0}, {0, 1}, {5, 5}}, {{0, 1}, {0, 2}, {0, 9}, {2, 1}});
    const auto& nodes = mp.currentLink();
    EXPECT_EQ(log.Errors("names a point that does not exist"), 1u);
    ASSERT_EQ(nodes.at(0)->links.size(), 2u);
    // 0-2 comes after 0-1 in the array and so is met first; 0-9 is logged and adds no neighbour.
    EXPECT_EQ(nodes.at(0)->links[0]->index, 2);
    EXPECT_EQ(nodes.at(0)->links[1]->index, 1);
    EXPECT_EQ(mp.GetPositionNode(3), nullptr);

    // A fixed seed makes the draws repeatable. With two neighbours about 150 of the 300 fall on
    // each, so 100 leaves a wide margin.
    engine::Random::InitState(21);
    std::map<int, int> seen;
    for (int i = 0; i < 300; ++i) ++seen[mp.RandomLinkIndex(0)];
    // Checked before seen[1] and seen[2], because reading a missing key would insert it and change
    // the size.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[1], 100);
    EXPECT_GT(seen[2], 100);
    EXPECT_EQ(mp.RandomLinkIndex(3), -1);
    EXPECT_EQ(log.Errors("no link"), 1u);
}

TEST(MovePoints, FindPathCachesBothDirections) {
    testsupport::LogCapture log;
    MovePoints mp;
    // 0 (0,0) - 1 (3,0) - 2 (3,4); the node order makes the search take 0 -> 1 -> 2.
    Fill(mp, {{0, 0}, {3, 0}, {3, 4}, {9, 9}}, {{1, 2}, {0, 1}});
    auto forward = mp.FindPath(0, 2);
    ASSERT_TRUE(forward);
    // The extra parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ(Indices(forward.get()), (V{0, 1, 2}));
    EXPECT_FLOAT_EQ(forward->totalDis, 7);
    // Three nodes make two segments; entry i runs from node i to node i + 1, here 3 and then 4.
    ASSERT_EQ(forward->lengths.size(), 2u);
    EXPECT_FLOAT_EQ(forward->lengths[1], 4);
    EXPECT_FLOAT_EQ(forward->dirs[1].y, 1);

    auto backward = mp.FindPath(2, 0);
    ASSERT_TRUE(backward);
    EXPECT_NE(backward, forward);  // a reversed clone
    EXPECT_EQ(Indices(backward.get()), (V{2, 1, 0}));
    // Reversing swaps the order and the signs: (1, 0), (0, 1) becomes (0, -1), (-1, 0).
    EXPECT_FLOAT_EQ(backward->dirs[0].y, -1);
    EXPECT_FLOAT_EQ(backward->dirs[1].x, -1);
    EXPECT_EQ(mp.FindPath(0, 2), forward);  // from the cache
    EXPECT_EQ(log.Errors(), 0u);

    // No route: logged once; both directions answer null from then on.
    EXPECT_EQ(mp.FindPath(0, 3), nullptr);
    EXPECT_EQ(mp.FindPath(0, 3), nullptr);
    EXPECT_EQ(mp.FindPath(3, 0), nullptr);
    EXPECT_EQ(log.Errors("0->3 not find!"), 1u);
    EXPECT_EQ(log.Errors(), 1u);

    // An edit drops the caches: the new link is walked.
    mp.AddPath(2, 3);
    auto longer = mp.FindPath(0, 3);
    ASSERT_TRUE(longer);
    EXPECT_EQ(Indices(longer.get()), (V{0, 1, 2, 3}));
    // Paths taken before the edit still read their nodes.
    EXPECT_EQ(forward->GetLastPoint()->index, 2);
    // Node 2 had neighbours when the path was found. After the edit a held path keeps its nodes
    // and their indices, but not their links, so it can't be used to walk the graph further.
    EXPECT_TRUE(forward->GetLastPoint()->links.empty());
}

TEST(PositionPath, GetPointByDistance) {
    MovePoints mp;
    // 0 (0,0) - 1 (4,0) - 2 (4,0) - 3 (4,3): segment 1 has no length.
    Fill(mp, {{0, 0}, {4, 0}, {4, 0}, {4, 3}}, {{2, 3}, {1, 2}, {0, 1}});
    auto path = mp.FindPath(0, 3);
    ASSERT_TRUE(path);
    ASSERT_EQ(Indices(path.get()), (V{0, 1, 2, 3}));
    EXPECT_EQ(path->dirs[1].x, 0);  // a zero-length segment has direction (0, 0)
    EXPECT_EQ(path->dirs[1].y, 0);
    EXPECT_FLOAT_EQ(path->totalDis, 7);

    std::vector<int> asked;
    // Records the node index passed to the callback, which is the node at the far end of the
    // segment holding the point.
    auto note = [&](int32_t i) {
        asked.push_back(i);
        return true;
    };
    struct Case {
        float distance;
        bool end;
        Vector2 point, dir;
        int asked;
    } cases[] = {
        {0, false, {0, 0}, {1, 0}, 1},
        {2.5f, false, {2.5f, 0}, {1, 0}, 1},
        {4, false, {4, 0}, {1, 0}, 1},
        {5, false, {4, 1}, {0, 1}, 3},
        {7, false, {4, 3}, {0, 1}, 3},
        {7.5f, true, {4, 3}, {0, 1}, 3},  // past the end: the last node and direction
    };
    // Segment lengths are 4, 0 and 3. Distance 5 leaves 1 after the first two, giving (4, 1) on
    // the way to node 3; distance exactly 4 stays on the first segment and asks about node 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        asked.clear();
        Vector2 p, d;
        EXPECT_EQ(path->GetPoint(c.distance, note, p, d), c.end);
        EXPECT_NEAR(p.x, c.point.x, 1e-5);
        EXPECT_NEAR(p.y, c.point.y, 1e-5);
        EXPECT_NEAR(d.x, c.dir.x, 1e-5);
        EXPECT_NEAR(d.y, c.dir.y, 1e-5);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.asked);
    }
    // A refusal stops the point at (0, 0).
    Vector2 p(9, 9), d(9, 9);
    EXPECT_FALSE(path->GetPoint(
        2, [](int32_t) { return false; }, p, d));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(d.x, 0);
    // A refusal also wins past the end: 100 exceeds the length of 7, yet the result is false.
    EXPECT_FALSE(path->GetPoint(
        100, [](int32_t) { return false; }, p, d));
    EXPECT_EQ(p.y, 0);

    auto copy = path->Clone();
    // The clone has its own node order, so reversing or releasing it leaves the source path as it
    // was.
    copy->Reverse();
    EXPECT_EQ(copy->points.front()->index, 3);
    EXPECT_FLOAT_EQ(copy->totalDis, 7);
    EXPECT_EQ(path->points.front()->index, 0);
    copy->Release();
    EXPECT_TRUE(copy->points.empty());
    EXPECT_EQ(copy->totalDis, 0);
    EXPECT_EQ(copy->GetLastPoint(), nullptr);
    EXPECT_EQ((PositionPath::Copy(std::vector<float>{1, 2})), (std::vector<float>{1, 2}));
}

TEST(MovePoints, RemovePointRenumbersLinks) {
    testsupport::LogCapture log;
    MovePoints mp;
    Fill(mp, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 1}, {1, 2}, {2, 3}, {0, 3}});
    // Fills the caches first, so the search after the removal would expose a stale route.
    ASSERT_TRUE(mp.FindPath(0, 2));
    mp.RemovePoint(1);
    // Links touching point 1 go and higher indices drop by one: 2-3 becomes 1-2 and 0-3 becomes
    // 0-2. The old points 2 and 3 are now 1 and 2, so the route from 0 to 1 runs through 2.
    EXPECT_EQ(Links(mp), "1-2 0-2 ");
    EXPECT_EQ(mp.points.size(), 3u);
    EXPECT_EQ(Indices(mp.FindPath(0, 1).get()), (V{0, 2, 1}));
    mp.RemovePoint(7);
    EXPECT_EQ(log.Errors("does not exist"), 1u);
}
