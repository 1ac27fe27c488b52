#pragma once
// Comparers that return an order (<0, 0, >0), for BestList::Sort and friends.
#include <cstdint>
#include <functional>
#include <utility>

namespace BF {

template <class T>
class ObjectComparer {
public:
    explicit ObjectComparer(std::function<int32_t(const T&, const T&)> f) : func(std::move(f)) {}
    int32_t Compare(const T& x, const T& y) const { return func(x, y); }
    int32_t operator()(const T& x, const T& y) const { return func(x, y); }

    std::function<int32_t(const T&, const T&)> func;
};

// Compares y with x: sorting with it orders integers from largest to smallest.
class IntCompare {
public:
    static constexpr int32_t Compare(int32_t x, int32_t y) noexcept { return y < x ? -1 : (x < y ? 1 : 0); }
    constexpr int32_t operator()(int32_t x, int32_t y) const noexcept { return Compare(x, y); }
};

}  // namespace BF
