/*
 * Compares byte spans, reports bit changes, reads ints out of boxed values, tests type inheritance
 * and steps routines or asks threads to stop. The functions share no state and need no order of
 * calls. Exceptions from a bit callback or a routine step end in the log and do not reach the
 * caller.
 */
#include "core/util/UtilityValue.h"

#include <algorithm>
#include <exception>

#include "core/log/Log.h"
#include "runtime/Number.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "runtime/Type.h"

namespace Utility {

bool IsBytesSame(std::span<const uint8_t> x, std::span<const uint8_t> y) {
    if (x.data() == y.data() && x.size() == y.size()) return true;
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
}

void OnBitChange(int32_t oldValue, int32_t newValue, const std::function<void(int, bool)>& onchange) {
    // The XOR leaves a 1 at each bit that differs: 5 to 6 gives 3, so the calls are (0, false),
    // then (1, true).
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

bool ToInt(const rt::Object& obj, int32_t& value) {
    value = 0;
    if (obj.IsNull()) return false;
    if (obj.Is<int32_t>()) {
        value = obj.As<int32_t>();
        return true;
    }
    if (obj.Is<std::string>()) {
        int32_t parsed = 0;
        if (!rt::TryParseInt32(obj.StringRef(), parsed)) return false;
        value = parsed;
        return true;
    }
    return false;
}

bool isInherited(const rt::Type* type, const rt::Type* baseType) {
    if (!type || !baseType) return false;
    return type == baseType || type->IsSubclassOf(baseType);
}

bool SafeMoveNext(rt::Routine& itor) {
    try {
        return itor.MoveNext();
    } catch (...) {
        Log::Exception(std::current_exception());
        return false;
    }
}

void AbortThread(std::jthread* t) {
    // This only sets the stop flag: it neither waits nor joins, and the worker ends when its own
    // code checks the flag.
    if (t) t->request_stop();
}

}  // namespace Utility
