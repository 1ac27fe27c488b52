#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "LogCapture.h"
#include "pathfinding/PointNodes.h"

using BF::PointNodes;
using BF::PositionNode;
using engine::Vector2;
using engine::Vector3;
using Imp = PointNodes::Imp;

namespace {

// A graph of planar waypoints, its segments and blocks, and its Imp.
struct Graph {
    std::vector<Vector3> points;
    std::vector<PointNodes::Path> paths;
    std::vector<PointNodes::Block> blocks;
    Imp imp{points, paths, blocks};

    Graph(std::vector<Vector2> pts, std::vector<std::pair<int, int>> segs,
          std::vector<PointNodes::Block> blks = {}) {
        for (auto p : pts) points.emplace_back(p.x, p.y, 0);
        for (auto [s, e] : segs) paths.emplace_back(s, e);
        blocks = std::move(blks);
        imp.Init();
    }
};

// The waypoint indices of a route held by pointer or shared answer.
template <class RouteHandle>
std::vector<int> Indices(const RouteHandle& r) {
    std::vector<int> out;
    if (r)
        for (const PositionNode* n : *r) out.push_back(n->index);
    return out;
}

using V = std::vector<int>;

// 0 (0,0) - 1 (1,0) - 2 (2,0) and the direct 0 - 2: both ways are 2 long.
Graph Triangle() {
    return Graph({{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 2}, {0, 2}});
}

// Find(0, 3) takes the long way over 1 (tried first); the short way is over 2.
Graph Detour() {
    return Graph({{0, 0}, {0, 5}, {1, 0}, {2, 0}}, {{0, 1}, {1, 3}, {0, 2}, {2, 3}});
}

}  // namespace

TEST(PointNodes, TriangleInEitherCallOrder) {
    for (bool findFirst : {false, true}) {
        SCOPED_TRACE(findFirst ? "Find first" : "FindMin first");
        Graph g = Triangle();
        if (findFirst) {
            EXPECT_EQ(Indices(g.imp.Find(0, 2)), (V{0, 2}));
        }
        EXPECT_EQ(Indices(g.imp.FindMin(0, 2)), (V{0, 1, 2}));  // equal lengths: discovered first
        EXPECT_EQ(Indices(g.imp.Find(0, 2)), (V{0, 2}));        // the direct link is taken first
        EXPECT_EQ(Indices(g.imp.FindMin(0, 2)), (V{0, 1, 2}));  // from its cache
    }
}

TEST(PointNodes, FindMinIsShortestWhateverRanFirst) {
    for (bool findFirst : {false, true}) {
        SCOPED_TRACE(findFirst ? "Find first" : "FindMin first");
        Graph g = Detour();
        if (findFirst) {
            EXPECT_EQ(Indices(g.imp.Find(0, 3)), (V{0, 1, 3}));
        }
        EXPECT_EQ(Indices(g.imp.FindMin(0, 3)), (V{0, 2, 3}));
        EXPECT_EQ(Indices(g.imp.Find(0, 3)), (V{0, 1, 3}));
    }
}

TEST(PointNodes, EqualLengthsFirstDiscoveredWins) {
    // The unit square 0 (0,0), 1 (1,0), 2 (1,1), 3 (0,1): both ways from 0 to 2 are 2 long.
    const std::vector<Vector2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        std::vector<std::pair<int, int>> segments;
        V shortest;
    } cases[] = {
        {{{0, 1}, {1, 2}, {0, 3}, {3, 2}}, {0, 1, 2}},
        {{{0, 3}, {3, 2}, {0, 1}, {1, 2}}, {0, 3, 2}},
        {{{3, 2}, {0, 3}, {1, 2}, {0, 1}}, {0, 3, 2}},  // node 0 links to 3 first
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Graph g(square, cases[i].segments);
        EXPECT_EQ(Indices(g.imp.FindMin(0, 2)), cases[i].shortest);
        const Imp::RoutesRef all = g.imp.Finds(0, 2);
        ASSERT_NE(all, nullptr);
        ASSERT_EQ(all->size(), 2u);
        EXPECT_EQ(Indices(&(*all)[0]), cases[i].shortest);  // discovery order
    }
}

