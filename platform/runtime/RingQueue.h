#pragma once
// A first-in first-out queue on one ring of slots that grows when full.
// Once it has held its most, pushing and popping take no heap memory (a
// std::deque gives back and takes a block every few entries).
//
//   rt::RingQueue<int> q;
//   q.push_back(1);
//   q.front();      // 1
//   q.pop_front();  // the slot is reset to T()
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace rt {

template <class T>
class RingQueue {
public:
    template <bool Const>
    class Iter {
    public:
        using Queue = std::conditional_t<Const, const RingQueue, RingQueue>;
        using Ref = std::conditional_t<Const, const T&, T&>;
        Iter(Queue* q, size_t i) : q_(q), i_(i) {}
        Ref operator*() const { return (*q_)[i_]; }
        auto* operator->() const { return &(*q_)[i_]; }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iter& o) const { return i_ == o.i_; }
        bool operator!=(const Iter& o) const { return i_ != o.i_; }

    private:
        Queue* q_;
        size_t i_;
    };

    bool empty() const noexcept { return count_ == 0; }
    size_t size() const noexcept { return count_; }
    // Entry i from the front; i must be below size().
    T& operator[](size_t i) { return slots_[(head_ + i) % slots_.size()]; }
    const T& operator[](size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[count_ - 1]; }
    const T& back() const { return (*this)[count_ - 1]; }

    template <class... A>
    T& emplace_back(A&&... args) {
        if (count_ == slots_.size()) Grow();
        T& slot = slots_[(head_ + count_) % slots_.size()];
        slot = T(std::forward<A>(args)...);
        ++count_;
        return slot;
    }
    void push_back(T value) { emplace_back(std::move(value)); }
    // Drops the front entry; the queue must not be empty.
    void pop_front() {
        slots_[head_] = T();
        head_ = (head_ + 1) % slots_.size();
        if (--count_ == 0) head_ = 0;
    }
    void clear() {
        for (T& slot : slots_) slot = T();
        head_ = count_ = 0;
    }

    Iter<false> begin() { return {this, 0}; }
    Iter<false> end() { return {this, count_}; }
    Iter<true> begin() const { return {this, 0}; }
    Iter<true> end() const { return {this, count_}; }

private:
    void Grow() {
        std::vector<T> bigger(std::max<size_t>(8, slots_.size() * 2));
        for (size_t i = 0; i < count_; ++i) bigger[i] = std::move((*this)[i]);
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace rt
