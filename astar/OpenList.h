#pragma once
// The fast finder's open list: a binary min-heap of cell locations ordered by
// their records' current F. Each entry carries a copy of that F, so a sift
// reads keys from the heap itself and not from the record array; whenever a
// cell's F changes, every entry of that cell takes the new value (Rekey)
// before anything reads the heap again, so each step compares exactly the
// keys a heap reading the records would. Equal keys never move: a new entry
// stays below an equal parent, a sinking entry stays above an equal child,
// and of two equal children the left one is taken.
//
// Rekey finds a cell's entries without reading the whole heap: the list
// counts each cell's entries, and the search goes from the end of the heap
// (where the cells a search opens lately sit) and stops at the last of them.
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

    // Locations the list takes: [0, cells). Keeps what it holds when large
    // enough; call with the list empty.
    void Cells(size_t cells) {
        if (mEntries.size() < cells) mEntries.assign(cells, EntryCount{});
    }

    size_t Count() const { return mCount; }
    void Clear() {
        // Only cells with entries left have a count.
        for (size_t i = 0; i < mCount; ++i) mEntries[size_t(mList[i].location)].n = 0;
        mCount = 0;
    }

    void Push(int32_t location, int32_t f) {
        // The storage only grows, so once warm a push allocates nothing.
        if (mCount == mList.size()) [[unlikely]]
            mList.resize(std::max<size_t>(64, mList.size() * 2));
        ++mEntries[size_t(location)].n;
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
        --mEntries[size_t(result)].n;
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
        uint32_t left = mEntries[size_t(location)].n;
        for (size_t i = mCount; left != 0 && i-- > 0;)
            if (data[i].location == location) {
                data[i].F = f;
                --left;
            }
    }

private:
    std::vector<Entry> mList;  // entries [0, mCount) are the heap
    // A type of its own, so the compiler need not take a count's change for
    // one of the heap's or the records' integers.
    struct EntryCount {
        uint32_t n = 0;
    };
    std::vector<EntryCount> mEntries;  // per cell: its entries in the heap
    size_t mCount = 0;
};

}  // namespace AStar::detail