TEST(PointNodes, SearchEdgeCases) {
    testsupport::LogCapture log;
    Graph g({{0, 0}, {1, 0}, {2, 0}, {5, 5}, {6, 5}}, {{0, 1}, {1, 2}, {0, 2}, {3, 4}});
    // Equal ends: the empty route, cached nowhere.
    const Imp::RouteRef same = g.imp.FindMin(3, 3);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(same->empty());
    EXPECT_EQ(same.get(), &Imp::Emptys);
    // Two islands: no route, and null again from the cache.
    EXPECT_EQ(g.imp.FindMin(0, 4), nullptr);
    EXPECT_EQ(g.imp.FindMin(0, 4), nullptr);
    EXPECT_EQ(g.imp.Find(0, 4), nullptr);
    EXPECT_EQ(g.imp.Finds(0, 4), nullptr);
    std::vector<Vector2> out;
    EXPECT_FALSE(g.imp.FindPath(0, 4, out));
    EXPECT_FALSE(g.imp.FindPath(0, 4).has_value());
    EXPECT_EQ(log.Errors(), 0u);
    // A start outside the graph.
    EXPECT_EQ(g.imp.FindMin(9, 0), nullptr);
    EXPECT_EQ(g.imp.Find(9, 0), nullptr);
    EXPECT_EQ(log.Errors("9 not find!"), 1u);

    // Every simple route, in discovery order, and as positions.
    const Imp::RoutesRef all = g.imp.Finds(0, 2);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(Indices(&(*all)[0]), (V{0, 1, 2}));
    EXPECT_EQ(Indices(&(*all)[1]), (V{0, 2}));
    auto positions = g.imp.FindPath(0, 2);
    ASSERT_TRUE(positions.has_value());
    ASSERT_EQ(positions->size(), 2u);
    EXPECT_EQ((*positions)[0][1].x, 1);
    ASSERT_TRUE(g.imp.FindPath(0, 2, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].x, 2);
    EXPECT_FLOAT_EQ(PositionNode::GetDistance((*all)[0]), 2);
    // The node-map forms of the searches.
    const Imp::MapRef linksRef = g.imp.currentLinks();
    const PositionNode::Map& links = *linksRef;
    EXPECT_EQ(PositionNode::Finds(links, 0, 2).size(), 2u);
    const PositionNode::Route shortest = PositionNode::FindMin(links, 0, 2);
    EXPECT_EQ(Indices(&shortest), (V{0, 1, 2}));
    EXPECT_TRUE(PositionNode::FindMin(links, 9, 2).empty());
    PositionNode::Route first;
    EXPECT_TRUE(PositionNode::Find(links, 0, 2, first));
    EXPECT_EQ(Indices(&first), (V{0, 2}));
    EXPECT_FALSE(PositionNode::Find(links, 0, 4, first));
    EXPECT_TRUE(first.empty());
}

TEST(PointNodes, LinkIndexSkipsMissingPointsAndRepeatedPairs) {
    testsupport::LogCapture log;
    Graph g({{0, 0}, {1, 0}, {2, 0}}, {{0, 1}, {1, 0}, {1, 7}, {-1, 2}, {2, 2}, {1, 2}},
            {{4, 2, 1}, {5, 0, 2}});
    EXPECT_EQ(log.Errors("names a point that does not exist"), 2u);  // from Init: (1, 7) and (-1, 2)
    log.Clear();
    const Imp::MapRef linksRef = g.imp.currentLinks();
    const PositionNode::Map& links = *linksRef;
    EXPECT_EQ(log.Errors("repeats a pair"), 2u);  // (1, 0) and the block (2, 1)
    EXPECT_EQ(log.Errors("names a point"), 2u);   // skipped again by the index
    EXPECT_EQ(log.Errors("joins a point to itself"), 1u);
    ASSERT_EQ(links.size(), 3u);
    ASSERT_EQ(links.at(1)->links.size(), 2u);
    EXPECT_EQ(links.at(1)->links[0]->index, 0);  // the first link kept, in link order
    EXPECT_EQ(links.at(1)->links[1]->index, 2);
    ASSERT_EQ(links.at(0)->links.size(), 2u);
    EXPECT_EQ(links.at(0)->links[1]->index, 2);  // the block comes after the segments
    EXPECT_EQ(Indices(g.imp.FindMin(0, 2)), (V{0, 1, 2}));
    ASSERT_NE(g.imp.FindBlock(2, 0), nullptr);
    EXPECT_EQ(g.imp.FindBlock(2, 0)->terrainId, 5);
    EXPECT_EQ(g.imp.FindBlock(0, 1), nullptr);
}

