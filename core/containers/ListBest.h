#pragma once
// ListBest<P>: a list of reference slots whose removals only empty a slot, so
// indexes stay stable while the list is walked; later additions fill holes
// first. P is a nullable handle (raw pointer, shared_ptr, rt::Ref, ...); an
// empty slot holds P{} and slots are matched by identity (==).
#include <cstdint>

#include "core/containers/BestList.h"

namespace BF {

template <class P>
class ListBest {
public:
    int32_t Count() const noexcept { return panels.Count() - emptyCount; }
    // Number of slots, holes included.
    int32_t SlotCount() const noexcept { return panels.Count(); }
    const P& GetIndex(int32_t index) const { return panels[index]; }

    void Add(P value) {
        if (emptyCount == 0) {
            panels.Add(std::move(value));
            return;
        }
        for (int32_t i = 0; i < panels.Count(); ++i) {
            if (panels.buff()[i] == nullptr) {
                panels.buff()[i] = std::move(value);
                --emptyCount;
                return;
            }
        }
    }
    bool Remove(const P& item) {
        int32_t i = FindIndex(item);
        if (i < 0) return false;
        panels.buff()[i] = P();
        ++emptyCount;
        return true;
    }
    // The slot must hold an element; an empty or out-of-range slot raises
    // the index-range error and leaves the hole count alone.
    void RemoveAt(int32_t index) {
        if (index < 0 || index >= panels.Count() || panels.buff()[index] == nullptr)
            detail::ThrowIndexRange("ListBest.RemoveAt", index, panels.Count());
        panels.buff()[index] = P();
        ++emptyCount;
    }
    int32_t FindIndex(const P& item) const {
        if (item == nullptr) return -1;
        for (int32_t i = 0; i < panels.Count(); ++i)
            if (panels.buff()[i] == item) return i;
        return -1;
    }
    // Visits the slots below the count taken at the start, skipping holes. The
    // action may remove elements; it sees a hole filled at a later index.
    template <class Fn>
        requires std::invocable<Fn&, int32_t, const P&>
    void ForEach(Fn&& action) {
        const int32_t n = panels.Count();
        for (int32_t i = 0; i < n; ++i) {
            P item = panels.buff()[i];
            if (item != nullptr) action(i, item);
        }
    }
    // Stops at the first false.
    template <class Fn>
        requires std::invocable<Fn&, const P&>
    void ForEach(Fn&& func) {
        const int32_t n = panels.Count();
        for (int32_t i = 0; i < n; ++i) {
            P item = panels.buff()[i];
            if (item != nullptr && !func(item)) return;
        }
    }
    void Clear() {
        emptyCount = 0;
        panels.Clear();
    }

private:
    BestList<P> panels;
    int32_t emptyCount = 0;
};

}  // namespace BF
