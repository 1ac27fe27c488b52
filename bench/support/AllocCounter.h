#pragma once
// Every benchmark program, and the tests that check a warm frame takes no heap
// memory, count heap allocations through one set of replacement allocation
// functions (AllocCounter.cpp). Under a sanitizer, which brings its own, the
// functions are not replaced and nothing is counted.
#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DURU_COUNT_NEWS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define DURU_COUNT_NEWS 0
#endif
#endif
#ifndef DURU_COUNT_NEWS
#define DURU_COUNT_NEWS 1
#endif

namespace benchsupport {
extern std::atomic<long> g_allocs;  // calls of the global operator new
inline constexpr bool kCountsAllocs = DURU_COUNT_NEWS != 0;
}  // namespace benchsupport
