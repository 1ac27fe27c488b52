/*
 * Keeps elements in one owned array and replaces that array when it must grow. Additions make room
 * through EnsureCapacity and then write at the end or open a gap; removals close the gap with
 * ShiftDown or, in RemoveAll, by compacting in place. Capacity is where a used buffer is
 * exchanged, so pointers, spans and references into the list are stale after any call that grows
 * or trims it. Nothing here locks, so sharing a list between threads needs outside
 * synchronisation.
 */
#pragma once
// BestList<T>: the framework's growable array list. It hands callers its raw
// buffer and keeps the fast paths short: no change counter, no element-count
// checks and no wiping of vacated slots. Indexes are checked against the
// buffer's capacity only (a slot past Count is readable); crossing the buffer
// raises std::out_of_range, the runtime's index-range error.
//
// The buffer holds default-constructed elements beyond Count. Removing leaves
// the old element in its slot; only Clear (and RemoveAll) of an element type
// that holds resources (pointers, strings, handles...) wipes used slots.
#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/containers/ArrayEmpty.h"

namespace BF {

namespace detail {
[[noreturn]] inline void ThrowIndexRange(const char* what, int64_t index, int64_t bound) {
    throw std::out_of_range(std::string(what) + " index " + std::to_string(index) + " out of range " +
                            std::to_string(bound));
}
}  // namespace detail

// T must be default-constructible, because whole buffers are created with new T[] and empty
// results are returned as T().
template <class T>
class BestList {
public:
    // Whether Clear wipes the used part of the buffer: elements that can keep
    // something alive are reset, plain values are not.
    static constexpr bool IsValueType =
        std::is_trivially_destructible_v<T> && !std::is_pointer_v<T> && !std::is_member_pointer_v<T>;

    BestList() noexcept = default;
    explicit BestList(int32_t capacity) {
        if (capacity > 0) Allocate(capacity);
    }
    BestList(std::initializer_list<T> init) {
        EnsureCapacity(static_cast<int32_t>(init.size()));
        for (auto& v : init) _items[_size++] = v;
    }
    // The copy gets the same capacity, but only the elements up to Count; its later slots hold
    // defaults.
    BestList(const BestList& o) : BestList(o._cap) {
        std::copy(o._items.get(), o._items.get() + o._size, _items.get());
        _size = o._size;
    }
    BestList& operator=(const BestList& o) {
        if (this != &o) {
            // The copy is made first, so if copying an element throws, this list is unchanged.
            BestList copy(o);
            swap(copy);
        }
        return *this;
    }
    // Zeroing the source's counts along with its buffer leaves it a valid empty list that can be
    // filled again.
    BestList(BestList&& o) noexcept
        : _items(std::move(o._items)), _cap(std::exchange(o._cap, 0)), _size(std::exchange(o._size, 0)) {}
    BestList& operator=(BestList&& o) noexcept {
        // Going through a temporary makes self-move harmless: the content leaves the list and the
        // swap brings it back.
        BestList moved(std::move(o));
        swap(moved);
        return *this;
    }
    void swap(BestList& o) noexcept {
        std::swap(_items, o._items);
        std::swap(_cap, o._cap);
        std::swap(_size, o._size);
    }

