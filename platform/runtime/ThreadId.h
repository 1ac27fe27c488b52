#pragma once
// Small per-thread ids: the first thread that asks gets 1, the next 2, and so
// on; a thread keeps its id for its whole life.
#include <cstdint>

namespace rt {

int32_t CurrentThreadId() noexcept;

namespace testing {
// Gives the calling thread a chosen id (0 returns it to its own id).
void SetCurrentThreadId(int32_t id) noexcept;
}  // namespace testing

}  // namespace rt
