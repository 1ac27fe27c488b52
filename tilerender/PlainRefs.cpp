#include "tilerender/PlainRefs.h"

namespace BF {

PlainRefs& PlainRefs::Instance() {
    // Never destroyed: pooled objects give their slots back at process exit.
    static PlainRefs* refs = new PlainRefs();
    return *refs;
}

uint32_t PlainRefs::Serial(const void* object, uint32_t& slot) {
    if (slot != 0) return slot;
    do {
        if (++next_ == 0) next_ = 1;  // 0 is "none"; a wrapped serial still in use is skipped
    } while (live_.contains(next_));
    slot = next_;
    live_.emplace(slot, object);
    return slot;
}

void PlainRefs::Forget(uint32_t& slot) noexcept {
    if (slot == 0) return;
    live_.erase(slot);
    slot = 0;
}

bool PlainRefs::IsAlive(const void* object, uint32_t id) const noexcept {
    auto it = live_.find(id);
    return it != live_.end() && it->second == object;
}

}  // namespace BF
