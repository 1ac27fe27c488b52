#pragma once
// A count that rises whenever an engine object is destroyed (each object
// once, when it stops being found by its id). Code that keeps object
// pointers for a short while (one walk of a tree) compares it to notice a
// destruction on the way without looking every object up again.
#include <cstdint>

namespace engine {

namespace detail {
// Raised by the world on the main thread; read inline by per-frame checks.
extern uint64_t g_destroyedObjects;
}  // namespace detail

inline uint64_t DestroyedObjectCount() noexcept {
    return detail::g_destroyedObjects;
}

}  // namespace engine
