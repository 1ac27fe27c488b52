/*
 * Turns a mismatch between a grid's counts and its storage into a single error line, callable from
 * const read paths too.
 */
#include "grids/diamond/HeldCells.h"

#include "core/log/Log.h"

namespace BF {

void CountsWatch::Report(const char* what, const char* op, int32_t xCount, int32_t yCount,
                         size_t storageBytes) const {
    // The exchange reads and sets the flag in one step, so of two threads arriving together only
    // one sees false and logs.
    if (told_.exchange(true, std::memory_order_relaxed)) return;
    Log::Error("{0}.{1}: counts {2} x {3} disagree with the {4} storage bytes; only the cells held are used",
               what, op, xCount, yCount, int64_t(storageBytes));
}

}  // namespace BF
