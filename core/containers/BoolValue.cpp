/*
 * Numbers veto names in one mutex-guarded table and turns edits of a veto mask into transition
 * callbacks. Callers get a number from GetIndex and pass it to AddFalse and RemoveFalse, which
 * move Count in step with the mask and take no lock.
 */
#include "core/containers/BoolValue.h"

#include <mutex>
#include <unordered_map>

#include "core/log/Log.h"

namespace BF {

namespace {
struct Names {
    std::mutex mutex;
    std::unordered_map<std::string, int32_t> KeyToIndexs;
};
Names& names() {
    static Names n;
    return n;
}
}  // namespace

int32_t BoolValue::GetIndex(std::string_view name) {
    int32_t index;
    {
        auto& n = names();
        std::lock_guard lock(n.mutex);
        auto it = n.KeyToIndexs.find(std::string(name));
        if (it != n.KeyToIndexs.end()) return it->second;
        // The size before insertion is the next unused number; this holds because entries are
        // never removed.
        index = static_cast<int32_t>(n.KeyToIndexs.size());
        n.KeyToIndexs.emplace(std::string(name), index);
    }
    if (index >= 64) Log::Error("{0} -> {1}!!!", name, index);
    return index;
}

namespace {
// The callback runs inside a catch-all: the value has already changed.
void Notify(std::shared_ptr<const std::function<void(bool)>> onchange, bool value) noexcept {
    if (!onchange) return;
    try {
        (*onchange)(value);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}
}  // namespace

void BoolValue::AddFalse(int32_t index) {
    const int64_t bit = Bit(index);
    // A repeated veto must not raise Count, or a single RemoveFalse could no longer bring it back
    // to zero.
    if (bit_value & bit) return;
    bit_value |= bit;
    if (Count++ == 0) Notify(onchange_, false);
}

void BoolValue::RemoveFalse(int32_t index) {
    const int64_t bit = Bit(index);
    if (Count == 0 || !(bit_value & bit)) return;
    bit_value &= ~bit;
    if (--Count == 0) Notify(onchange_, true);
}

}  // namespace BF