    // ---- capacity ----
    int32_t Capacity() const noexcept { return _cap; }
    void Capacity(int32_t value) {
        if (value == _cap) return;
        // The buffer may not shrink below Count. With 3 elements, 2 and 0 both raise the error and
        // 3 is accepted.
        if (value > 0 ? value < _size : _size > 0) detail::ThrowIndexRange("BestList.Capacity", value, _size);
        if (value <= 0) {
            _items.reset();
            _cap = 0;
            return;
        }
        // The new array exists before the old one is released, so a failed allocation leaves the
        // list intact. Only elements up to Count are carried over; leftovers beyond it are lost.
        std::unique_ptr<T[]> items(new T[static_cast<size_t>(value)]());
        std::move(_items.get(), _items.get() + _size, items.get());
        _items = std::move(items);
        _cap = value;
    }
    void minCapacity(int32_t value) {
        if (_cap < value) Capacity(value);
    }
    void EnsureCapacity(int32_t min) {
        if (_cap >= min) return;
        // Capacity goes 4, 8, 16 and so on, which keeps repeated adding cheap. The doubling is
        // done in 64 bits so that it is capped instead of overflowing, and a larger request wins:
        // capacity 4 with min 20 gives 20.
        int64_t next = _cap == 0 ? 4 : int64_t(_cap) * 2;
        if (next > std::numeric_limits<int32_t>::max()) next = std::numeric_limits<int32_t>::max();
        if (next < min) next = min;
        Capacity(static_cast<int32_t>(next));
    }
    void TrimExcess() {
        // Trims only when more than about a tenth is unused: at capacity 100, 89 elements trigger
        // it and 90 do not.
        if (_size < static_cast<int32_t>(double(_cap) * 0.9)) Capacity(_size);
    }
    int32_t Count() const noexcept { return _size; }
    bool IsReadOnly() const noexcept { return false; }
    // The buffer itself; callers read and write it directly up to Count.
    T* buff() noexcept { return _items.get(); }
    const T* buff() const noexcept { return _items.get(); }
    std::span<T> span() noexcept { return {_items.get(), static_cast<size_t>(_size)}; }
    std::span<const T> span() const noexcept { return {_items.get(), static_cast<size_t>(_size)}; }
    void ResetSize(int32_t size) {
        if (size < 0) detail::ThrowIndexRange("BestList.ResetSize", size, _cap);
        EnsureCapacity(size);
        // Raising Count exposes whatever the slots hold, either defaults or elements removed
        // earlier. Lowering it wipes nothing.
        _size = size;
    }

