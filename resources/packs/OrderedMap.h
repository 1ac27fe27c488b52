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
    // Deliberately not noexcept: the standard library then keeps each key's
    // hash in its node, so a lookup walking a bucket compares stored hashes
    // instead of hashing every key it passes again.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
class OrderedMap {
    struct Node {
        V value;
        size_t slot;  // its place in the walk order
    };
    using Index = std::unordered_map<std::string, Node, TextHash, std::equal_to<>>;

public:
    OrderedMap() = default;
    // The walk order points into the index's nodes: a move keeps them, a
    // copy builds its own order over its own nodes.
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;
    OrderedMap(const OrderedMap& o) {
        Reserve(o.Count());
        o.ForEach([&](const std::string& k, const V& v) { Add(k, v); });
    }
    OrderedMap& operator=(const OrderedMap& o) {
        if (this != &o) {
            OrderedMap copy(o);
            *this = std::move(copy);
        }
        return *this;
    }

    size_t Count() const noexcept { return count_; }
    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    // The value lives in the index's node: a lookup touches one node, and
    // the pointer stays valid until its key is removed.
    V* Find(std::string_view key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second.value;
    }
    const V* Find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &it->second.value;
    }
    // Find with the index's own copy of the key (valid as long as the value).
    std::pair<const std::string*, V*> FindKeyed(std::string_view key) {
        auto it = index_.find(key);
        if (it == index_.end()) return {nullptr, nullptr};
        return {&it->first, &it->second.value};
    }
    // False (and nothing changed) when the key is present.
    bool Add(std::string key, V value) {
        auto [it, added] = index_.try_emplace(std::move(key), Node{std::move(value), slots_.size()});
        if (!added) return false;
        slots_.push_back(&*it);
        ++count_;
        return true;
    }
    bool Remove(std::string_view key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        slots_[it->second.slot] = nullptr;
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
        for (const auto* e : slots_)
            if (e) fn(e->first, std::as_const(e->second.value));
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
        size_t kept = 0;
        for (auto* e : slots_)
            if (e) {
                e->second.slot = kept;
                slots_[kept++] = e;
            }
        slots_.resize(kept);
    }
    // The walk order; null where an entry was removed.
    std::vector<typename Index::value_type*> slots_;
    Index index_;
    size_t count_ = 0;
};

}  // namespace BF
