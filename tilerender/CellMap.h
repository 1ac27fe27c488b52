#pragma once
// CellMap<T>: the per-cell dictionary of the tile renderers, cell key →
// what the cell shows. It enumerates in insertion order (a key removed and
// added again goes to the end), so walks over the shown cells (the build-in
// animation, the covering-block search, whole-set comparisons) are
// repeatable. Removal leaves a hole that the next growth compacts away.
// Nothing may be added or removed while ForEach runs.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runtime/TypeErrors.h"

namespace BF {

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
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].value;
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
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        Entry& e = entries_[it->second];
        out = std::move(e.value);
        e.value = T{};
        e.alive = false;
        ++holes_;
        index_.erase(it);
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
            index_[entries_[w].key] = uint32_t(w);
            ++w;
        }
        entries_.resize(w);
        holes_ = 0;
    }
    std::vector<Entry> entries_;
    std::unordered_map<int32_t, uint32_t> index_;
    size_t holes_ = 0;
};

// A scratch set of keys whose clear() costs what was inserted since the
// last clear, not the size its table once grew to (a whole-set refresh
// grows it; the single-cell edits after it stay cheap).
class KeyScratchSet {
public:
    bool insert(int32_t key) {
        if (!set_.insert(key).second) return false;
        log_.push_back(key);
        return true;
    }
    bool contains(int32_t key) const { return set_.contains(key); }
    size_t size() const noexcept { return set_.size(); }
    bool empty() const noexcept { return set_.empty(); }
    void clear() {
        if (log_.empty()) return;
        if (log_.size() * 4 < set_.bucket_count())
            for (int32_t k : log_) set_.erase(k);
        else
            set_.clear();
        log_.clear();
    }

private:
    std::unordered_set<int32_t> set_;
    std::vector<int32_t> log_;
};

}  // namespace BF
