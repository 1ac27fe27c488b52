#pragma once
// A digest of many seeded searches on seeded grids (sides 16 to 256, wide
// and tall ones, blocked and weighted cells, both ways of reading the grid)
// under every option: formula, estimate, tie breaker, limit, direction table
// and a hexagon direction source. It folds in every route node and every
// expanded-cell count, so any change to which route a search finds, or to
// how much it expands, changes it.
#include <array>
#include <cstdint>
#include <random>

#include "GridFixture.h"
#include "astar/Help.h"
#include "astar/IPathFinder.h"

namespace astartest {

template <class Finder>
uint64_t RouteDigest() {
    static constexpr std::array<std::array<int8_t, 2>, 4> kRect4{{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    static constexpr std::array<std::array<int8_t, 2>, 6> kHexEven{
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}}};
    static constexpr std::array<std::array<int8_t, 2>, 6> kHexOdd{
        {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}}};
    const std::pair<int32_t, int32_t> sizes[] = {{16, 16}, {32, 32},   {64, 16},
                                                 {16, 64}, {128, 128}, {256, 256}};
    std::mt19937 rng(5);
    uint64_t digest = 1469598103934665603ull;
    const auto fold = [&](int64_t v) { digest = (digest ^ uint64_t(v)) * 1099511628211ull; };
    for (int round = 0; round < 24; ++round) {
        const auto [w, h] = sizes[size_t(round) % std::size(sizes)];
        TestGrid grid(w, h);
        const uint32_t density = rng() % 45;
        const bool weighted = rng() % 2;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                grid.Set(x, y, rng() % 100 < density ? 0 : weighted ? uint8_t(1 + rng() % 9) : 1);
        grid.exposeCells = rng() % 2;
        Finder f(&grid);
        for (int k = 0; k < 120; ++k) {
            const uint32_t option = rng() % 8;
            f.Formula(AStar::HeuristicFormula(1 + rng() % 7));
            f.HeuristicEstimate(int32_t(rng() % 4));
            f.TieBreaker(rng() % 3 == 0);
            f.SearchLimit(rng() % 4 == 0 ? int32_t(rng() % 200) : 20000);
            f.PunishChangeDirection(option == 3);
            f.Direction(option == 1 ? AStar::DirectionTable(kRect4) : AStar::Help::Rect8);
            if (option == 2)
                f.getDirection = [](int32_t, int32_t y) -> AStar::DirectionTable {
                    return y % 2 ? AStar::DirectionTable(kHexOdd) : AStar::DirectionTable(kHexEven);
                };
            else
                f.getDirection = nullptr;
            const AStar::Point2D s(int32_t(rng() % uint32_t(w)), int32_t(rng() % uint32_t(h)));
            AStar::Point2D e(int32_t(rng() % uint32_t(w)), int32_t(rng() % uint32_t(h)));
            if (rng() % 20 == 0) e = s;
            const auto* route = f.FindPath(s, e);
            fold(route ? int64_t(route->size()) : -1);
            if (route)
                for (const auto& n : *route) {
                    fold(n.X);
                    fold(n.Y);
                    fold(n.F);
                    fold(n.G);
                }
            fold(f.closeNodeCounter());
        }
    }
    return digest;
}

}  // namespace astartest
