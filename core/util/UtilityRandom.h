#pragma once
// Random selections, small array operations and the property bag. The forms
// without a generator draw from the engine's shared random source (main
// thread only); the others from a seeded rt::Random.
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/math/Random.h"
#include "runtime/Object.h"
#include "runtime/Random.h"

namespace Utility {

// `cnt` distinct values of [min, max) in random order. A count above the
// range (or below 0) raises rt::ArgumentOutOfRangeException; 0 gives an empty
// array. Uses the shared scratch pool: one thread at a time.
std::vector<int32_t> RandomNoChongFu(int32_t min, int32_t max, int32_t cnt);
std::vector<int32_t> RandomNoChongFu(rt::Random& random, int32_t min, int32_t max, int32_t cnt);
// The scratch pool; empty between calls.
const std::vector<int32_t>& sRandoms();

// A light shuffle: count / 2 exchanges of two positions drawn independently
// from the whole list; nothing is drawn for fewer than 2 elements.
template <class T>
void RandomSelf(std::vector<T>& list) {
    const int32_t n = int32_t(list.size());
    if (n < 2) return;
    for (int32_t k = 0; k < n / 2; ++k) {
        const int32_t i = engine::Random::Range(0, n);
        const int32_t j = engine::Random::Range(0, n);
        std::swap(list[size_t(i)], list[size_t(j)]);
    }
}
template <class T>
void RandomSelf(std::vector<T>& list, rt::Random& random) {
    const int32_t n = int32_t(list.size());
    if (n < 2) return;
    for (int32_t k = 0; k < n / 2; ++k) {
        const int32_t i = random.Next(0, n);
        const int32_t j = random.Next(0, n);
        std::swap(list[size_t(i)], list[size_t(j)]);
    }
}

// A uniform entry in enumeration order; empty: key and value reset, false.
template <class M>
bool RandomDictionary(const M& dic, typename M::key_type& key, typename M::mapped_type& value) {
    if (dic.empty()) {
        key = typename M::key_type();
        value = typename M::mapped_type();
        return false;
    }
    auto it = dic.begin();
    std::advance(it, engine::Random::Range(0, int32_t(dic.size())));
    key = it->first;
    value = it->second;
    return true;
}

// Removes the element at `index`; an index outside the array gives false.
template <class T>
bool ArrayRemove(std::vector<T>& array, int32_t index) {
    if (index < 0 || size_t(index) >= array.size()) return false;
    std::vector<T> shorter;
    shorter.reserve(array.size() - 1);
    for (size_t i = 0; i < array.size(); ++i)
        if (i != size_t(index)) shorter.push_back(std::move(array[i]));
    array = std::move(shorter);
    return true;
}

template <class T>
void Swap(T& x, T& y) {
    std::swap(x, y);
}

}  // namespace Utility

// The property bag's two operations, for types that offer them on their own.
class IAnyObject {
public:
    virtual rt::Object GetValue(const std::string& key) const = 0;
    virtual void SetValue(const std::string& key, const rt::Object& value) = 0;

protected:
    ~IAnyObject() = default;
};

// A text-keyed property bag for scene-side objects; the dictionary exists
// from the first store. Not synchronised.
class AnyObject {
public:
    // Null when nothing is stored under the key.
    rt::Object GetValue(const std::string& key) const;
    // A null value removes the key.
    void SetValue(const std::string& key, const rt::Object& value);
    void ReleaseAny();
    bool hasKvs() const noexcept { return kvs != nullptr; }

protected:
    std::unique_ptr<std::unordered_map<std::string, rt::Object>> kvs;
};