    // ---- elements ----
    T& operator[](int32_t index) {
        Check(index, "BestList");
        return _items[index];
    }
    const T& operator[](int32_t index) const {
        Check(index, "BestList");
        return _items[index];
    }
    void Add(const T& item) {
        // When the buffer is full, the item is copied before growth, since it may refer to an
        // element of the very buffer that growth frees.
        if (_size < _cap) _items[_size++] = item;
        else AddWithResize(T(item));
    }
    void Add(T&& item) {
        if (_size < _cap) _items[_size++] = std::move(item);
        else AddWithResize(std::move(item));
    }
    // Taking the item by value keeps it apart from the buffer being replaced.
    void AddWithResize(T item) {
        EnsureCapacity(_size + 1);
        _items[_size++] = std::move(item);
    }
    // The caller has made room; a full buffer raises the index-range error.
    void AddNoCheck(T item) {
        Check(_size, "BestList.AddNoCheck");
        _items[_size++] = std::move(item);
    }
    void AddListNoCheck(const BestList& other) {
        // Subtracting on the capacity side keeps the test itself from overflowing. The list may be
        // appended to itself if it has room for twice its elements.
        if (other._size > _cap - _size) detail::ThrowIndexRange("BestList.AddListNoCheck", _size + other._size, _cap);
        std::copy(other._items.get(), other._items.get() + other._size, _items.get() + _size);
        _size += other._size;
    }
    void AddRange(const BestList& other) { InsertRange(_size, other); }
    void AddRange(std::span<const T> items) { InsertRange(_size, items); }
    void AddRange(std::initializer_list<T> items) { InsertRange(_size, std::span<const T>(items.begin(), items.size())); }
    // Accepts ranges that cannot report a size. BestList is excluded because a non-const list
    // would otherwise prefer this template over the overload that handles self-insertion.
    template <std::ranges::input_range R>
        requires(!std::ranges::sized_range<R> && !std::same_as<std::remove_cvref_t<R>, BestList>)
    void AddRange(R&& seq) {
        InsertRange(_size, std::forward<R>(seq));
    }
    // Room is checked for each element because the length is unknown. Do not pass the list itself:
    // its end follows Count, so every element added would bring another to walk.
    template <std::ranges::input_range R>
    void AddEnumerable(R&& seq) {
        for (auto&& v : seq) {
            EnsureCapacity(_size + 1);
            _items[_size++] = std::forward<decltype(v)>(v);
        }
    }
    void Insert(int32_t index, T item) {
        CheckInsert(index);
        if (_size == _cap) EnsureCapacity(_size + 1);
        // The tail is moved from its last element backwards because source and target overlap.
        // Inserting X at 1 into A B C first shifts C, then B, and then fills slot 1.
        std::move_backward(_items.get() + index, _items.get() + _size, _items.get() + _size + 1);
        _items[index] = std::move(item);
        ++_size;
    }
    // Inserting the list into itself doubles its elements around `index`.
    void InsertRange(int32_t index, const BestList& other) {
        if (&other != this) {
            InsertRange(index, other.span());
            return;
        }
        CheckInsert(index);
        const int32_t n = _size;
        if (n <= 0) return;
        EnsureCapacity(_size + n);
        T* p = _items.get();
        // For A B C with index 1, the tail moves to give A _ _ _ B C. Copying the head gives A A _
        // _ B C, and copying the moved tail gives A A B C B C.
        std::move_backward(p + index, p + _size, p + _size + n);
        // Elements before index, then the moved tail, fill the gap.
        std::copy(p, p + index, p + index);
        std::copy(p + index + n, p + 2 * n, p + 2 * index);
        _size += n;
    }
    void InsertRange(int32_t index, std::span<const T> items) {
        CheckInsert(index);
        const int32_t n = static_cast<int32_t>(items.size());
        if (n <= 0) return;
        // A span into our own buffer would move under us: copy it first.
        if (_items && items.data() >= _items.get() && items.data() < _items.get() + _cap) {
            // The copy lies outside the buffer, so the second call goes straight to the insertion
            // below.
            std::vector<T> copy(items.begin(), items.end());
            InsertRange(index, std::span<const T>(copy));
            return;
        }
        EnsureCapacity(_size + n);
        T* p = _items.get();
        std::move_backward(p + index, p + _size, p + _size + n);
        std::copy(items.begin(), items.end(), p + index);
        _size += n;
    }
    template <std::ranges::input_range R>
        requires(!std::ranges::sized_range<R> && !std::same_as<std::remove_cvref_t<R>, BestList>)
    void InsertRange(int32_t index, R&& seq) {
        CheckInsert(index);
        if (index < _size) {
            // Advancing the index keeps the sequence in order: x, y at 1 in A B gives A x B, then
            // A x y B. Each step shifts the tail again, so long sequences are costly here.
            for (auto&& v : seq) Insert(index++, std::forward<decltype(v)>(v));
        } else {
            AddEnumerable(std::forward<R>(seq));
        }
    }
    // An empty list raises the index-range error.
    T Pop() {
        if (_size <= 0) detail::ThrowIndexRange("BestList.Pop", -1, _cap);
        --_size;
        // A copyable element is copied, so its slot keeps the old value as with the other
        // removals; a move-only element has to be moved out.
        if constexpr (std::is_copy_constructible_v<T>) return _items[_size];
        else return std::move(_items[_size]);
    }
    void RemoveAt(int32_t index) {
        if (index < 0 || index >= _size) detail::ThrowIndexRange("BestList.RemoveAt", index, _size);
        ShiftDown(index + 1, 1);
    }
    void RemoveRange(int32_t index, int32_t n) {
        if (n <= 0) return;
        // Written as a subtraction so that index + n cannot overflow: with 5 elements, index 3 and
        // n 3 fail because 3 > 2.
        if (index < 0 || index > _size - n) detail::ThrowIndexRange("BestList.RemoveRange", index, _size);
        ShiftDown(index + n, n);
    }
    // Only the first equal element goes; later duplicates stay.
    bool Remove(const T& item) {
        int32_t i = IndexOf(item);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }
    template <class Pred>
    int32_t RemoveAll(Pred&& match) {
        // w is the next slot to keep. Removing the even numbers from 1 2 3 4 stops w at 1, moves 3
        // into slot 1 and ends with w at 2, so 2 are removed.
        int32_t w = 0;
        while (w < _size && !match(std::as_const(_items[w]))) ++w;
        // Without a match nothing is written. Otherwise r starts beyond w, so no element is moved
        // onto itself.
        if (w >= _size) return 0;
        for (int32_t r = w + 1; r < _size; ++r)
            if (!match(std::as_const(_items[r]))) _items[w++] = std::move(_items[r]);
        // The slots past the new end hold moved-from or rejected elements, which are reset so that
        // they release what they own.
        if constexpr (!IsValueType) Wipe(w, _size);
        const int32_t removed = _size - w;
        _size = w;
        return removed;
    }
    void Clear() {
        if constexpr (!IsValueType) Wipe(0, _size);
        _size = 0;
    }
    // The slots keep their elements, so anything these own stays alive until a slot is overwritten
    // or the buffer is replaced.
    void ClearOnlySize() noexcept { _size = 0; }

