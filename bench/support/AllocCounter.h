#pragma once
// Every benchmark of this program counts heap allocations through one set of
// replacement allocation functions (AllocCounter.cpp).
#include <atomic>

namespace benchsupport {
extern std::atomic<long> g_allocs;  // calls of the global operator new
}  // namespace benchsupport
