#pragma once
// Buff<T>: the process-wide pool of one poolable type. Get() hands out the
// most recently returned instance (or a new one); Free() resets an instance
// through its IFree::Free() and stores it. Instances are owned by
// std::unique_ptr while handed out and by the pool while stored.
//
// Three storage strategies: Pool (the default, a LIFO stack), Normal (no
// pooling: Get creates, Free drops) and TheadPool (another pool behind a
// mutex). A type whose instances cross threads declares
//     static constexpr bool kLockedPool = true;
// and its pool starts in the locked form before the first instance is taken.
//
// Returning an instance that already waits in the pool is caught: it is
// logged and the instance stays stored once.
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/containers/BestList.h"
#include "core/containers/IFree.h"
#include "core/log/Log.h"
#include "core/util/UtilityDelegate.h"

namespace BF {

namespace detail {
// Storage that is built on first use and never destroyed, so pools stay
// usable from other objects' destructors at process exit.
template <class T>
class NoDestroy {
public:
    template <class... A>
    explicit NoDestroy(A&&... a) {
        new (buf_) T(std::forward<A>(a)...);
    }
    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(buf_)); }

private:
    alignas(T) unsigned char buf_[sizeof(T)];
};

template <class T>
constexpr bool LockedPoolOf() {
    if constexpr (requires { T::kLockedPool; }) return T::kLockedPool;
    else return false;
}
}  // namespace detail

template <class T>
class Buff {
    static_assert(std::derived_from<T, IFree>, "pooled types implement IFree");

public:
    using Ptr = std::unique_ptr<T>;

    class IPool {
    public:
        virtual ~IPool() = default;
        virtual Ptr Get() = 0;
        virtual void Free(Ptr value) = 0;
        virtual void Release() = 0;
    };

    // No pooling: every Get creates, Free drops the instance.
    class Normal final : public IPool {
    public:
        Ptr Get() override { return Create(); }
        void Free(Ptr) override {}
        void Release() override {}
    };

    // Unbounded LIFO storage; never shrinks except by Release.
    class Pool final : public IPool {
    public:
        explicit Pool(int32_t num = 0) {
            for (int32_t i = 0; i < num; ++i) {
                Ptr p = Create();
                Mark(*p, true);
                bufs.Add(std::move(p));
            }
        }
        Ptr Get() override { return bufs.Count() > 0 ? bufs.Pop() : Create(); }
        void Free(Ptr value) override { bufs.Add(std::move(value)); }
        void Release() override { bufs.Clear(); }
        int32_t Count() const noexcept { return bufs.Count(); }

    private:
        BestList<Ptr> bufs;
    };

    // Another pool behind a lock; OnNow runs inside the lock.
    class TheadPool final : public IPool {
    public:
        explicit TheadPool(int32_t num = 0) : pool(std::make_unique<Pool>(num)) {}
        explicit TheadPool(std::unique_ptr<IPool> wrapped) : pool(std::move(wrapped)) {}
        Ptr Get() override {
            std::lock_guard lock(mutex);
            return pool->Get();
        }
        void Free(Ptr value) override {
            std::lock_guard lock(mutex);
            pool->Free(std::move(value));
        }
        void Release() override {
            std::lock_guard lock(mutex);
            pool->Release();
        }

    private:
        std::mutex mutex;
        std::unique_ptr<IPool> pool;
    };

    // Called with every instance the pool creates, before it is handed out.
    // Set it before the pool is shared between threads.
    static std::function<void(T&)>& OnNow() { return state().onNow; }

    static Ptr Get() {
        Ptr p = state().pool->Get();
        Mark(*p, false);
        return p;
    }
    // Resets `t` and stores it. Null is an error of the caller.
    static void Free(Ptr&& value) {
        Ptr t(std::move(value));
        if (!t) {
            Log::Error("Buff<{0}>.Free(null)!", TypeName());
            return;
        }
        IFree& f = *t;
        if (f.pooled_.exchange(true, std::memory_order_acq_rel)) {
            Log::Error("Buff<{0}>.Free: the instance is already in the pool!", TypeName());
            (void)t.release();  // the pool owns it already
            return;
        }
        f.Free();
        state().pool->Free(std::move(t));
    }
    // Free(ref t): nothing for null; else pools it and leaves the variable null.
    static void Free(Ptr& t) {
        if (t) Free(Ptr(std::move(t)));
    }
    // Pools every element in order and leaves the container empty.
    static void Free(std::vector<Ptr>& ts) {
        for (auto& t : ts) Free(std::move(t));
        ts.clear();
    }
    static void Free(BestList<Ptr>& ts) {
        for (int32_t i = 0; i < ts.Count(); ++i) Free(std::move(ts.buff()[i]));
        ts.Clear();
    }
    static void Release() { state().pool->Release(); }
    static void SetNoPool() {
        state().pool->Release();
        state().pool = std::make_unique<Normal>();
    }
    static void SetTheadSafePool() { state().pool = std::make_unique<TheadPool>(std::move(state().pool)); }

    static const std::string& TypeName() {
        static const std::string name = Utility::GetNativeTypeName(typeid(T));
        return name;
    }

private:
    struct State {
        State() {
            if constexpr (detail::LockedPoolOf<T>()) pool = std::make_unique<TheadPool>(0);
            else pool = std::make_unique<Pool>(0);
        }
        std::unique_ptr<IPool> pool;
        std::function<void(T&)> onNow;
    };
    static State& state() {
        static detail::NoDestroy<State> s;
        return s.get();
    }
    // A throwing OnNow is logged; the instance is still handed out.
    static Ptr Create() {
        Ptr p = std::make_unique<T>();
        if (auto& on = state().onNow) {
            try {
                on(*p);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
        return p;
    }
    static void Mark(T& t, bool pooled) { static_cast<IFree&>(t).pooled_.store(pooled, std::memory_order_relaxed); }
};

}  // namespace BF