TEST(PointNodes, NearestSegment) {
    testsupport::LogCapture log;
    // 0: (4,0)-(4,4), 1: (0,0)-(4,0), 2: (0,0)-(4,4), 3: (10,0)-(10,4), 4: (0,0)-(0,4).
    Graph g({{0, 0}, {4, 0}, {4, 4}, {10, 0}, {10, 4}, {0, 4}}, {{1, 2}, {0, 1}, {0, 2}, {3, 4}, {0, 5}});
    struct Case {
        Vector2 position;
        int segment;
        float d;
    } cases[] = {
        {{4, 0}, 0, 0},                // on a waypoint: the first segment whose box holds it, d = 0
        {{4.005f, 0.05f}, 0, 0},       // within 0.1 of its start
        {{4, 4}, 0, 4},                // at the end: d = the length
        {{1, 1}, 2, std::sqrt(2.0f)},  // on the diagonal
        {{2, -1}, 1, 2},               // below segment 1: the perpendicular foot (2, 0)
        {{-0.5f, 3}, 4, 3},            // beside segment 4: foot (0, 3)
        {{20, 20}, 3, 4},              // far away: feet clamped to the ends, (10, 4) nearest
        {{-6, -8}, 1, 0},              // clamped to the shared start (0, 0): the first such wins
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        float d = -1;
        const Imp::PathRef p = g.imp.GetNearPoint(cases[i].position, d);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->start, g.paths[size_t(cases[i].segment)].start);  // segments join distinct pairs
        EXPECT_EQ(p->end, g.paths[size_t(cases[i].segment)].end);
        EXPECT_NEAR(d, cases[i].d, 1e-4);
    }
    EXPECT_EQ(log.Errors(), 0u);

    // Lines at 0 degrees are parallel: "xxx", the intersection taken as (0, 0).
    Graph one({{1, 1}, {5, 1}}, {{0, 1}});
    one.imp.angleOffset = 0;
    float d = -1;
    ASSERT_NE(one.imp.GetNearPoint({3, 4}, d), nullptr);
    EXPECT_EQ(log.Errors("xxx"), 1u);
    EXPECT_NEAR(d, 0, 1e-5);  // (0, 0) lies nearer the start

    Graph none({{0, 0}}, {});
    EXPECT_EQ(none.imp.GetNearPoint({1, 1}, d), nullptr);
}

TEST(PointNodes, GetPointAlongSegments) {
    Graph g({{0, 0}, {3, 4}}, {{0, 1}});
    EXPECT_FLOAT_EQ(g.paths[0].distance, 5);
    EXPECT_FLOAT_EQ(g.paths[0].sqrMagnitude, 25);
    EXPECT_FLOAT_EQ(g.paths[0].dir.x, 0.6f);
    Vector3 dir;
    const Vector3 p = g.imp.GetPoint(g.paths[0], dir, 2.5f);
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.y, 2);
    EXPECT_FLOAT_EQ(dir.y, 0.8f);
    EXPECT_EQ(g.paths[0].ToString(), "0->1");

    // A zero-length segment has no direction.
    Graph zero({{2, 2}, {2, 2}}, {{0, 1}});
    EXPECT_EQ(zero.paths[0].dir.x, 0);
    EXPECT_EQ(zero.paths[0].dir.y, 0);
}

