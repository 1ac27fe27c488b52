/*
 * Hands out thread ids from one shared counter and caches each in thread-local storage; a non-zero
 * override is returned first and uses up no number.
 */
#include "runtime/ThreadId.h"

#include <atomic>

namespace rt {

namespace {
std::atomic<int32_t> g_lastId{0};
thread_local int32_t t_id = 0;
thread_local int32_t t_override = 0;
}  // namespace

int32_t CurrentThreadId() noexcept {
    if (t_override != 0) return t_override;
    if (t_id == 0) t_id = g_lastId.fetch_add(1, std::memory_order_relaxed) + 1;
    return t_id;
}

namespace testing {
void SetCurrentThreadId(int32_t id) noexcept {
    t_override = id;
}
}  // namespace testing

}  // namespace rt
