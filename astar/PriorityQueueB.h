#pragma once
// A binary min-heap in a list, ordered by a comparer (negative, 0, positive).
// Equal keys never move: a new element stays below an equal parent, a sinking
// element stays above an equal child, and of two equal children the left one
// is taken. Searches depend on these rules for which equal route they find.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace AStar {

template <class T, class Comparer>
class PriorityQueueB {
public:
    PriorityQueueB() = default;
    explicit PriorityQueueB(Comparer comparer) : mComparer(std::move(comparer)) {}

    // Appends and sifts up; answers the final position.
    size_t Push(T item) {
        if constexpr (kKeyed) {
            // The same moves as swapping with each greater parent, with the
            // new element's key read once.
            const auto key = mComparer.Key(item);
            size_t p = mInnerList.size();
            mInnerList.push_back(item);
            T* data = mInnerList.data();
            while (p != 0) {
                const size_t parent = (p - 1) / 2;
                if (!(key < mComparer.Key(data[parent]))) break;
                data[p] = data[parent];
                p = parent;
            }
            data[p] = item;
            return p;
        } else {
            size_t p = mInnerList.size();
            mInnerList.push_back(std::move(item));
            while (p != 0) {
                const size_t parent = (p - 1) / 2;
                if (OnCompare(p, parent) < 0) {
                    std::swap(mInnerList[p], mInnerList[parent]);
                    p = parent;
                } else {
                    break;
                }
            }
            return p;
        }
    }

    // Takes the least element. The heap must not be empty.
    T Pop() {
        T result = std::move(mInnerList[0]);
        if constexpr (kKeyed) {
            const T last = mInnerList.back();
            mInnerList.pop_back();
            if (!mInnerList.empty()) SinkFrom(0, last);
        } else {
            if (mInnerList.size() > 1) mInnerList[0] = std::move(mInnerList.back());
            mInnerList.pop_back();
            SiftDown(0);
        }
        return result;
    }

    // Restores the order after the element at position i changed.
    void Update(size_t i) {
        size_t p = i;
        while (p != 0) {
            const size_t parent = (p - 1) / 2;
            if (OnCompare(p, parent) < 0) {
                std::swap(mInnerList[p], mInnerList[parent]);
                p = parent;
            } else {
                break;
            }
        }
        if (p < i) return;
        SiftDown(i);
    }

    // The least element, or the default value when empty.
    T Peek() const { return mInnerList.empty() ? T{} : mInnerList[0]; }
    void Clear() { mInnerList.clear(); }
    size_t Count() const { return mInnerList.size(); }
    const T& operator[](size_t i) const { return mInnerList[i]; }
    void Set(size_t i, T value) {
        mInnerList[i] = std::move(value);
        Update(i);
    }
    void Reset(Comparer comparer) {
        mComparer = std::move(comparer);
        mInnerList.clear();
    }
    // Removes the last element that compares equal to `item`; the heap order
    // is not restored (callers push the item again right after).
    void RemoveLocation(const T& item) {
        for (size_t i = mInnerList.size(); i-- > 0;)
            if (mComparer(mInnerList[i], item) == 0) {
                mInnerList.erase(mInnerList.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }
    void Reserve(size_t n) { mInnerList.reserve(n); }

private:
    // A comparer with Key(item) orders by that key alone (compare(a, b) has
    // the sign of Key(a) - Key(b)); the heap then reads each key once per step.
    static constexpr bool kKeyed = requires(const Comparer& c, const T& t) { c.Key(t); };

    // Sinks `item` from the hole at p: the same moves as the swapping sift,
    // which takes the lesser child (the left one of two equal) and moves down
    // while the sinking key is strictly greater than it.
    void SinkFrom(size_t p, const T& item) {
        T* data = mInnerList.data();
        const size_t n = mInnerList.size();
        const auto key = mComparer.Key(item);
        for (;;) {
            const size_t left = 2 * p + 1;
            if (left >= n) break;
            size_t child = left;
            auto childKey = mComparer.Key(data[left]);
            if (left + 1 < n) {
                const auto rightKey = mComparer.Key(data[left + 1]);
                const bool right = rightKey < childKey;
                child = right ? left + 1 : left;
                childKey = right ? rightKey : childKey;
            }
            if (!(key > childKey)) break;
            data[p] = data[child];
            p = child;
        }
        data[p] = item;
    }

    int OnCompare(size_t i, size_t j) const { return mComparer(mInnerList[i], mInnerList[j]); }

    void SiftDown(size_t p) {
        const size_t n = mInnerList.size();
        for (;;) {
            size_t candidate = p;
            const size_t left = 2 * p + 1, right = 2 * p + 2;
            if (left < n && OnCompare(p, left) > 0) candidate = left;
            if (right < n && OnCompare(candidate, right) > 0) candidate = right;
            if (candidate == p) break;
            std::swap(mInnerList[p], mInnerList[candidate]);
            p = candidate;
        }
    }

    std::vector<T> mInnerList;
    Comparer mComparer{};
};

}  // namespace AStar
