#pragma once
// Timer ids to records. Ids are handed out in sequence, so the map keeps the
// recent ones in a table indexed by the id's low bits: a lookup is one slot
// and a compare, and a batch of new timers fills neighbouring slots. When a
// new id lands on the slot of an older id that is still alive, the older one
// moves to an overflow table (open addressing, Fibonacci hashing, linear
// probing with backward-shift removal), where long-lived timers end up.
// Id 0 marks an empty slot (it is never a timer id). Steady use allocates
// nothing; both tables grow when they are half full.
#include <cstdint>
#include <vector>

namespace BF {

template <class Rec>
class TimerIdMap {
public:
    TimerIdMap() : direct_(kMin), overflow_(kMin) {}

    size_t size() const { return count_; }

    Rec* find(int32_t id) const {
        if (id == 0) return nullptr;
        const Slot& s = direct_[size_t(uint32_t(id)) & DirectMask()];
        if (s.id == id) return s.rec;
        if (overflowCount_ == 0) return nullptr;
        const size_t i = OverflowFind(id);
        return i == kNotFound ? nullptr : overflow_[i].rec;
    }

    // The id must not be in the map (ids come from a counter that skips the
    // ones in use).
    [[gnu::always_inline]] void insert(int32_t id, Rec* rec) {
        if ((count_ + 1) * 2 > direct_.size()) GrowDirect();
        Slot& s = direct_[size_t(uint32_t(id)) & DirectMask()];
        if (s.id != 0) OverflowAdd(s);  // an older id still alive
        s = {id, rec};
        ++count_;
    }

    // The removed record, or null when the id was not there.
    Rec* erase(int32_t id) {
        if (id == 0) return nullptr;
        Slot& s = direct_[size_t(uint32_t(id)) & DirectMask()];
        if (s.id == id) {
            Rec* rec = s.rec;
            s = {};
            --count_;
            return rec;
        }
        if (overflowCount_ == 0) return nullptr;
        size_t i = OverflowFind(id);
        if (i == kNotFound) return nullptr;
        Rec* rec = overflow_[i].rec;
        // Pull later members of the probe run back over the hole.
        const size_t mask = OverflowMask();
        for (size_t j = (i + 1) & mask; overflow_[j].id != 0; j = (j + 1) & mask) {
            const size_t home = Home(overflow_[j].id);
            if (((j - home) & mask) >= ((j - i) & mask)) {
                overflow_[i] = overflow_[j];
                i = j;
            }
        }
        overflow_[i] = {};
        --overflowCount_;
        --count_;
        return rec;
    }

    template <class F>
    void forEach(F&& f) const {
        for (const Slot& s : direct_)
            if (s.id != 0) f(s.id, s.rec);
        for (const Slot& s : overflow_)
            if (s.id != 0) f(s.id, s.rec);
    }

    void clear() {
        for (Slot& s : direct_) s = {};
        for (Slot& s : overflow_) s = {};
        count_ = overflowCount_ = 0;
    }

private:
    struct Slot {
        int32_t id = 0;
        Rec* rec = nullptr;
    };
    static constexpr size_t kMin = 64;
    static constexpr size_t kNotFound = ~size_t(0);

    size_t DirectMask() const { return direct_.size() - 1; }
    size_t OverflowMask() const { return overflow_.size() - 1; }
    size_t Home(int32_t id) const {
        return size_t((uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull) >> overflowShift_);
    }

    size_t OverflowFind(int32_t id) const {
        const size_t mask = OverflowMask();
        for (size_t i = Home(id);; i = (i + 1) & mask) {
            if (overflow_[i].id == id) return i;
            if (overflow_[i].id == 0) return kNotFound;
        }
    }

    [[gnu::noinline]] void OverflowAdd(const Slot& s) {
        if ((overflowCount_ + 1) * 2 > overflow_.size()) GrowOverflow();
        OverflowPlace(s);
        ++overflowCount_;
    }
    void OverflowPlace(const Slot& s) {
        size_t i = Home(s.id);
        while (overflow_[i].id != 0) i = (i + 1) & OverflowMask();
        overflow_[i] = s;
    }

    void GrowOverflow() {
        std::vector<Slot> old(overflow_.size() * 2);
        old.swap(overflow_);
        --overflowShift_;
        for (const Slot& s : old)
            if (s.id != 0) OverflowPlace(s);
    }

    // Every id goes back to its slot of the larger table when it is free,
    // else to the overflow.
    [[gnu::noinline]] void GrowDirect() {
        std::vector<Slot> old(direct_.size() * 2);
        old.swap(direct_);
        std::vector<Slot> spilled;
        spilled.swap(overflow_);
        overflow_.assign(spilled.size(), Slot{});
        overflowCount_ = 0;
        auto place = [&](const Slot& s) {
            Slot& d = direct_[size_t(uint32_t(s.id)) & DirectMask()];
            if (d.id == 0) d = s;
            else OverflowAdd(s);
        };
        for (const Slot& s : old)
            if (s.id != 0) place(s);
        for (const Slot& s : spilled)
            if (s.id != 0) place(s);
    }

    std::vector<Slot> direct_;
    std::vector<Slot> overflow_;
    int overflowShift_ = 64 - 6;  // 64 - log2(overflow_.size())
    size_t count_ = 0;
    size_t overflowCount_ = 0;
};

}  // namespace BF
