#pragma once
// Stack pools for the rich text's short-lived objects. The pool owns every
// object it made; callers borrow them between Get and Release. A second
// release of an object already in the pool is logged and ignored. Main
// thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/log/EngineLog.h"

namespace ZEL {

template <class T>
class ObjectPool {
public:
    using Action = std::function<void(T&)>;
    explicit ObjectPool(Action onGet = {}, Action onRelease = {})
        : onGet_(std::move(onGet)), onRelease_(std::move(onRelease)) {}
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    int countAll() const { return static_cast<int>(all_.size()); }
    int countInactive() const { return static_cast<int>(stack_.size()); }
    int countActive() const { return countAll() - countInactive(); }

    T* Get() {
        T* item;
        if (stack_.empty()) {
            all_.push_back(std::make_unique<T>());
            item = all_.back().get();
        } else {
            item = stack_.back();
            stack_.pop_back();
            inStack_.erase(item);
        }
        if (onGet_) onGet_(*item);
        return item;
    }

    void Release(T* item) {
        if (!item) return;
        if (inStack_.count(item) != 0) {
            engine::EngineLog::LogError(
                "Internal error. Trying to destroy object that is already released to pool.");
            return;
        }
        if (onRelease_) onRelease_(*item);
        stack_.push_back(item);
        inStack_.insert(item);
    }

private:
    Action onGet_, onRelease_;
    std::vector<std::unique_ptr<T>> all_;
    std::vector<T*> stack_;
    std::unordered_set<const T*> inStack_;
};

// Lists from one shared pool per element type; released lists are cleared.
template <class T>
class ListPool {
public:
    static std::vector<T>* Get() { return pool().Get(); }
    static void Release(std::vector<T>* list) { pool().Release(list); }
    static ObjectPool<std::vector<T>>& pool() {
        static auto* p = new ObjectPool<std::vector<T>>({}, [](std::vector<T>& l) { l.clear(); });
        return *p;
    }
};

// A free list per type, for render-cache runs and draw entries.
template <class T>
class PoolData {
public:
    static T* Get() { return pool().Get(); }
    static void Free(T* t) { pool().Release(t); }
    static void FreeList(std::vector<T*>& list) {
        for (T* t : list) Free(t);
        list.clear();
    }
    static ObjectPool<T>& pool() {
        static auto* p = new ObjectPool<T>;
        return *p;
    }
};

}  // namespace ZEL
