/*
 * Keeps the count inside the object, so a raw pointer to a live object can be wrapped in another
 * handle. The count starts at zero, each non-null handle adds one, and the release of the last
 * deletes the object, which must therefore come from new.
 */
#pragma once
// Intrusive reference counting for heap objects that are shared across the
// runtime: wait objects of routines, boxed values, hot instances.
#include <atomic>
#include <cstdint>
#include <utility>

namespace rt {

class RefCounted {
public:
    RefCounted() = default;
    // A copy is a separate object no handle points to yet, so it starts at zero.
    RefCounted(const RefCounted&) : count_(0) {}
    RefCounted& operator=(const RefCounted&) { return *this; }
    virtual ~RefCounted() = default;

    void AddRefCount() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseRefCount() const noexcept {
        // fetch_sub returns the old count, so 1 means the last one; acq_rel makes other holders'
        // earlier writes visible to the destructor.
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int32_t RefCountValue() const noexcept { return count_.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int32_t> count_{0};
};

// A nullable strong handle to a RefCounted object.
template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    explicit Ref(T* p) noexcept : p_(p) { if (p_) p_->AddRefCount(); }
    Ref(const Ref& o) noexcept : p_(o.p_) { if (p_) p_->AddRefCount(); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& o) noexcept : p_(o.get()) { if (p_) p_->AddRefCount(); }
    ~Ref() { if (p_) p_->ReleaseRefCount(); }

    // The by-value o holds its count before the old object is released with it, so self-assignment
    // cannot delete the object.
    Ref& operator=(Ref o) noexcept { std::swap(p_, o.p_); return *this; }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& o) noexcept { std::swap(p_, o.p_); }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

template <class T, class... A>
Ref<T> MakeRef(A&&... a) {
    return Ref<T>(new T(std::forward<A>(a)...));
}

}  // namespace rt
