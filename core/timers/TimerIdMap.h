#pragma once
// Timer ids to records: open addressing with linear probing and backward-shift
// removal, so lookups stay flat and steady-state use allocates nothing. Id 0
// marks an empty slot (it is never a timer id).
#include <cstdint>
#include <vector>

namespace BF {

template <class Rec>
class TimerIdMap {
public:
    TimerIdMap() : slots_(16) {}

    size_t size() const { return count_; }

    Rec* find(int32_t id) const {
        if (id == 0) return nullptr;
        for (size_t i = Home(id);; i = (i + 1) & Mask()) {
            const Slot& s = slots_[i];
            if (s.id == id) return s.rec;
            if (s.id == 0) return nullptr;
        }
    }

    // False (and nothing changes) when the id is already there.
    bool insert(int32_t id, Rec* rec) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(id);
        for (; slots_[i].id != 0; i = (i + 1) & Mask())
            if (slots_[i].id == id) return false;
        slots_[i] = {id, rec};
        ++count_;
        return true;
    }

    // The removed record, or null when the id was not there.
    Rec* erase(int32_t id) {
        if (id == 0) return nullptr;
        size_t i = Home(id);
        for (; slots_[i].id != id; i = (i + 1) & Mask())
            if (slots_[i].id == 0) return nullptr;
        Rec* rec = slots_[i].rec;
        // Pull later members of the probe run back over the hole.
        for (size_t j = (i + 1) & Mask(); slots_[j].id != 0; j = (j + 1) & Mask()) {
            size_t home = Home(slots_[j].id);
            if (((j - home) & Mask()) >= ((j - i) & Mask())) {
                slots_[i] = slots_[j];
                i = j;
            }
        }
        slots_[i] = {};
        --count_;
        return rec;
    }

    template <class F>
    void forEach(F&& f) const {
        for (const Slot& s : slots_)
            if (s.id != 0) f(s.id, s.rec);
    }

    void clear() {
        for (Slot& s : slots_) s = {};
        count_ = 0;
    }

private:
    struct Slot {
        int32_t id = 0;
        Rec* rec = nullptr;
    };

    size_t Mask() const { return slots_.size() - 1; }
    // Ids come in sequence: four neighbouring ids share one cache line, and
    // the groups of four are scattered so that no long runs form.
    size_t Home(int32_t id) const {
        uint64_t group = (uint64_t(uint32_t(id) >> 2) * 0x9E3779B97F4A7C15ull) >> 20;
        return size_t((group << 2) | (uint32_t(id) & 3u)) & Mask();
    }

    void Grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.id != 0) {
                size_t i = Home(s.id);
                while (slots_[i].id != 0) i = (i + 1) & Mask();
                slots_[i] = s;
            }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace BF
