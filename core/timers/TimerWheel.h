#pragma once
// The due queue of a timer manager: a hierarchical timing wheel over 100-ns
// ticks. Eleven levels of 64 buckets each cover the whole 64-bit tick range; a
// record sits at the level of the highest 6-bit digit in which its due tick
// differs from the wheel's base (the last collected tick), in the bucket of
// that digit. Records due at or before the base wait in one extra list.
//
// Insert and remove are O(1) (intrusive doubly linked lists, one occupancy
// word a level). Collecting up to a tick takes whole buckets that lie before it and
// spreads the one bucket it falls into over the lower levels, so a record
// moves down a few times at most in its life. Buckets come out in ascending
// tick ranges; each bucket's records are then put in (due, seq) order, which
// makes the whole collected batch ordered.
//
// Rec has the fields
//     int64_t lastTime;   // the due tick
//     uint64_t seq;       // the order among equal due ticks
//     Rec* next; Rec* prev;  // meaningful only inside the wheel
//     uint16_t where;     // the bucket; kNone while outside the wheel
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace BF {

template <class Rec>
class TimerWheel {
public:
    static constexpr int kBits = 6;
    static constexpr int kSlots = 1 << kBits;
    static constexpr int kLevels = (64 + kBits - 1) / kBits;
    static constexpr uint16_t kOverdue = kLevels * kSlots;
    static constexpr uint16_t kNone = 0xFFFF;

    struct Entry {
        int64_t due;
        uint64_t seq;
        Rec* rec;
    };

    TimerWheel() { std::fill(std::begin(heads_), std::end(heads_), nullptr); }
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }

    // An empty wheel may start counting from any tick.
    void rebaseIfEmpty(int64_t tick) {
        if (count_ == 0) base_ = Key(tick);
    }

    void insert(Rec* r) {
        const uint64_t k = Key(r->lastTime);
        uint16_t b = kOverdue;
        if (k > base_) {
            const int level = LevelOf(k ^ base_);
            const int digit = int(k >> (level * kBits)) & (kSlots - 1);
            b = uint16_t(level * kSlots + digit);
            used_[level] |= uint64_t(1) << digit;
        }
        PushFront(b, r);
        ++count_;
    }

    // The record must be in the wheel.
    void remove(Rec* r) {
        const uint16_t b = r->where;
        Rec* next = r->next;
        Rec* prev = r->prev;
        if (next) next->prev = prev;
        if (prev) {
            prev->next = next;
        } else {
            heads_[b] = next;
            if (!next && b != kOverdue) used_[b / kSlots] &= ~(uint64_t(1) << (b % kSlots));
        }
        r->where = kNone;
        --count_;
    }

    // Appends every record due at or before `tick` to `out`, in (due, seq)
    // order, and takes them out of the wheel. Afterwards the base is `tick`.
    void collect(int64_t tick, std::vector<Entry>& out) {
        const uint64_t k = Key(tick);
        if (k < base_) Rebase(k);  // the clock went back
        Take(kOverdue, out);
        while (k != base_) {
            const int top = LevelOf(k ^ base_);
            for (int level = 0; level < top; ++level) {
                for (uint64_t bits = used_[level]; bits; bits &= bits - 1)
                    Take(uint16_t(level * kSlots + std::countr_zero(bits)), out);
                used_[level] = 0;
            }
            const int from = int(base_ >> (top * kBits)) & (kSlots - 1);
            const int to = int(k >> (top * kBits)) & (kSlots - 1);
            // Buckets strictly between the two digits lie wholly before the tick.
            const uint64_t between = ((uint64_t(1) << to) - 1) & ~((uint64_t(2) << from) - 1);
            for (uint64_t bits = used_[top] & between; bits; bits &= bits - 1)
                Take(uint16_t(top * kSlots + std::countr_zero(bits)), out);
            used_[top] &= ~between;
            // The bucket the tick falls into moves down against the start of
            // its range: records due right there wait as overdue, the others
            // go to the lower levels, which the next round takes in order.
            base_ = k & ~((uint64_t(1) << (top * kBits)) - 1);
            const uint16_t b = uint16_t(top * kSlots + to);
            if (Rec* r = Detach(b)) {
                used_[top] &= ~(uint64_t(1) << to);
                while (r) {
                    Rec* next = r->next;
                    --count_;
                    insert(r);
                    r = next;
                }
            }
            Take(kOverdue, out);
        }
    }

    // A tick no later than the earliest due tick in the wheel; the largest
    // tick when the wheel is empty.
    int64_t lowerBound() const {
        if (count_ == 0) return std::numeric_limits<int64_t>::max();
        if (heads_[kOverdue]) return Tick(base_);
        for (int level = 0; level < kLevels; ++level)
            if (used_[level]) {
                const int shift = (level + 1) * kBits;
                const uint64_t high = shift >= 64 ? 0 : base_ & ~((uint64_t(1) << shift) - 1);
                return Tick(high | (uint64_t(std::countr_zero(used_[level])) << (level * kBits)));
            }
        return Tick(base_);
    }

    // Empties the wheel, visiting every record it held.
    template <class F>
    void clear(F&& visit) {
        for (uint16_t b = 0; b <= kOverdue; ++b) {
            Rec* r = Detach(b);
            while (r) {
                Rec* next = r->next;
                r->where = kNone;
                visit(r);
                r = next;
            }
        }
        std::fill(std::begin(used_), std::end(used_), 0);
        count_ = 0;
    }

    static inline bool Less(const Entry& a, const Entry& b) {
        return a.due < b.due || (a.due == b.due && a.seq < b.seq);
    }

private:
    // Ticks are signed; the wheel works on them as unsigned keys of the same order.
    static uint64_t Key(int64_t tick) { return uint64_t(tick) ^ (uint64_t(1) << 63); }
    static int64_t Tick(uint64_t key) { return int64_t(key ^ (uint64_t(1) << 63)); }
    static int LevelOf(uint64_t diff) { return kLevelOfBit[63 - std::countl_zero(diff)]; }
    // The level of each highest set bit (bit / kBits); diff is never 0.
    static constexpr auto kLevelOfBit = [] {
        std::array<uint8_t, 64> t{};
        for (int b = 0; b < 64; ++b) t[size_t(b)] = uint8_t(b / kBits);
        return t;
    }();

    // A bucket is a null-terminated list, newest first: adding a record
    // touches only the bucket's newest record, which was written last.
    void PushFront(uint16_t b, Rec* r) {
        r->where = b;
        Rec* head = heads_[b];
        r->next = head;
        r->prev = nullptr;
        if (head) head->prev = r;
        heads_[b] = r;
    }

    // Takes the bucket's list out as a null-terminated chain, newest first.
    Rec* Detach(uint16_t b) {
        Rec* head = heads_[b];
        heads_[b] = nullptr;
        return head;
    }

    void Take(uint16_t b, std::vector<Entry>& out) {
        Rec* r = Detach(b);
        if (!r) return;
        const size_t start = out.size();
        for (; r; r = r->next) {
            r->where = kNone;
            out.push_back({r->lastTime, r->seq, r});
            --count_;
        }
        // Oldest first again, which is mostly (due, seq) order already.
        std::reverse(out.begin() + ptrdiff_t(start), out.end());
        Order(out.data() + start, out.data() + out.size());
    }

    // Puts one bucket's records in (due, seq) order; they are mostly in
    // order already (equal due ticks in the order they were queued).
    static void Order(Entry* first, Entry* last) {
        const auto less = [](const Entry& a, const Entry& b) { return Less(a, b); };
        if (last - first < 2 || std::is_sorted(first, last, less)) return;
        if (last - first > 32) {
            std::sort(first, last, less);
            return;
        }
        for (Entry* i = first + 1; i < last; ++i) {
            Entry e = *i;
            Entry* j = i;
            for (; j > first && Less(e, j[-1]); --j) *j = j[-1];
            *j = e;
        }
    }

    // The clock went back: every record is queued again against the new base.
    void Rebase(uint64_t k) {
        Rec* all = nullptr;
        clear([&](Rec* r) {
            r->next = all;
            all = r;
        });
        base_ = k;
        while (all) {
            Rec* next = all->next;
            insert(all);
            all = next;
        }
    }

    Rec* heads_[kOverdue + 1];
    uint64_t used_[kLevels] = {};
    uint64_t base_ = 0;
    size_t count_ = 0;
};

}  // namespace BF