TEST(PointNodes, EditingRenumbersAndDropsTheCaches) {
    // RemovePoint(2) on segments (1, 3) and (2, 4): the second goes, the first becomes (1, 2).
    std::vector<Vector2> five{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    Graph g(five, {{1, 3}, {2, 4}}, {{7, 3, 4}, {8, 2, 0}, {9, 0, 1}});
    g.imp.RemovePoint(2);
    ASSERT_EQ(g.points.size(), 4u);
    EXPECT_EQ(g.points[2].x, 3);
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_EQ(g.paths[0].start, 1);
    EXPECT_EQ(g.paths[0].end, 2);
    // Blocks like segments: the one touching 2 goes, (3, 4) becomes (2, 3).
    ASSERT_EQ(g.blocks.size(), 2u);
    EXPECT_EQ(g.blocks[0].firstIndex, 2);
    EXPECT_EQ(g.blocks[0].secondIndex, 3);
    EXPECT_EQ(g.blocks[1].terrainId, 9);

    testsupport::LogCapture log;
    g.imp.RemovePoint(4);
    EXPECT_EQ(log.Errors("does not exist"), 1u);

    // Searches after an edit see the edited graph.
    Graph d = Detour();
    EXPECT_EQ(Indices(d.imp.FindMin(0, 3)), (V{0, 2, 3}));
    EXPECT_EQ(Indices(d.imp.Find(0, 3)), (V{0, 1, 3}));
    d.imp.RemovePath(3, 2);
    EXPECT_EQ(Indices(d.imp.FindMin(0, 3)), (V{0, 1, 3}));
    d.imp.RemovePath(1, 3);
    EXPECT_EQ(d.imp.Find(0, 3), nullptr);
    d.imp.AddPath(0, 3);
    EXPECT_EQ(Indices(d.imp.Find(0, 3)), (V{0, 3}));
    EXPECT_FLOAT_EQ(d.paths.back().distance, 2);  // a new segment is measured at once
    // Ignored additions.
    const size_t n = d.paths.size();
    d.imp.AddPath(3, 0);
    d.imp.AddPath(-1, 2);
    d.imp.AddPath(2, 2);
    EXPECT_EQ(d.paths.size(), n);
}

TEST(PointNodes, ComponentForwardsToItsImp) {
    PointNodes nodes;
    nodes.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    nodes.paths = {{1, 3}, {2, 4}};
    nodes.IMP().Init();
    nodes.RemovePoint(2);  // writes the shortened array back into the component
    EXPECT_EQ(nodes.points.size(), 4u);
    EXPECT_EQ(nodes.paths[0].end, 2);
    EXPECT_EQ(Indices(nodes.FindMin(1, 2)), (V{1, 2}));
}

TEST(PointNodes, QueriesFromTwoThreads) {
    Graph g = Detour();
    std::atomic<int> wrong{0};
    auto run = [&] {
        for (int i = 0; i < 2000; ++i) {
            if (Indices(g.imp.FindMin(0, 3)) != V{0, 2, 3}) ++wrong;
            if (Indices(g.imp.Find(3, 0)).size() != 3) ++wrong;
            float d;
            if (!g.imp.GetNearPoint({0.5f, 0.1f}, d)) ++wrong;
        }
    };
    std::thread other(run);
    run();
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PointNodes, AnswersOutliveEdits) {
    // Answers taken before an edit still read as they were: the routes keep
    // the link index they were found in; segments and blocks are copies.
    struct Edit {
        const char* name;
        void (*run)(Graph&);
    } edits[] = {
        {"RemovePath", [](Graph& g) { g.imp.RemovePath(2, 3); }},
        {"AddPath",
         [](Graph& g) {
             for (int a = 0; a < 4; ++a)
                 for (int b = a + 1; b < 4; ++b) g.imp.AddPath(a, b);
         }},
        {"RemovePoint", [](Graph& g) { g.imp.RemovePoint(0); }},
        {"Reset",
         [](Graph& g) {
             g.points.clear();
             g.paths.clear();
             g.blocks.clear();
             g.paths.shrink_to_fit();
             g.blocks.shrink_to_fit();
             g.imp.Reset(g.points, g.paths, g.blocks);
         }},
    };
    testsupport::LogCapture log;  // the block repeats the pair (2, 3)
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        Graph g = Detour();
        g.blocks = {{6, 2, 3}};
        g.paths.shrink_to_fit();
        g.blocks.shrink_to_fit();
        auto shortest = g.imp.FindMin(0, 3);
        auto first = g.imp.Find(3, 0);
        auto all = g.imp.Finds(0, 3);
        float d = -1;
        auto segment = g.imp.GetNearPoint({0, 2}, d);
        auto block = g.imp.FindBlock(3, 2);
        auto links = g.imp.currentLinks();
        ASSERT_TRUE(shortest && first && all && segment && block);

        edit.run(g);

        EXPECT_EQ(Indices(shortest), (V{0, 2, 3}));
        EXPECT_EQ(Indices(first), (V{3, 1, 0}));
        ASSERT_EQ(all->size(), 2u);
        EXPECT_EQ(Indices(&(*all)[1]), (V{0, 2, 3}));
        EXPECT_FLOAT_EQ(PositionNode::GetDistance((*all)[0]), 5 + std::sqrt(29.0f));
        EXPECT_EQ((*shortest)[1]->links.size(), 2u);  // the old index is whole
        EXPECT_EQ(segment->start, 0);
        EXPECT_EQ(segment->end, 1);
        EXPECT_FLOAT_EQ(segment->distance, 5);
        EXPECT_EQ(block->terrainId, 6);
        EXPECT_EQ(links->size(), 4u);
    }
}
