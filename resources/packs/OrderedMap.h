#pragma once
// A map from text keys to values that walks its entries in the order they
// were added. Removal leaves a hole that the walk skips; holes are squeezed
// out once they outnumber the entries.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace BF {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

template <class V>
class OrderedMap {
public:
    struct Entry {
        std::string key;
        V value;
        bool live = true;
    };

    size_t Count() const noexcept { return count_; }
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    V* Find(std::string_view key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second].value;
    }
    const V* Find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second].value;
    }
    // False (and nothing changed) when the key is present.
    bool Add(std::string key, V value) {
        auto [it, added] = index_.try_emplace(key, slots_.size());
        if (!added) return false;
        slots_.push_back(Entry{std::move(key), std::move(value), true});
        ++count_;
        return true;
    }
    bool Remove(std::string_view key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        Entry& e = slots_[it->second];
        e.live = false;
        e.value = V();
        index_.erase(it);
        --count_;
        if (slots_.size() > 16 && slots_.size() > 2 * count_) Squeeze();
        return true;
    }
    void Clear() {
        slots_.clear();
        index_.clear();
        count_ = 0;
    }
    void Reserve(size_t n) {
        slots_.reserve(n);
        index_.reserve(n);
    }
    // fn(key, value) for each entry in order.
    template <class F>
    void ForEach(F&& fn) const {
        for (const Entry& e : slots_)
            if (e.live) fn(e.key, e.value);
    }
    // The keys in order (a snapshot a caller may walk while changing the map).
    std::vector<std::string> Keys() const {
        std::vector<std::string> out;
        out.reserve(count_);
        ForEach([&](const std::string& k, const V&) { out.push_back(k); });
        return out;
    }

private:
    void Squeeze() {
        std::vector<Entry> kept;
        kept.reserve(count_);
        for (Entry& e : slots_)
            if (e.live) kept.push_back(std::move(e));
        slots_ = std::move(kept);
        index_.clear();
        for (size_t i = 0; i < slots_.size(); ++i) index_.emplace(slots_[i].key, i);
    }
    std::vector<Entry> slots_;
    std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> index_;
    size_t count_ = 0;
};

}  // namespace BF