    // ---- searching ----
    int32_t IndexOf(const T& item) const { return IndexOf(item, 0, _size); }
    int32_t IndexOf(const T& item, int32_t index) const { return IndexOf(item, index, _size - index); }
    int32_t IndexOf(const T& item, int32_t index, int32_t count) const {
        CheckRange(index, count, "BestList.IndexOf");
        for (int32_t i = index; i < index + count; ++i)
            if (_items[i] == item) return i;
        return -1;
    }
    int32_t LastIndexOf(const T& item) const { return _size == 0 ? -1 : LastIndexOf(item, _size - 1, _size); }
    int32_t LastIndexOf(const T& item, int32_t index) const { return _size == 0 ? -1 : LastIndexOf(item, index, index + 1); }
    int32_t LastIndexOf(const T& item, int32_t index, int32_t count) const {
        if (_size == 0) return -1;
        // The range ends at index and runs downwards: index 4 with count 3 visits 4, 3 and 2, so
        // its lowest slot, 2, is what gets checked.
        CheckRange(index - count + 1, count, "BestList.LastIndexOf");
        for (int32_t i = index; i > index - count; --i)
            if (_items[i] == item) return i;
        return -1;
    }
    bool Contains(const T& item) const { return _size != 0 && IndexOf(item) != -1; }
    template <class Pred>
    bool Exists(Pred&& match) const { return FindIndex(match) != -1; }
    // No match returns T(), which looks the same as a stored default value; use FindIndex where
    // the difference matters.
    template <class Pred>
    T Find(Pred&& match) const {
        int32_t i = FindIndex(match);
        return i < 0 ? T() : _items[i];
    }
    template <class Pred>
    T FindLast(Pred&& match) const {
        int32_t i = FindLastIndex(match);
        return i < 0 ? T() : _items[i];
    }
    template <class Pred>
    bool TrueForAll(Pred&& match) const {
        for (int32_t i = 0; i < _size; ++i)
            if (!match(_items[i])) return false;
        return true;
    }
    template <class Pred>
    int32_t FindIndex(Pred&& match) const { return FindIndex(0, _size, match); }
    template <class Pred>
    int32_t FindIndex(int32_t start, Pred&& match) const { return FindIndex(start, _size - start, match); }
    template <class Pred>
    int32_t FindIndex(int32_t start, int32_t count, Pred&& match) const {
        CheckRange(start, count, "BestList.FindIndex");
        for (int32_t i = start; i < start + count; ++i)
            if (match(_items[i])) return i;
        return -1;
    }
    template <class Pred>
    int32_t FindLastIndex(Pred&& match) const { return FindLastIndex(_size - 1, _size, match); }
    template <class Pred>
    int32_t FindLastIndex(int32_t start, Pred&& match) const { return FindLastIndex(start, start + 1, match); }
    template <class Pred>
    int32_t FindLastIndex(int32_t start, int32_t count, Pred&& match) const {
        // A zero count returns before the range check, so any start is accepted with it, including
        // the -1 that an empty list passes.
        if (count == 0) return -1;
        CheckRange(start - count + 1, count, "BestList.FindLastIndex");
        for (int32_t i = start; i > start - count; --i)
            if (match(_items[i])) return i;
        return -1;
    }

