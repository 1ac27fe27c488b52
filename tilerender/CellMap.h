#pragma once
// CellMap<T>: the per-cell dictionary of the tile renderers, cell key →
// what the cell shows. It enumerates in insertion order (a key removed and
// added again goes to the end), so walks over the shown cells (the build-in
// animation, the covering-block search, whole-set comparisons) are
// repeatable. Removal leaves a hole that the next growth compacts away.
// Nothing may be added or removed while ForEach runs.
//
// Keys are found through an open-addressing table (linear probing, at most
// half full, removal by shifting back), as the re-tiling asks four
// neighbours of every changed cell.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/TypeErrors.h"

namespace BF {

namespace detail {
// Every bit of the key reaches the low bits a table uses.
inline size_t CellHash(int32_t key) noexcept {
    uint32_t h = uint32_t(key);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}
}  // namespace detail

// Cell key → index, open addressing.
class CellIndex {
public:
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const uint32_t* find(int32_t key) const {
        if (size_ == 0) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = detail::CellHash(key) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    uint32_t* find(int32_t key) { return const_cast<uint32_t*>(std::as_const(*this).find(key)); }
    bool contains(int32_t key) const { return find(key) != nullptr; }
    // The key must be absent.
    void emplace(int32_t key, uint32_t value) {
        if ((size_ + 1) * 2 > slots_.size()) Grow();
        Place(key, value);
        ++size_;
    }
    bool erase(int32_t key) {
        if (size_ == 0) return false;
        const size_t mask = slots_.size() - 1;
        size_t i = detail::CellHash(key) & mask;
        for (;; i = (i + 1) & mask) {
            if (!slots_[i].used) return false;
            if (slots_[i].key == key) break;
        }
        // Shift later members of the probe run back into the gap.
        for (size_t j = (i + 1) & mask; slots_[j].used; j = (j + 1) & mask) {
            const size_t home = detail::CellHash(slots_[j].key) & mask;
            const bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (between) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].used = false;
        --size_;
        return true;
    }
    void clear() {
        if (size_ == 0) return;
        for (Slot& s : slots_) s.used = false;
        size_ = 0;
    }
    void reserve(size_t n) {
        while (slots_.size() < n * 2) Grow();
    }

private:
    struct Slot {
        int32_t key = 0;
        uint32_t value = 0;
        bool used = false;
    };
    void Place(int32_t key, uint32_t value) {
        const size_t mask = slots_.size() - 1;
        size_t i = detail::CellHash(key) & mask;
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = {key, value, true};
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.used) Place(s.key, s.value);
    }
    std::vector<Slot> slots_;
    size_t size_ = 0;
};

template <class T>
class CellMap {
public:
    using key_type = int32_t;
    using mapped_type = T;

    size_t size() const noexcept { return index_.size(); }
    bool empty() const noexcept { return index_.empty(); }
    bool contains(int32_t key) const { return index_.contains(key); }
    // The value of a shown key, or null.
    T* find(int32_t key) {
        const uint32_t* at = index_.find(key);
        return at ? &entries_[*at].value : nullptr;
    }
    const T* find(int32_t key) const { return const_cast<CellMap*>(this)->find(key); }

    // A plain add: a key already present raises the dictionary's duplicate-key error.
    void Add(int32_t key, T value) {
        if (index_.contains(key))
            throw rt::ArgumentException("An item with the same key has already been added. Key: " +
                                        std::to_string(key));
        if (holes_ > 32 && holes_ * 2 > entries_.size()) Compact();
        index_.emplace(key, uint32_t(entries_.size()));
        entries_.push_back({key, std::move(value), true});
    }
    // Removes the key; its value goes to `out`. False when absent.
    bool Remove(int32_t key, T& out) {
        const uint32_t* at = index_.find(key);
        if (!at) return false;
        Entry& e = entries_[*at];
        out = std::move(e.value);
        e.value = T{};
        e.alive = false;
        ++holes_;
        index_.erase(key);
        if (index_.empty()) Clear();
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
        holes_ = 0;
    }
    // f(key, value&) for every entry in insertion order.
    template <class F>
    void ForEach(F&& f) {
        for (Entry& e : entries_)
            if (e.alive) f(e.key, e.value);
    }
    template <class F>
    void ForEach(F&& f) const {
        for (const Entry& e : entries_)
            if (e.alive) f(e.key, e.value);
    }
    // The keys in insertion order.
    std::vector<int32_t> Keys() const {
        std::vector<int32_t> keys;
        keys.reserve(size());
        ForEach([&](int32_t k, const T&) { keys.push_back(k); });
        return keys;
    }
    void reserve(size_t n) {
        entries_.reserve(n);
        index_.reserve(n);
    }

private:
    struct Entry {
        int32_t key;
        T value;
        bool alive;
    };
    void Compact() {
        size_t w = 0;
        for (size_t r = 0; r < entries_.size(); ++r) {
            if (!entries_[r].alive) continue;
            if (w != r) entries_[w] = std::move(entries_[r]);
            *index_.find(entries_[w].key) = uint32_t(w);
            ++w;
        }
        entries_.resize(w);
        holes_ = 0;
    }
    std::vector<Entry> entries_;
    CellIndex index_;
    size_t holes_ = 0;
};

// A scratch set of keys (open addressing): clear() is one counter step,
// whatever size the table once grew to, and inserting allocates only when
// the table grows.
class KeyScratchSet {
public:
    bool insert(int32_t key) {
        if ((size_ + 1) * 2 > slots_.size()) Grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = detail::CellHash(key) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.stamp != stamp_) {
                s = {key, stamp_};
                ++size_;
                return true;
            }
            if (s.key == key) return false;
        }
    }
    bool contains(int32_t key) const {
        if (slots_.empty()) return false;
        const size_t mask = slots_.size() - 1;
        for (size_t i = detail::CellHash(key) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.stamp != stamp_) return false;
            if (s.key == key) return true;
        }
    }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    void clear() {
        if (size_ == 0) return;
        size_ = 0;
        if (++stamp_ == 0) {  // the counter wrapped: forget every old stamp
            for (Slot& s : slots_) s.stamp = 0;
            stamp_ = 1;
        }
    }

private:
    struct Slot {
        int32_t key = 0;
        uint32_t stamp = 0;  // the slot is taken while it equals stamp_
    };
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const uint32_t oldStamp = stamp_;
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        stamp_ = 1;
        size_ = 0;
        for (const Slot& s : old)
            if (s.stamp == oldStamp) insert(s.key);
    }
    std::vector<Slot> slots_;
    uint32_t stamp_ = 1;
    size_t size_ = 0;
};

}  // namespace BF
