// The grid A* (PathFinderFast) against a plain A* written here: a
// std::priority_queue of (f, cell), a float g per cell reset per search,
// diagonals of cost sqrt(2), the octile estimate and no corner cutting. The
// plain A* also gives each pair's octile optimum. Grids of 128^2 to 1024^2:
// open, 20 % and 35 % seeded obstacles, and a maze; seeded pairs of cells in
// one 4-connected region (reachable for both searches).
//
// Counters: expanded cells per search, searches/s, sec_per_cell (time per
// expanded cell), allocs_per_search (after warm-up); for the finder also
// capped (share of searches that passed the search limit) and length_ratio
// (octile length of its route over the optimum, found routes only).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/AllocCounter.h"
#include "astar/PathFinderFast.h"

namespace {

using AStar::Point2D;

// Times two searches over the same cached grids and pairs of cells; the benchmarks are registered
// during static initialisation. The first benchmark to ask for a shape and size builds its Setup:
// the cells are filled, the largest connected region is found, pairs are drawn from it and the
// plain search solves each pair once. Later runs of that shape and size reuse the Setup, so the
// finder's length ratio and the plain search's expanded count both rest on that one solving. The
// finder's other counters come from an untimed pass ahead of the timed loop.
enum class Kind { Open, Random20, Random35, Maze };
const char* KindName(Kind k) {
    switch (k) {
        case Kind::Open:
            return "open";
        case Kind::Random20:
            return "random20";
        case Kind::Random35:
            return "random35";
        case Kind::Maze:
            return "maze";
    }
    // Reached only for a value outside the enumerators, since each named one returns above.
    return "?";
}

// A square grid, so x() and y() both give side. Whoever sets side must also size cells to side *
// side, because all indexing relies on that.
struct Grid final : AStar::IPathData {
    int32_t side = 0;
    std::vector<uint8_t> cells;  // 1 open, 0 blocked, row-major
    int32_t x() const override { return side; }
    int32_t y() const override { return side; }
    // Unchecked: x and y must lie in 0 to side - 1. Open below is the checked form.
    uint8_t operator()(int32_t x, int32_t y) const override {
        return cells[size_t(y) * size_t(side) + size_t(x)];
    }
    const uint8_t* Cells() const override { return cells.data(); }
    bool Open(int32_t x, int32_t y) const {
        // The range tests come first and short-circuit, so an off-grid cell counts as blocked and
        // is never read. Neighbour loops can therefore step over the edge without tests of their
        // own.
        return x >= 0 && y >= 0 && x < side && y < side && cells[size_t(y) * size_t(side) + size_t(x)] != 0;
    }
};

// A perfect maze: rooms on odd cells, walls knocked through by a seeded
// depth-first walk.
void CarveMaze(Grid& g, std::mt19937& rng) {
    // Everything starts as wall, because a room cell still at 0 also means "not visited yet" to
    // the walk below. The cells must already be sized.
    std::fill(g.cells.begin(), g.cells.end(), 0);
    // Side 128 gives 63 rooms a row, on cells 1, 3, ... 125; row and column 0, 126 and 127 stay
    // wall.
    const int32_t rooms = (g.side - 1) / 2;
    auto cell = [&](int32_t rx, int32_t ry) -> uint8_t& {
        return g.cells[size_t(2 * ry + 1) * size_t(g.side) + size_t(2 * rx + 1)];
    };
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    cell(0, 0) = 1;
    const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        auto [rx, ry] = stack.back();
        int options[4], n = 0;
        for (int d = 0; d < 4; ++d) {
            const int32_t nx = rx + dirs[d][0], ny = ry + dirs[d][1];
            if (nx >= 0 && ny >= 0 && nx < rooms && ny < rooms && cell(nx, ny) == 0) options[n++] = d;
        }
        // Dead end: step back to the room before. Each room is pushed once, so the walk ends after
        // the first room is popped, with every room opened.
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        // n is at least 1 here, so the remainder is defined.
        const int d = options[rng() % uint32_t(n)];
        const int32_t nx = rx + dirs[d][0], ny = ry + dirs[d][1];
        // One step from the room's cell is the wall between, two steps the next room. Going east
        // from room (0, 0), at cell (1, 1), opens wall (2, 1), then room (1, 0) at cell (3, 1).
        g.cells[size_t(2 * ry + 1 + dirs[d][1]) * size_t(g.side) + size_t(2 * rx + 1 + dirs[d][0])] = 1;
        cell(nx, ny) = 1;
        stack.push_back({nx, ny});
    }
}

