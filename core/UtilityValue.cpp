/*
 * Small helpers that compare bytes, report changed bits and contain exceptions or threads.
 */
#include "core/UtilityValue.h"

#include <algorithm>
#include <exception>

#include "core/Log.h"
#include "runtime/Routine.h"

namespace Utility {

bool IsBytesSame(std::span<const uint8_t> x, std::span<const uint8_t> y) {
    if (x.data() == y.data() && x.size() == y.size()) return true;
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
}

void OnBitChange(int32_t oldValue, int32_t newValue, const std::function<void(int, bool)>& onchange) {
    // XOR leaves a 1 where the values differ: 5 to 6 gives 3, so bits 0 and 1 are reported.
    const uint32_t changed = static_cast<uint32_t>(oldValue ^ newValue);
    if (!changed || !onchange) return;
    for (int bit = 0; bit < 32; ++bit) {
        if (!((changed >> bit) & 1u)) continue;
        try {
            onchange(bit, GetBitValue(newValue, bit));
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

bool SafeMoveNext(rt::Routine& itor) {
    try {
        return itor.MoveNext();
    } catch (...) {
        Log::Exception(std::current_exception());
        // A routine that threw counts as finished, which ends a loop driven by this result.
        return false;
    }
}

void AbortThread(std::jthread* t) {
    // This only asks: the thread ends when its function heeds the stop token, and nothing is
    // joined here.
    if (t) t->request_stop();
}

}  // namespace Utility
