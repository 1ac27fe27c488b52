// The fast finder's open list against a plain heap that takes the same sift
// steps and finds a cell's entries by scanning: every pop must give the same
// cell, including after cells with three or more entries turn the slot
// tracking off.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "astar/OpenList.h"

namespace {

class ScanningHeap {
public:
    void Push(int32_t location, int32_t f) {
        size_t p = list_.size();
        list_.push_back({f, location});
        while (p != 0) {
            const size_t parent = (p - 1) / 2;
            if (!(f < list_[parent].first)) break;
            list_[p] = list_[parent];
            p = parent;
        }
        list_[p] = {f, location};
    }
    int32_t Pop() {
        const int32_t result = list_[0].second;
        const auto last = list_.back();
        list_.pop_back();
        const size_t n = list_.size();
        if (n == 0) return result;
        size_t p = 0;
        for (;;) {
            const size_t left = 2 * p + 1;
            if (left >= n) break;
            size_t child = left;
            if (left + 1 < n && list_[left + 1].first < list_[left].first) child = left + 1;
            if (!(last.first > list_[child].first)) break;
            list_[p] = list_[child];
            p = child;
        }
        list_[p] = last;
        return result;
    }
    void Rekey(int32_t location, int32_t f) {
        for (auto& e : list_)
            if (e.second == location) e.first = f;
    }
    size_t Count() const { return list_.size(); }

private:
    std::vector<std::pair<int32_t, int32_t>> list_;  // (F, location)
};

TEST(OpenList, PopsAsAScanningHeapWithTwoAndMoreEntriesACell) {
    // Few cells and few keys: cells take second and third entries, keys tie.
    for (const int32_t cells : {4, 16, 64}) {
        SCOPED_TRACE(cells);
        std::mt19937 rng{uint32_t(cells)};
        AStar::detail::OpenList open;
        open.Cells(size_t(cells));
        for (int round = 0; round < 20; ++round) {
            ScanningHeap plain;
            open.Clear();  // entries of the last round are left in it
            std::vector<int32_t> key(size_t(cells), -1);
            for (int step = 0; step < 400; ++step) {
                const int32_t location = int32_t(rng() % uint32_t(cells));
                const int32_t f = int32_t(rng() % 12);
                if (rng() % 3 != 0) {
                    // As the finder does: a cell in the list takes the new
                    // key on all its entries before it is pushed again.
                    if (key[size_t(location)] >= 0) {
                        open.Rekey(location, f);
                        plain.Rekey(location, f);
                    }
                    key[size_t(location)] = f;
                    open.Push(location, f);
                    plain.Push(location, f);
                } else if (plain.Count() > 0) {
                    const int32_t a = open.Pop(), b = plain.Pop();
                    ASSERT_EQ(a, b) << "round " << round << " step " << step;
                }
                ASSERT_EQ(open.Count(), plain.Count());
            }
            // Some rounds are emptied, some cleared with entries left.
            if (round % 2 == 0) {
                while (plain.Count() > 0) ASSERT_EQ(open.Pop(), plain.Pop());
            }
        }
    }
}

}  // namespace
