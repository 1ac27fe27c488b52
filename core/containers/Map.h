#pragma once
// Thin keyed containers over the standard maps.
//   Map<K, V>        hash map; reading a missing key adds it with V{}
//   SortedMap<K, V>  ordered map (by Cmp, default the key's ordering)
//   Multimap<K, V>   hash map from a key to a list of values
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace BF {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class Map : public std::unordered_map<K, V, Hash, Eq> {
public:
    using Base = std::unordered_map<K, V, Hash, Eq>;
    using Base::Base;
    // Indexer write: the key ends up holding exactly `value`.
    void Set(const K& key, V value) { this->insert_or_assign(key, std::move(value)); }
};

template <class K, class V, class Cmp = std::less<K>>
class SortedMap : public std::map<K, V, Cmp> {
public:
    using Base = std::map<K, V, Cmp>;
    SortedMap() = default;
    explicit SortedMap(const Cmp& comparer) : Base(comparer) {}
    explicit SortedMap(const Base& copy) : Base(copy) {}
    SortedMap(const Base& copy, const Cmp& comparer) : Base(copy.begin(), copy.end(), comparer) {}
    void Set(const K& key, V value) { this->insert_or_assign(key, std::move(value)); }
};

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class Multimap : public std::unordered_map<K, std::vector<V>, Hash, Eq> {
public:
    using Base = std::unordered_map<K, std::vector<V>, Hash, Eq>;
    using Base::Base;
    // Appends to the key's list; returns the list's count after adding.
    int32_t Add(const K& key, V value) {
        auto& list = (*this)[key];
        list.push_back(std::move(value));
        return static_cast<int32_t>(list.size());
    }
    Base& dictionary() noexcept { return *this; }
    const Base& dictionary() const noexcept { return *this; }
};

}  // namespace BF
