#pragma once
// List operations on std::vector. Ranges are checked: indexes outside the
// source, or taking from an empty list, raise std::out_of_range.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace BF {

class ClassExtension {
public:
    template <class T, class S, class Fn>
    static void AddRange(std::vector<T>& target, const std::vector<S>& source, Fn&& convert) {
        AddRange(target, source, convert, 0, static_cast<int32_t>(source.size()));
    }
    // convert(source[i]) for i in [startIndex, endIndex).
    template <class T, class S, class Fn>
    static void AddRange(std::vector<T>& target, const std::vector<S>& source, Fn&& convert, int32_t startIndex,
                         int32_t endIndex) {
        Check(source.size(), startIndex, endIndex);
        Reserve(target, size_t(endIndex - startIndex));
        for (int32_t i = startIndex; i < endIndex; ++i) target.push_back(convert(source[size_t(i)]));
    }
    // The target may be the source itself: room is made first, so the
    // elements being copied never move.
    template <class T>
    static void AddRange(std::vector<T>& target, const std::vector<T>& source, int32_t startIndex, int32_t endIndex) {
        Check(source.size(), startIndex, endIndex);
        Reserve(target, size_t(endIndex - startIndex));
        for (int32_t i = startIndex; i < endIndex; ++i) target.push_back(source[size_t(i)]);
    }
    template <class T>
    static void RemoveLast(std::vector<T>& list) {
        if (list.empty()) throw std::out_of_range("RemoveLast of an empty list");
        list.pop_back();
    }
    template <class T>
    static T GetLastAndRemove(std::vector<T>& list) {
        if (list.empty()) throw std::out_of_range("GetLastAndRemove of an empty list");
        T last = std::move(list.back());
        list.pop_back();
        return last;
    }

private:
    // Room for n more, growing geometrically so repeated appends stay linear.
    template <class T>
    static void Reserve(std::vector<T>& target, size_t n) {
        const size_t need = target.size() + n;
        if (need > target.capacity()) target.reserve(std::max(need, 2 * target.capacity()));
    }
    static void Check(size_t size, int32_t start, int32_t end) {
        if (start < 0 || end < start || size_t(end) > size)
            throw std::out_of_range("ClassExtension.AddRange: [" + std::to_string(start) + ", " + std::to_string(end) +
                                    ") outside " + std::to_string(size));
    }
};

}  // namespace BF
