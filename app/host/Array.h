#pragma once
// zel::Array<T>: a small fixed-length array for hot-update code.
#include <cstddef>
#include <vector>

namespace zel {

template <class T>
class Array {
public:
    // Keeps the given elements (moved in, not copied).
    explicit Array(std::vector<T> values) : values(std::move(values)) {}
    // `count` default elements.
    explicit Array(size_t count) : values(count) {}

    T& operator[](size_t i) { return values.at(i); }
    const T& operator[](size_t i) const { return values.at(i); }
    size_t Length() const noexcept { return values.size(); }

    std::vector<T> values;
};

}  // namespace zel
