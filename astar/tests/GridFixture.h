#pragma once
// Small grids for the finder tests: drawn as text ('.' cost 1, '#' blocked,
// '2'..'9' that cost) or filled in code. Every read is checked to lie inside
// the grid; a read outside fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "astar/IPathData.h"
#include "astar/IPathFinder.h"
#include "astar/PathFinderNode.h"
#include "astar/Point2D.h"

namespace AStar {
inline void PrintTo(const Point2D& p, std::ostream* os) {
    *os << p.ToString();
}
inline void PrintTo(const PathFinderNode& n, std::ostream* os) {
    *os << "{" << n.X << "," << n.Y << " <- " << n.PX << "," << n.PY << " F" << n.F << " G" << n.G << "}";
}
}  // namespace AStar

namespace astartest {

class TestGrid final : public AStar::IPathData {
public:
    TestGrid(int32_t width, int32_t height, uint8_t fill = 1)
        : width_(width), height_(height), cells_(size_t(width) * size_t(height), fill) {}
    explicit TestGrid(const std::vector<std::string>& rows)
        : TestGrid(rows.empty() ? 0 : int32_t(rows[0].size()), int32_t(rows.size())) {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) {
                const char c = rows[size_t(y)][size_t(x)];
                Set(x, y, c == '#' ? 0 : c == '.' ? 1 : uint8_t(c - '0'));
            }
    }
    ~TestGrid() override { EXPECT_EQ(outsideReads.load(), 0) << "the grid was read outside its sides"; }

    int32_t x() const override { return width_; }
    int32_t y() const override { return height_; }
    uint8_t operator()(int32_t x, int32_t y) const override {
        ++reads;
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            ++outsideReads;
            return 0;
        }
        return cells_[size_t(y) * size_t(width_) + size_t(x)];
    }
    // With exposeCells the finder may read the costs array in place of the indexer.
    const uint8_t* Cells() const override { return exposeCells ? cells_.data() : nullptr; }
    void Set(int32_t x, int32_t y, uint8_t v) { cells_[size_t(y) * size_t(width_) + size_t(x)] = v; }
    uint8_t At(int32_t x, int32_t y) const { return cells_[size_t(y) * size_t(width_) + size_t(x)]; }

    bool exposeCells = false;
    mutable std::atomic<long> reads{0};
    mutable std::atomic<long> outsideReads{0};

private:
    int32_t width_, height_;
    std::vector<uint8_t> cells_;
};

// The cells of a route, in the route's order.
inline std::vector<AStar::Point2D> Cells(const std::vector<AStar::PathFinderNode>* route) {
    std::vector<AStar::Point2D> out;
    if (route)
        for (const auto& n : *route) out.push_back({n.X, n.Y});
    return out;
}

// A route runs from end to start, each node naming the next one as its
// parent, each step one row of the direction table (asked at the cell the
// step leaves), never onto a blocked cell.
inline void ExpectRoute(const std::vector<AStar::PathFinderNode>* route, const TestGrid& grid,
                        AStar::Point2D start, AStar::Point2D end, const AStar::IPathFinder& finder) {
    ASSERT_NE(route, nullptr);
    ASSERT_FALSE(route->empty());
    EXPECT_EQ(route->front().X, end.X);
    EXPECT_EQ(route->front().Y, end.Y);
    EXPECT_EQ(route->back().X, start.X);
    EXPECT_EQ(route->back().Y, start.Y);
    EXPECT_EQ(route->back().PX, start.X);
    EXPECT_EQ(route->back().PY, start.Y);
    for (size_t i = 0; i + 1 < route->size(); ++i) {
        const auto& n = (*route)[i];
        const auto& p = (*route)[i + 1];
        EXPECT_EQ(n.PX, p.X) << "node " << i;
        EXPECT_EQ(n.PY, p.Y) << "node " << i;
        EXPECT_NE(grid.At(n.X, n.Y), 0) << "blocked cell " << n.ToString();
        bool step = false;
        for (const auto& d : finder.GetDirection(p.X, p.Y)) step |= p.X + d[0] == n.X && p.Y + d[1] == n.Y;
        EXPECT_TRUE(step) << p.ToString() << " -> " << n.ToString() << " is no step of the direction table";
    }
}

}  // namespace astartest
