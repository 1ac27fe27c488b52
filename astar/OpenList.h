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
// Rekey finds a cell's entries without a scan: the list knows, per cell,
// the slots of up to two entries (a cell rarely has more in the heap at
// once). Each entry's location carries which of its cell's two slots it
// fills (bit 30; locations stay below 2^30), and every move of an entry
// writes its new place. A cell that would take a third entry turns the
// tracking off until the list is cleared, and Rekey scans the heap as before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AStar::detail {

class OpenList {
public:
    struct Entry {
        int32_t F;
        int32_t location;  // bit 30: the cell's slot this entry fills
    };

    // Locations the list takes: [0, cells). Keeps what it holds when large
    // enough; call with the list empty.
    void Cells(size_t cells) {
        if (mUsed.size() < cells) {
            mUsed.assign(cells, 0);
            mPlace.assign(cells * 2, 0);
        }
    }

    size_t Count() const { return mCount; }
    void Clear() {
        // Only cells with entries left have slots marked.
        for (size_t i = 0; i < mCount; ++i) mUsed[size_t(mList[i].location & kMask)] = 0;
        mCount = 0;
        mTracked = true;
    }

    void Push(int32_t location, int32_t f) {
        // The storage only grows, so once warm a push allocates nothing.
        if (mCount == mList.size()) [[unlikely]]
            mList.resize(std::max<size_t>(64, mList.size() * 2));
        uint8_t& used = mUsed[size_t(location)];
        int32_t tagged = location;
        if (!(used & 1)) {
            used |= 1;
        } else if (!(used & 2)) {
            used |= 2;
            tagged |= kSlot;
        } else {
            mTracked = false;  // a third entry: Rekey scans from now on
        }
        size_t p = mCount++;
        Entry* data = mList.data();
        int32_t* place = mPlace.data();
        while (p != 0) {
            const size_t parent = (p - 1) / 2;
            if (!(f < data[parent].F)) break;
            data[p] = data[parent];
            place[PlaceOf(data[p].location)] = int32_t(p);
            p = parent;
        }
        data[p] = {f, tagged};
        place[PlaceOf(tagged)] = int32_t(p);
    }

    // Takes the least entry's location. The list must not be empty.
    int32_t Pop() {
        Entry* data = mList.data();
        int32_t* place = mPlace.data();
        const int32_t top = data[0].location;
        const int32_t result = top & kMask;
        mUsed[size_t(result)] &= uint8_t(~(1u << (uint32_t(top) >> 30)));
        const size_t n = --mCount;
        const Entry last = data[n];
        if (n == 0) return result;
        size_t p = 0;
        for (;;) {
            const size_t left = 2 * p + 1;
            if (left >= n) break;
            // The right child when it is in the heap and less than the left.
            // data[n] still holds `last`, so reading it is safe; the
            // selection is arithmetic, as the branch would mispredict half
            // the time.
            const size_t right = left + 1;
            const size_t child = left + size_t((right < n) & (data[right].F < data[left].F));
            if (!(last.F > data[child].F)) break;
            data[p] = data[child];
            place[PlaceOf(data[p].location)] = int32_t(p);
            p = child;
        }
        data[p] = last;
        place[PlaceOf(last.location)] = int32_t(p);
        return result;
    }

    // Gives every entry of `location` the key f, moving none.
    void Rekey(int32_t location, int32_t f) {
        Entry* data = mList.data();
        if (mTracked) {
            const uint8_t used = mUsed[size_t(location)];
            if (used & 1) data[mPlace[size_t(location) * 2]].F = f;
            if (used & 2) data[mPlace[size_t(location) * 2 + 1]].F = f;
            return;
        }
        for (size_t i = 0; i < mCount; ++i)
            if ((data[i].location & kMask) == location) data[i].F = f;
    }

private:
    static constexpr int32_t kSlot = int32_t(1) << 30;
    static constexpr int32_t kMask = kSlot - 1;
    // The index of a tagged location's place: the cell's two slots side by side.
    static size_t PlaceOf(int32_t tagged) { return (size_t(tagged & kMask) << 1) | (uint32_t(tagged) >> 30); }

    std::vector<Entry> mList;     // entries [0, mCount) are the heap
    std::vector<uint8_t> mUsed;   // per cell: bit 0 and bit 1, slots in the heap
    std::vector<int32_t> mPlace;  // per cell, two: each slot's index in the heap
    size_t mCount = 0;
    bool mTracked = true;
};

}  // namespace AStar::detail
