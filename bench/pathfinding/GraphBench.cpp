// Waypoint graphs: the first shortest-route query (which enumerates every
// simple route, so its cost grows exponentially with the graph's
// connectivity) beside the first-found query on the same graphs. Each
// iteration starts from a fresh working object, so the link index is built
// and nothing is cached, as on the first query of a loaded scene.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pathfinding/PointNodes.h"

namespace {

using BF::PointNodes;

struct Graph {
    std::vector<engine::Vector3> points;
    std::vector<PointNodes::Path> paths;
    std::vector<PointNodes::Block> blocks;
    int32_t end = 0;
};

// A w × h lattice of waypoints one apart, each joined to its right and upper
// neighbour; the query runs corner to corner. A ladder is the 2 × n lattice.
Graph Lattice(int w, int h) {
    Graph g;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g.points.emplace_back(float(x), float(y), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (x + 1 < w) g.paths.emplace_back(i, i + 1);
            if (y + 1 < h) g.paths.emplace_back(i, i + w);
        }
    g.end = w * h - 1;
    return g;
}

double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

template <bool Shortest>
void Query(benchmark::State& state, Graph g) {
    {
        PointNodes::Imp imp(g.points, g.paths, g.blocks);
        imp.Init();
        const auto all = imp.Finds(0, g.end);
        state.counters["routes"] = all ? double(all->size()) : 0.0;
    }
    state.counters["nodes"] = double(g.points.size());
    for (auto _ : state) {
        PointNodes::Imp imp(g.points, g.paths, g.blocks);
        const auto route = Shortest ? imp.FindMin(0, g.end) : imp.Find(0, g.end);
        benchmark::DoNotOptimize(route);
    }
}

const bool registered = [] {
    struct Shape {
        const char* kind;
        int w, h;
    };
    const Shape shapes[] = {
        {"ladder", 5, 2}, {"ladder", 6, 2}, {"ladder", 8, 2}, {"ladder", 10, 2}, {"ladder", 12, 2},
        {"grid", 5, 2},   {"grid", 4, 3},   {"grid", 4, 4},   {"grid", 5, 4},    {"grid", 5, 5},
    };
    for (const Shape& s : shapes) {
        const std::string size = std::to_string(s.w * s.h);
        const Graph g = Lattice(s.w, s.h);
        benchmark::RegisterBenchmark(("graph/FindMin/" + std::string(s.kind) + "/" + size).c_str(),
                                     Query<true>, g)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("graph/Find/" + std::string(s.kind) + "/" + size).c_str(), Query<false>,
                                     g)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
