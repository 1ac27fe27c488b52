#pragma once
// One pool per node kind: capacity 8 unless Reset says otherwise. A pool
// keeps at most its capacity of free nodes; nodes beyond it are deleted.
// Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "uiinput/richtext/NodeBase.h"

namespace ZEL {

template <class T>
class NodePools {
public:
    static constexpr size_t kDefaultCapacity = 8;

    // A node from the pool (or a new one), marked to come back here.
    static T* Get() {
        Pool& p = pool();
        T* node;
        if (!p.free.empty()) {
            node = p.free.back().release();
            p.free.pop_back();
        } else {
            node = new T();
            ++p.created;
        }
        node->free = &NodePools::Free;
        return node;
    }
    static void Free(NodeBase* node) {
        if (!node) return;
        Pool& p = pool();
        std::unique_ptr<T> owned(static_cast<T*>(node));
        if (p.free.size() < p.capacity) p.free.push_back(std::move(owned));
    }

    // A new, empty pool of capacity `num`.
    static void Reset(size_t num) {
        Pool& p = pool();
        p.free.clear();
        p.capacity = num;
        p.free.reserve(num);
    }
    // A pool that always creates and never keeps.
    static void SetNoPool() { Reset(0); }
    // Empties the pool.
    static void Release() { pool().free.clear(); }

    static size_t freeCount() { return pool().free.size(); }
    static size_t capacity() { return pool().capacity; }
    // Nodes made by this pool so far.
    static size_t createdCount() { return pool().created; }

private:
    struct Pool {
        std::vector<std::unique_ptr<T>> free;
        size_t capacity = kDefaultCapacity;
        size_t created = 0;
    };
    static Pool& pool() {
        static Pool* p = new Pool;  // kept for the process: nodes may come back during static teardown
        return *p;
    }
};

}  // namespace ZEL