// The largest 4-connected open region (so both searches can reach every pair).
std::vector<int32_t> LargestRegion(const Grid& g) {
    // label is -1 until a flood fill reaches the cell; blocked cells keep -1.
    std::vector<int32_t> label(g.cells.size(), -1), best, current;
    int32_t next = 0;
    for (size_t i = 0; i < g.cells.size(); ++i) {
        if (g.cells[i] == 0 || label[i] >= 0) continue;
        current.clear();
        current.push_back(int32_t(i));
        label[i] = next;
        // current is both the queue and the finished region. It grows inside the loop, so it is
        // walked by index: push_back may move the storage and would invalidate iterators.
        for (size_t k = 0; k < current.size(); ++k) {
            const int32_t c = current[k], x = c % g.side, y = c / g.side;
            const int32_t n[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (auto& p : n)
                if (g.Open(p[0], p[1]) && label[size_t(p[1] * g.side + p[0])] < 0) {
                    // Labelled when queued, not when visited, so a cell with several open
                    // neighbours enters the region once.
                    label[size_t(p[1] * g.side + p[0])] = next;
                    current.push_back(p[1] * g.side + p[0]);
                }
        }
        // Strictly larger, so on a tie the region met first in row order stays. A grid with no
        // open cell returns an empty list.
        if (current.size() > best.size()) best = current;
        ++next;
    }
    return best;
}

// v must not be empty, as the result of min_element is dereferenced unchecked.
double Min(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// The plain A*.
class NaiveAStar {
public:
    // Keeps a reference to g and sizes both arrays once, so g must outlive this object and keep
    // its size.
    explicit NaiveAStar(const Grid& g) : g_(g), gs_(g.cells.size()), closed_(g.cells.size()) {}

    // The octile length of the best route (no corner cutting), or -1.
    float Find(Point2D s, Point2D e, long& expanded) {
        // Both arrays are cleared in full for each search, so even a short route pays for the
        // whole grid.
        std::fill(gs_.begin(), gs_.end(), std::numeric_limits<float>::infinity());
        std::fill(closed_.begin(), closed_.end(), uint8_t(0));
        const int32_t side = g_.side;
        auto h = [&](int32_t x, int32_t y) {
            const float dx = float(std::abs(x - e.X)), dy = float(std::abs(y - e.Y));
            // Diagonals cover the shorter axis and straight steps the rest. For dx = 3, dy = 1
            // this is 4 - 0.586 = 3.414, one diagonal and two straight steps.
            return dx + dy + (kSqrt2 - 2.0f) * std::min(dx, dy);
        };
        // std::greater puts the smallest f on top; equal f falls to the lower cell index, which
        // keeps the expansion order repeatable. The queue is local, so its storage grows afresh in
        // each search.
        std::priority_queue<std::pair<float, int32_t>, std::vector<std::pair<float, int32_t>>, std::greater<>>
            open;
        const int32_t start = s.Y * side + s.X, end = e.Y * side + e.X;
        gs_[size_t(start)] = 0;
        open.push({h(s.X, s.Y), start});
        while (!open.empty()) {
            const int32_t c = open.top().second;
            open.pop();
            // A cell is pushed again each time its cost improves, and the older entries stay
            // queued. The cheapest comes out first; the rest are dropped here.
            if (closed_[size_t(c)]) continue;
            closed_[size_t(c)] = 1;
            // The search ends when the end cell is popped, not when it is first reached, because a
            // cheaper way to it could still be queued. The end cell is not counted as expanded, so
            // start = end gives 0 with nothing expanded.
            if (c == end) return gs_[size_t(c)];
            ++expanded;
            const int32_t x = c % side, y = c / side;
            const float gc = gs_[size_t(c)];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    const int32_t nx = x + dx, ny = y + dy;
                    if (!g_.Open(nx, ny)) continue;
                    // A diagonal needs both cells beside it open: (1, 1) to (2, 2) requires (2, 1)
                    // and (1, 2).
                    if (dx != 0 && dy != 0 && (!g_.Open(x + dx, y) || !g_.Open(x, y + dy))) continue;
                    const int32_t n = ny * side + nx;
                    const float ng = gc + (dx != 0 && dy != 0 ? kSqrt2 : 1.0f);
                    // Closed cells are not filtered here; if one is pushed again, the test after
                    // the pop drops it.
                    if (ng < gs_[size_t(n)]) {
                        gs_[size_t(n)] = ng;
                        open.push({ng + h(nx, ny), n});
                    }
                }
        }
        // The queue ran dry, so no route exists. Pairs from one region never get here.
        return -1;
    }

    // Shared by step cost and estimate, so the two agree on the price of a diagonal.
    static constexpr float kSqrt2 = 1.41421356f;

private:
    const Grid& g_;
    // Cheapest cost known per cell, infinity where the current search has not reached.
    std::vector<float> gs_;
    std::vector<uint8_t> closed_;
};

// Charges one step per pair of consecutive nodes, so it suits only routes that list every cell.
// (0, 0), (1, 1), (2, 1) gives 1.414 + 1 = 2.414.
double OctileLength(const std::vector<AStar::PathFinderNode>& route) {
    double length = 0;
    // Written as i + 1 < size because size - 1 would wrap round on an empty route; zero or one
    // node gives length 0.
    for (size_t i = 0; i + 1 < route.size(); ++i)
        length += (route[i].X != route[i + 1].X && route[i].Y != route[i + 1].Y) ? std::sqrt(2.0) : 1.0;
    return length;
}

struct Setup {
    Grid grid;
    std::vector<std::pair<Point2D, Point2D>> pairs;
    std::vector<float> optimum;  // per pair, from the plain A*
    long naiveExpanded = 0;      // over all pairs
};

// Pairs per grid: 1,000, fewer at 1024^2 where the plain A* on the maze and
// dense grids would take minutes a repetition.
int PairCount(int32_t side) {
    return side >= 1024 ? 200 : 1000;
}

Setup& GetSetup(Kind kind, int32_t side) {
    static std::map<std::pair<int, int32_t>, std::unique_ptr<Setup>> cache;
    // Indexing creates a null slot on first use, which is what the next line tests. The Setup sits
    // behind a pointer, so references handed out stay valid until the program ends.
    auto& slot = cache[{int(kind), side}];
    if (slot) return *slot;
    slot = std::make_unique<Setup>();
    Setup& s = *slot;
    // The seed depends only on side and kind, so a grid and its pairs do not change with the order
    // or choice of benchmarks. Random20 at 128 gives 128 * 31 + 1 = 3969.
    std::mt19937 rng(uint32_t(side) * 31u + uint32_t(kind));
    s.grid.side = side;
    s.grid.cells.assign(size_t(side) * size_t(side), 1);
    if (kind == Kind::Random20 || kind == Kind::Random35) {
        const uint32_t percent = kind == Kind::Random20 ? 20 : 35;
        for (auto& c : s.grid.cells) c = rng() % 100 < percent ? 0 : 1;
    } else if (kind == Kind::Maze) {
        CarveMaze(s.grid, rng);
    }
    const std::vector<int32_t> region = LargestRegion(s.grid);
    NaiveAStar naive(s.grid);
    for (int i = 0; i < PairCount(side); ++i) {
        // The two draws are independent, so a pair may have the same cell at both ends; Fast
        // allows for that in its ratio.
        const int32_t a = region[rng() % region.size()], b = region[rng() % region.size()];
        const Point2D pa(a % side, a / side), pb(b % side, b / side);
        s.pairs.push_back({pa, pb});
        // Find adds to naiveExpanded rather than setting it, which makes it the total over the
        // pairs.
        s.optimum.push_back(naive.Find(pa, pb, s.naiveExpanded));
    }
    return s;
}

void Fast(benchmark::State& state, Kind kind, int32_t side, int32_t limit) {
    Setup& s = GetSetup(kind, side);
    AStar::PathFinderFast finder(&s.grid);
    finder.SearchLimit(limit);
    // One pass outside the timing: warms the finder and gathers the counters.
    long expanded = 0, capped = 0, found = 0;
    double ratio = 0;
    for (size_t i = 0; i < s.pairs.size(); ++i) {
        const auto* route = finder.FindPath(s.pairs[i].first, s.pairs[i].second);
        expanded += finder.closeNodeCounter();
        if (route) {
            ++found;
            // The optimum is 0 when start and end coincide, and dividing by it would spoil the
            // average.
            if (s.optimum[i] > 0)
                ratio += OctileLength(*route) / s.optimum[i];
            else
                ratio += 1;  // start = end
        } else if (finder.closeNodeCounter() > limit) {
            // A missing route counts as capped only if the finder's counter went past the limit;
            // other failures show in no counter.
            ++capped;
        }
    }
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state)
        for (const auto& [a, b] : s.pairs) benchmark::DoNotOptimize(finder.FindPath(a, b));
    const long allocs = benchsupport::g_allocs.load() - before;
    const double searches = double(s.pairs.size());
    state.counters["expanded"] = double(expanded) / searches;
    // The value given is per iteration; the library multiplies it by the iterations and divides by
    // the time. 1,000 searches over 10 iterations in 2 s gives 5,000 a second.
    state.counters["searches/s"] =
        benchmark::Counter(searches, benchmark::Counter::kIsIterationInvariantRate);
    // kInvert turns cells per second into seconds per cell. The count comes from the untimed pass,
    // which ran the same pairs.
    state.counters["sec_per_cell"] = benchmark::Counter(
        double(expanded), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["capped"] = double(capped) / searches;
    state.counters["length_ratio"] = found ? ratio / double(found) : 0;
    state.counters["allocs_per_search"] = double(allocs) / (searches * double(state.iterations()));
}

void Naive(benchmark::State& state, Kind kind, int32_t side) {
    Setup& s = GetSetup(kind, side);
    NaiveAStar naive(s.grid);
    // Find needs a counter to add to; the reported count comes from the Setup instead.
    long sink = 0;
    naive.Find(s.pairs[0].first, s.pairs[0].second, sink);  // warm
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state)
        for (const auto& [a, b] : s.pairs) benchmark::DoNotOptimize(naive.Find(a, b, sink));
    const long allocs = benchsupport::g_allocs.load() - before;
    const double searches = double(s.pairs.size());
    state.counters["expanded"] = double(s.naiveExpanded) / searches;
    state.counters["searches/s"] =
        benchmark::Counter(searches, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sec_per_cell"] = benchmark::Counter(
        double(s.naiveExpanded), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_search"] = double(allocs) / (searches * double(state.iterations()));
}

// 10^4 consecutive searches on one finder, through the status values' wrap
// (every 127 searches): each answer is checked against a fresh finder's
// outside the timing, and the allocations are counted.
void StatusWrap(benchmark::State& state) {
    Setup& s = GetSetup(Kind::Random20, 128);
    constexpr int kSearches = 10000;
    AStar::PathFinderFast finder(&s.grid);
    std::vector<std::vector<AStar::PathFinderNode>> expect(s.pairs.size());
    std::vector<bool> none(s.pairs.size());
    for (size_t i = 0; i < s.pairs.size(); ++i) {
        // A new finder for each pair, so no earlier search can influence the expected answer.
        AStar::PathFinderFast fresh(&s.grid);
        const auto* r = fresh.FindPath(s.pairs[i].first, s.pairs[i].second);
        none[i] = r == nullptr;
        // Copied, because fresh is destroyed at the end of this turn.
        if (r) expect[i] = *r;
    }
    long mismatches = 0;
    for (int i = 0; i < kSearches; ++i) {
        const size_t k = size_t(i) % s.pairs.size();
        const auto* r = finder.FindPath(s.pairs[k].first, s.pairs[k].second);
        // A mismatch is a route on one side only, or two routes that differ in any node. With
        // 1,000 pairs, each is asked ten times.
        if ((r == nullptr) != none[k] || (r && *r != expect[k])) ++mismatches;
    }
    const long before = benchsupport::g_allocs.load();
    for (auto _ : state)
        for (int i = 0; i < kSearches; ++i) {
            const auto& [a, b] = s.pairs[size_t(i) % s.pairs.size()];
            benchmark::DoNotOptimize(finder.FindPath(a, b));
        }
    const long allocs = benchsupport::g_allocs.load() - before;
    state.counters["mismatches"] = double(mismatches);
    state.counters["allocs_per_search"] = double(allocs) / (double(kSearches) * double(state.iterations()));
    state.counters["searches/s"] =
        benchmark::Counter(kSearches, benchmark::Counter::kIsIterationInvariantRate);
}

const bool registered = [] {
    for (int32_t side : {128, 256, 512, 1024})
        for (Kind kind : {Kind::Open, Kind::Random20, Kind::Random35, Kind::Maze}) {
            const std::string tail = std::string(KindName(kind)) + "/" + std::to_string(side);
            // The limit of 20,000 lies above the 16,384 cells of the 128 grid and below the 65,536
            // of the 256 one.
            benchmark::RegisterBenchmark(("astar/PathFinderFast/" + tail).c_str(), Fast, kind, side, 20000)
                ->ComputeStatistics("min", Min)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("astar/Naive/" + tail).c_str(), Naive, kind, side)
                ->ComputeStatistics("min", Min)
                ->Unit(benchmark::kMillisecond);
        }
    for (Kind kind : {Kind::Open, Kind::Random20, Kind::Random35, Kind::Maze}) {
        const std::string tail = std::string(KindName(kind)) + "/1024";
        // The same grids and pairs as the 1024 runs above, with the limit raised to the grid's
        // cell count, 1,048,576.
        benchmark::RegisterBenchmark(("astar/PathFinderFast/limit_side2/" + tail).c_str(), Fast, kind, 1024,
                                     1024 * 1024)
            ->ComputeStatistics("min", Min)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("astar/PathFinderFast/StatusWrap10k/random20/128", StatusWrap)
        ->ComputeStatistics("min", Min)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
