#pragma once
// The due queue of a timer manager: a 4-ary min-heap of (due tick, sequence)
// over records that know their own slot, so a record leaves the queue in
// O(log n) from anywhere. The sequence grows with every insertion, so records
// with equal due ticks leave in the order they went in.
#include <cstdint>
#include <utility>
#include <vector>

namespace BF {

// Rec has a field `int32_t heapIndex`, -1 while the record is not queued.
template <class Rec>
class TimerHeap {
public:
    struct Entry {
        int64_t due;
        uint64_t seq;
        Rec* rec;
    };

    bool empty() const { return heap_.empty(); }
    size_t size() const { return heap_.size(); }
    const Entry& top() const { return heap_.front(); }
    void reserve(size_t n) { heap_.reserve(n); }

    void push(Rec* rec, int64_t due) {
        heap_.push_back({due, nextSeq_++, rec});
        SiftUp(heap_.size() - 1);
    }

    Rec* pop() {
        Rec* rec = heap_.front().rec;
        RemoveAt(0);
        return rec;
    }

    // False when the record is not queued.
    bool remove(Rec* rec) {
        if (rec->heapIndex < 0) return false;
        RemoveAt(size_t(rec->heapIndex));
        return true;
    }

    template <class F>
    void forEach(F&& f) const {
        for (const Entry& e : heap_) f(e.rec);
    }

    void clear() {
        for (Entry& e : heap_) e.rec->heapIndex = -1;
        heap_.clear();
    }

private:
    static constexpr size_t kArity = 4;

    static bool Less(const Entry& a, const Entry& b) {
        return a.due < b.due || (a.due == b.due && a.seq < b.seq);
    }

    void Place(size_t i, const Entry& e) {
        heap_[i] = e;
        e.rec->heapIndex = int32_t(i);
    }

    void RemoveAt(size_t i) {
        heap_[i].rec->heapIndex = -1;
        Entry last = heap_.back();
        heap_.pop_back();
        if (i == heap_.size()) return;
        Place(i, last);
        if (i > 0 && Less(last, heap_[(i - 1) / kArity]))
            SiftUp(i);
        else
            SiftDown(i);
    }

    void SiftUp(size_t i) {
        Entry e = heap_[i];
        while (i > 0) {
            size_t parent = (i - 1) / kArity;
            if (!Less(e, heap_[parent])) break;
            Place(i, heap_[parent]);
            i = parent;
        }
        Place(i, e);
    }

    void SiftDown(size_t i) {
        Entry e = heap_[i];
        const size_t n = heap_.size();
        for (;;) {
            size_t first = i * kArity + 1;
            if (first >= n) break;
            size_t best = first;
            size_t end = first + kArity < n ? first + kArity : n;
            for (size_t c = first + 1; c < end; ++c)
                if (Less(heap_[c], heap_[best])) best = c;
            if (!Less(heap_[best], e)) break;
            Place(i, heap_[best]);
            i = best;
        }
        Place(i, e);
    }

    std::vector<Entry> heap_;
    uint64_t nextSeq_ = 0;
};

}  // namespace BF
