#pragma once
// Pooled argument arrays of calls by name. A call with n separate arguments
// takes an array of length n from the current pool (IL::Objects), passes it
// and hands it back, so calls allocate nothing once the pool holds arrays.
//
// Arrays are std::vector<rt::Object> moved in and out of the pool: a moved
// vector keeps its buffer, so an array keeps its identity while it travels.
// The pools are used on the main thread and take no lock.
#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "runtime/Object.h"

namespace IL {

using ObjectArray = std::vector<rt::Object>;

class IPool {
public:
    virtual ~IPool() = default;
    virtual ObjectArray New(int length) = 0;
    virtual void Delete(ObjectArray&& objs) = 0;
};

// The default: one queue of spare arrays per length 1..20. Other lengths
// raise rt::IndexOutOfRangeException.
class QueuePool final : public IPool {
public:
    static constexpr int MaxLength = 20;
    ObjectArray New(int length) override;
    void Delete(ObjectArray&& objs) override;
    // Spare arrays of one length (for tests and diagnostics).
    size_t SpareCount(int length) const;

private:
    // A ring of spare arrays, oldest first; it grows but never shrinks.
    struct Queue {
        std::vector<ObjectArray> ring;
        size_t head = 0;
        size_t count = 0;
    };
    static size_t Slot(int length);
    std::array<Queue, MaxLength> Pools;
};

// One list of spare arrays of any length: the first of the right length is taken.
class ListPool final : public IPool {
public:
    ObjectArray New(int length) override;
    void Delete(ObjectArray&& objs) override;

private:
    std::vector<ObjectArray> objs;  // an empty entry is a free place
};

// No pooling: a new array each time, returned arrays are dropped.
class DefaultPool final : public IPool {
public:
    ObjectArray New(int length) override { return ObjectArray(size_t(length < 0 ? 0 : length)); }
    void Delete(ObjectArray&&) override {}
};

class ObjectArrayPools {
public:
    static ObjectArray New(int length) { return current->New(length); }
    // Clears every element, then hands the array to the current pool.
    static void Delete(ObjectArray&& objs);
    // No pooling from now on.
    static void SetDefault() { current = std::make_unique<DefaultPool>(); }
    static void SetCurrent(std::unique_ptr<IPool> pool) {
        if (pool) current = std::move(pool);
    }
    static IPool& Current() noexcept { return *current; }

private:
    static inline std::unique_ptr<IPool> current = std::make_unique<QueuePool>();
};

// The argument array of one call: taken from the pool with its arguments in
// order, handed back by Dispose or when it goes out of scope.
class Objects {
public:
    template <class... A>
        requires(sizeof...(A) >= 1 && sizeof...(A) <= 10 && (std::is_constructible_v<rt::Object, A> && ...))
    explicit Objects(A&&... args) : objs(ObjectArrayPools::New(int(sizeof...(A)))) {
        size_t i = 0;
        ((objs[i++] = rt::Object(std::forward<A>(args))), ...);
    }
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    ~Objects() { Dispose(); }

    void Dispose() {
        if (disposed_) return;
        disposed_ = true;
        ObjectArrayPools::Delete(std::move(objs));
    }

    ObjectArray objs;

private:
    bool disposed_ = false;
};

// The shared empty argument list; Dispose does nothing.
struct EmptyObjs {
    static inline const ObjectArray Emptys{};
    const ObjectArray& objs() const noexcept { return Emptys; }
    void Dispose() noexcept {}
};

// Calls `call` with the arguments as one array: the shared empty one, or a
// pooled one that goes back to the pool afterwards, also when `call` throws.
template <class Call, class... A>
decltype(auto) WithArgs(Call&& call, A&&... args) {
    if constexpr (sizeof...(A) == 0) {
        return call(std::span<const rt::Object>(EmptyObjs::Emptys));
    } else {
        Objects objs(std::forward<A>(args)...);
        return call(std::span<const rt::Object>(objs.objs));
    }
}

}  // namespace IL