    // ---- ordering (comparers return <0, 0, >0) ----
    int32_t BinarySearch(const T& item) const { return BinarySearch(0, _size, item, DefaultCompare); }
    template <class Cmp>
    int32_t BinarySearch(const T& item, Cmp&& cmp) const { return BinarySearch(0, _size, item, cmp); }
    // The range must already be sorted by the same comparer. Among equal elements, whichever is
    // hit first is returned.
    template <class Cmp>
    int32_t BinarySearch(int32_t index, int32_t count, const T& item, Cmp&& cmp) const {
        if (index < 0) return -1;
        CheckRange(index, count, "BestList.BinarySearch");
        int32_t lo = index, hi = index + count - 1;
        while (lo <= hi) {
            int32_t mid = lo + ((hi - lo) >> 1);
            int c = cmp(_items[mid], item);
            if (c == 0) return mid;
            if (c < 0) lo = mid + 1;
            else hi = mid - 1;
        }
        // A miss returns the complement of the insertion index, which is always negative: 25 in 10
        // 20 30 ends with lo at 2 and returns -3, and ~(-3) is 2 again.
        return ~lo;
    }
    void Sort() { Sort(0, _size, DefaultCompare); }
    template <class Cmp>
    void Sort(Cmp&& cmp) { Sort(0, _size, cmp); }
    template <class Cmp>
    void Sort(int32_t index, int32_t count, Cmp&& cmp) {
        // Fewer than two elements need no work, and this returns before the range is checked.
        if (count < 2) return;
        CheckRange(index, count, "BestList.Sort");
        // std::sort is not stable, so elements that compare equal may change their order. The
        // comparer must order elements consistently.
        std::sort(_items.get() + index, _items.get() + index + count,
                  [&](const T& a, const T& b) { return cmp(a, b) < 0; });
    }
    void Reverse() { Reverse(0, _size); }
    void Reverse(int32_t index, int32_t count) {
        if (count < 2) return;
        CheckRange(index, count, "BestList.Reverse");
        std::reverse(_items.get() + index, _items.get() + index + count);
    }

    // ---- copying ----
    void CopyTo(std::span<T> array) const { CopyTo(0, array, 0, _size); }
    void CopyTo(std::span<T> array, int32_t arrayIndex) const { CopyTo(0, array, arrayIndex, _size); }
    void CopyTo(int32_t index, std::span<T> array, int32_t arrayIndex, int32_t count) const {
        if (count <= 0) return;
        CheckRange(index, count, "BestList.CopyTo");
        // The sum is formed in size_t after the sign test, so two large int32 values cannot
        // overflow it.
        if (arrayIndex < 0 || size_t(arrayIndex) + size_t(count) > array.size())
            detail::ThrowIndexRange("BestList.CopyTo", arrayIndex + count, static_cast<int64_t>(array.size()));
        std::copy(_items.get() + index, _items.get() + index + count, array.begin() + arrayIndex);
    }
    std::vector<T> ToArray() const { return std::vector<T>(_items.get(), _items.get() + _size); }

