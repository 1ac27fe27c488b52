#pragma once
// The fast finder's open list: a binary min-heap of cell locations ordered by
// their records' current F. Each entry carries a copy of that F, so a sift
// reads keys from the heap itself and not from the record array; whenever a
// cell's F changes, every entry of that cell takes the new value (Rekey)
// before anything reads the heap again, so each step compares exactly the
// keys a heap reading the records would. Equal keys never move: a new entry
// stays below an equal parent, a sinking entry stays above an equal child,
// and of two equal children the left one is taken.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AStar::detail {

class OpenList {
public:
    struct Entry {
        int32_t F;
        int32_t location;
    };

    size_t Count() const { return mCount; }
    void Clear() { mCount = 0; }

    void Push(int32_t location, int32_t f) {
        // The storage only grows, so once warm a push allocates nothing.
        if (mCount == mList.size()) [[unlikely]]
            mList.resize(std::max<size_t>(64, mList.size() * 2));
        size_t p = mCount++;
        Entry* data = mList.data();
        while (p != 0) {
            const size_t parent = (p - 1) / 2;
            if (!(f < data[parent].F)) break;
            data[p] = data[parent];
            p = parent;
        }
        data[p] = {f, location};
    }

    // Takes the least entry's location. The list must not be empty.
    int32_t Pop() {
        Entry* data = mList.data();
        const int32_t result = data[0].location;
        const size_t n = --mCount;
        const Entry last = data[n];
        if (n == 0) return result;
        size_t p = 0;
        for (;;) {
            const size_t left = 2 * p + 1;
            if (left >= n) break;
            size_t child = left;
            if (left + 1 < n && data[left + 1].F < data[left].F) child = left + 1;
            if (!(last.F > data[child].F)) break;
            data[p] = data[child];
            p = child;
        }
        data[p] = last;
        return result;
    }

    // Gives every entry of `location` the key f, moving none.
    void Rekey(int32_t location, int32_t f) {
        Entry* data = mList.data();
        for (size_t i = 0; i < mCount; ++i)
            if (data[i].location == location) data[i].F = f;
    }

private:
    std::vector<Entry> mList;  // entries [0, mCount) are the heap
    size_t mCount = 0;
};

}  // namespace AStar::detail
