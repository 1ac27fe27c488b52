#pragma once
// Old-against-new comparison of collections and footprints: each operation
// first collects its groups into lists of its own, then calls back group by
// group, so a callback may change the compared collections.
#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/containers/CombineKey.h"

namespace Utility {

// A set that enumerates in insertion order (footprints are compared in the
// order their cells were listed).
template <class T>
class HashSet {
public:
    using value_type = T;
    using key_type = T;
    bool insert(const T& v) {
        if (!lookup_.insert(v).second) return false;
        items_.push_back(v);
        return true;
    }
    bool contains(const T& v) const { return lookup_.contains(v); }
    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

private:
    std::vector<T> items_;
    std::unordered_set<T> lookup_;
};

template <class C>
concept MapLike = requires { typename C::mapped_type; };
template <class C>
concept SetLike = !MapLike<C> && requires(const C& c, const typename C::value_type& v) { c.contains(v); };
template <class C>
concept ListLike = !MapLike<C> && !SetLike<C> && requires(const C& c) {
    c.begin();
    c.end();
    typename C::value_type;
};

namespace detail {
template <class C, class V>
bool ListHas(const C& c, const V& v) {
    for (const auto& x : c)
        if (x == v) return true;
    return false;
}
}  // namespace detail

// Sets and lists: `t1` is the new state, `t2` the old. common: members of t1
// also in t2 (t1's order), addnew: of t1 only, remove: of t2 only.
template <class S>
    requires SetLike<S> || ListLike<S>
void Compare(const S& t1, const S& t2, const std::function<void(const typename S::value_type&)>& common,
             const std::function<void(const typename S::value_type&)>& addnew,
             const std::function<void(const typename S::value_type&)>& remove) {
    using T = typename S::value_type;
    auto has = [](const S& c, const T& v) {
        if constexpr (SetLike<S>) return c.contains(v);
        else return detail::ListHas(c, v);
    };
    std::vector<T> commons, adds, removes;
    for (const T& v : t1) (has(t2, v) ? commons : adds).push_back(v);
    for (const T& v : t2)
        if (!has(t1, v)) removes.push_back(v);
    for (const T& v : commons) common(v);
    for (const T& v : adds) addnew(v);
    for (const T& v : removes) remove(v);
}

// Two dictionaries: common gets (entry of t1, entry of t2) per shared key.
template <class M>
    requires MapLike<M>
void Compare(const M& t1, const M& t2,
             const std::function<void(const std::pair<typename M::key_type, typename M::mapped_type>&,
                                      const std::pair<typename M::key_type, typename M::mapped_type>&)>& common,
             const std::function<void(const std::pair<typename M::key_type, typename M::mapped_type>&)>& addnew,
             const std::function<void(const std::pair<typename M::key_type, typename M::mapped_type>&)>& remove) {
    using E = std::pair<typename M::key_type, typename M::mapped_type>;
    std::vector<std::pair<E, E>> commons;
    std::vector<E> adds, removes;
    for (const auto& [k, v] : t1) {
        auto it = t2.find(k);
        if (it != t2.end()) commons.emplace_back(E(k, v), E(it->first, it->second));
        else adds.emplace_back(k, v);
    }
    for (const auto& [k, v] : t2)
        if (t1.find(k) == t1.end()) removes.emplace_back(k, v);
    for (const auto& [a, b] : commons) common(a, b);
    for (const E& e : adds) addnew(e);
    for (const E& e : removes) remove(e);
}

// A dictionary `t1` (the objects held now) against the key set `t2` wanted:
// common(key, value) for kept entries when given, then remove(key, value)
// for entries whose key is unwanted, then addnew(key) for missing keys.
template <class M, class S>
    requires MapLike<M> && SetLike<S>
void Compare(const M& t1, const S& t2,
             const std::function<void(const typename M::key_type&, const typename M::mapped_type&)>& common,
             const std::function<void(const typename M::key_type&)>& addnew,
             const std::function<void(const typename M::key_type&, const typename M::mapped_type&)>& remove) {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    std::vector<std::pair<K, V>> kept, removes;
    std::vector<K> adds;
    for (const auto& [k, v] : t1) {
        if (!t2.contains(k)) removes.emplace_back(k, v);
        else if (common) kept.emplace_back(k, v);
    }
    for (const auto& k : t2)
        if (t1.find(k) == t1.end()) adds.push_back(k);
    if (common)
        for (const auto& [k, v] : kept) common(k, v);
    for (const auto& [k, v] : removes) remove(k, v);
    for (const K& k : adds) addnew(k);
}

// onadd(key, value) for entries of `news` whose key `olds` lacks (news'
// order), then onsub(key) for keys of `olds` that `news` lacks.
template <class S, class M>
    requires SetLike<S> && MapLike<M>
void SetAddOrSub(const S& olds, const M& news,
                 const std::function<void(const typename M::key_type&, const typename M::mapped_type&)>& onadd,
                 const std::function<void(const typename M::key_type&)>& onsub) {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    std::vector<std::pair<K, V>> adds;
    std::vector<K> subs;
    for (const auto& [k, v] : news)
        if (!olds.contains(k)) adds.emplace_back(k, v);
    for (const auto& k : olds)
        if (news.find(k) == news.end()) subs.push_back(k);
    for (const auto& [k, v] : adds) onadd(k, v);
    for (const K& k : subs) onsub(k);
}

// Cell keys BF::CombineKey::Combine(cx, cy), rows y.. and columns x.. in order.
HashSet<int64_t> GetLongXYs(int32_t x, int32_t y, int32_t xSize, int32_t ySize);
// One key BF::CombineKey::CombineInt(cx, cy) per block corner.
HashSet<int32_t> GetIntXYs(int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t xBlockSize,
                           int32_t yBlockSize);

// The rectangle at (x, y) against the same-sized one at (newX, newY):
// commons in both, add only in the one at (x, y), sub only in the one at
// (newX, newY). The lists are appended to.
void RectCompare(int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY,
                 std::vector<int64_t>& commons, std::vector<int64_t>& add, std::vector<int64_t>& sub);
// The block footprint at (x, y) (old) against the one at (newX, newY) (new,
// sizes and blocks exchanged when isRot): add only in the new, sub only in
// the old. The lists are appended to.
void RectCompare(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY,
                 int32_t xBlockSize, int32_t yBlockSize, std::vector<int32_t>& commons, std::vector<int32_t>& add,
                 std::vector<int32_t>& sub);

}  // namespace Utility