    // ---- walking: positions 0..Count-1, reading the current Count each step ----
    class Enumerator {
    public:
        explicit Enumerator(BestList* list) : list_(list) {}
        bool MoveNext() {
            if (index_ < list_->_size) {
                // The element is copied, so Current stays valid even if the list then replaces its
                // buffer. The list itself must outlive the enumerator.
                current_ = (*list_)._items[index_++];
                return true;
            }
            // Parking one past Count keeps a finished walk finished if a single element is added:
            // Count 3 parks at 4, and 4 < 4 fails.
            index_ = list_->_size + 1;
            current_ = T();
            return false;
        }
        const T& Current() const { return current_; }
        void Reset() {
            index_ = 0;
            current_ = T();
        }

    private:
        BestList* list_;
        int32_t index_ = 0;
        T current_{};
    };
    Enumerator GetEnumerator() { return Enumerator(this); }

    template <class L, class V>
    class Iter {
    public:
        using value_type = std::remove_const_t<V>;
        using difference_type = std::ptrdiff_t;
        Iter() = default;
        Iter(L* l, int32_t i) : l_(l), i_(i) {}
        // Each access goes through the list, so the iterator survives a buffer change. A reference
        // obtained from it does not.
        V& operator*() const { return l_->_items[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        Iter operator++(int) {
            Iter t = *this;
            ++i_;
            return t;
        }
        // The end is wherever Count stands now.
        bool operator==(std::default_sentinel_t) const { return i_ >= l_->_size; }

    private:
        L* l_ = nullptr;
        int32_t i_ = 0;
    };
    Iter<BestList, T> begin() { return {this, 0}; }
    std::default_sentinel_t end() { return {}; }
    Iter<const BestList, const T> begin() const { return {this, 0}; }
    std::default_sentinel_t end() const { return {}; }

private:
    // Moves the elements from `src` to the end `n` places down and counts n
    // less. Slots at or past the new count keep what they held, as in a plain
    // array copy: elements coming from there are copied, not moved out of
    // (move-only elements are moved).
    void ShiftDown(int32_t src, int32_t n) {
        T* p = _items.get();
        const int32_t oldSize = _size;
        _size -= n;
        if constexpr (std::is_copy_assignable_v<T>) {
            // Splits the source where the surviving slots end. Removing slot 1 of A B C D has src
            // 2 and kept 3: C is moved, D is copied, and the buffer reads A C D D. When more is
            // removed than remains, src lies past the new count and everything is copied.
            const int32_t kept = std::max(src, _size);
            std::move(p + src, p + kept, p + src - n);
            std::copy(p + kept, p + oldSize, p + kept - n);
        } else {
            std::move(p + src, p + oldSize, p + src - n);
        }
    }
    void Wipe(int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) _items[i] = T();
    }
    // Needs only operator<; two elements count as equal when neither is less.
    static int DefaultCompare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
    void Allocate(int32_t capacity) {
        _items.reset(new T[static_cast<size_t>(capacity)]());
        _cap = capacity;
    }
    void Check(int32_t index, const char* what) const {
        // As unsigned, a negative index becomes huge (-1 is 4294967295), so one comparison covers
        // both ends.
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(_cap)) detail::ThrowIndexRange(what, index, _cap);
    }
    void CheckInsert(int32_t index) const {
        // An index equal to Count is allowed and means appending.
        if (index < 0 || index > _size) detail::ThrowIndexRange("BestList.Insert", index, _size);
    }
    void CheckRange(int32_t index, int32_t count, const char* what) const {
        if (index < 0 || count < 0 || index > _size - count) detail::ThrowIndexRange(what, index, _size);
    }

    // Between calls 0 <= _size <= _cap holds, and _items is null exactly when _cap is 0. Code that
    // replaces the buffer must update _cap with it, because index checks rely on _cap alone.
    std::unique_ptr<T[]> _items;
    int32_t _cap = 0;
    int32_t _size = 0;
};

}  // namespace BF
