#include "AllocCounter.h"

#include <cstdlib>
#include <new>

namespace benchsupport {
std::atomic<long> g_allocs{0};
}  // namespace benchsupport

#if DURU_COUNT_NEWS
// The counting operator new takes its memory from malloc, so its operator
// delete frees it; the compiler cannot see that pairing once inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    benchsupport::g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif
