/*
 * Draws distinct random integers and implements a keyed property bag. Both RandomNoChongFu
 * overloads pass their generator to Pick, which fills one static pool with the whole range and
 * takes values out of it. Since that pool is shared, a draw must not start another selection.
 */
#include "core/util/UtilityRandom.h"

#include "runtime/Format.h"
#include "runtime/TypeErrors.h"

namespace Utility {

namespace {

std::vector<int32_t>& Pool() {
    static std::vector<int32_t> pool;
    return pool;
}

// Empties the pool on the way out, also after an error.
struct PoolGuard {
    // clear keeps the capacity, so later selections can reuse the memory.
    ~PoolGuard() { Pool().clear(); }
};

template <class Draw>
std::vector<int32_t> Pick(int32_t min, int32_t max, int32_t cnt, Draw draw) {
    PoolGuard guard;
    auto& pool = Pool();
    // Taken in 64 bits because the difference can exceed int32: from -2147483648 to 2147483647 it
    // is 4294967295.
    const int64_t range = int64_t(max) - min;
    // A reversed range counts as empty, so only a count of 0 passes for it.
    if (cnt < 0 || cnt > (range > 0 ? range : 0))
        throw rt::ArgumentOutOfRangeException(
            rt::Format("RandomNoChongFu: {0} distinct values asked of [{1}, {2})", cnt, min, max));
    for (int64_t v = min; v < max; ++v) pool.push_back(int32_t(v));
    int32_t n = int32_t(pool.size());
    std::vector<int32_t> result(static_cast<size_t>(cnt));
    for (int32_t j = 0; j < cnt; ++j) {
        // The draw must lie in [0, n), the part of the pool not yet used. For [5, 8), drawing 0
        // takes 5 and moves 7 into its place, leaving 7 and 6 for the next draw with n = 2.
        const int32_t i = draw(n);
        result[size_t(j)] = pool[size_t(i)];
        --n;
        pool[size_t(i)] = pool[size_t(n)];
    }
    return result;
}

}  // namespace

const std::vector<int32_t>& sRandoms() { return Pool(); }

std::vector<int32_t> RandomNoChongFu(int32_t min, int32_t max, int32_t cnt) {
    return Pick(min, max, cnt, [](int32_t n) { return engine::Random::Range(0, n); });
}

std::vector<int32_t> RandomNoChongFu(rt::Random& random, int32_t min, int32_t max, int32_t cnt) {
    return Pick(min, max, cnt, [&random](int32_t n) { return random.Next(0, n); });
}

}  // namespace Utility

rt::Object AnyObject::GetValue(const std::string& key) const {
    if (!kvs) return {};
    auto it = kvs->find(key);
    return it == kvs->end() ? rt::Object() : it->second;
}

void AnyObject::SetValue(const std::string& key, const rt::Object& value) {
    // Null is never stored, and removing a key does not create the map.
    if (value.IsNull()) {
        if (kvs) kvs->erase(key);
        return;
    }
    if (!kvs) kvs = std::make_unique<std::unordered_map<std::string, rt::Object>>();
    (*kvs)[key] = value;
}

void AnyObject::ReleaseAny() { kvs.reset(); }
