#pragma once
// The scheduling priority of the calling thread, as its nice value. Lowering
// a thread's priority (a larger nice value) needs no privilege; raising it
// back does, so a thread made below normal stays so for its life.
#include <cstdint>
#include <string>

namespace rt {

// The nice value a below-normal thread runs at.
inline constexpr int32_t kBelowNormalNice = 5;

// Gives the calling thread (alone, not its process) at least nice `nice`;
// a thread already above it keeps its own. False with the system's reason
// in `error` when the system refuses.
bool RaiseCurrentThreadNice(int32_t nice, std::string& error) noexcept;
// The calling thread's nice value; 0 when it cannot be read.
int32_t CurrentThreadNice() noexcept;

}  // namespace rt
