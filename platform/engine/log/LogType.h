#pragma once
#include <cstdint>

namespace engine {

// The engine's message types; the numbers are written into logs.
enum class LogType : int32_t { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

}  // namespace engine
