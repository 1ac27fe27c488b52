/*
 * Recycles argument arrays so that repeated calls reuse their buffers. ObjectArrayPools::Delete
 * clears the elements and moves the array into the current pool, and a later New moves it out
 * again. QueuePool keeps one ring per length, while ListPool searches a single mixed list.
 */
#include "app/host/ILObjects.h"

#include <string>

namespace IL {

size_t QueuePool::Slot(int length) {
    if (length < 1 || length > MaxLength)
        throw rt::IndexOutOfRangeException("Index was outside the bounds of the array. length:" + std::to_string(length));
    return size_t(length - 1);
}

ObjectArray QueuePool::New(int length) {
    // The array may still hold what its last user left when it was handed back directly to the
    // pool; ObjectArrayPools::Delete clears it first.
    Queue& q = Pools[Slot(length)];
    if (q.count == 0) return ObjectArray(size_t(length));
    ObjectArray out = std::move(q.ring[q.head]);
    // The mask wraps the index because the ring size is a power of two: with size 4, head 3
    // becomes 4 & 3 = 0.
    q.head = (q.head + 1) & (q.ring.size() - 1);
    --q.count;
    if (out.size() != size_t(length)) out.resize(size_t(length));  // a foreign array of another length
    return out;
}

void QueuePool::Delete(ObjectArray&& objs) {
    Queue& q = Pools[Slot(int(objs.size()))];
    // Also true for a new queue, where both are 0, so the first return creates a ring of two.
    if (q.count == q.ring.size()) {
        // Full: unroll the ring into one twice as large (sizes stay powers of two).
        std::vector<ObjectArray> larger;
        larger.reserve(q.ring.empty() ? 2 : q.ring.size() * 2);
        for (size_t i = 0; i < q.count; ++i) larger.push_back(std::move(q.ring[(q.head + i) & (q.ring.size() - 1)]));
        // Adds the empty places behind the moved arrays, so that every masked index is valid.
        larger.resize(q.ring.empty() ? 2 : q.ring.size() * 2);
        q.ring = std::move(larger);
        q.head = 0;
    }
    q.ring[(q.head + q.count) & (q.ring.size() - 1)] = std::move(objs);
    ++q.count;
}

size_t QueuePool::SpareCount(int length) const { return Pools[Slot(length)].count; }

ObjectArray ListPool::New(int length) {
    for (ObjectArray& a : objs)
        if (!a.empty() && a.size() == size_t(length)) return std::move(a);  // a moved-from vector is empty
    return ObjectArray(size_t(length < 0 ? 0 : length));
}

void ListPool::Delete(ObjectArray&& array) {
    if (array.empty()) return;
    for (ObjectArray& a : objs)
        if (a.empty()) {
            a = std::move(array);
            return;
        }
    objs.push_back(std::move(array));
}

void ObjectArrayPools::Delete(ObjectArray&& objs) {
    for (rt::Object& o : objs) o = rt::Object();
    current->Delete(std::move(objs));
}

}  // namespace IL
