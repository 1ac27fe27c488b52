/*
 * Holds one process-wide resolver behind a mutex. A lookup copies the shared pointer under the
 * lock and calls through that copy, so a replacement made during the call does not destroy the
 * function still running.
 */
#include "engine/content/AssetResolver.h"

#include <memory>
#include <mutex>

#include "engine/log/Report.h"

namespace engine {

namespace {
struct Slot {
    std::mutex mutex;
    std::shared_ptr<const AssetResolver> resolver;
};
Slot& TheSlot() {
    static Slot s;
    return s;
}
}  // namespace

AssetResolver SetAssetResolver(AssetResolver resolver) {
    // An empty function is stored as a null pointer, so passing one clears the slot.
    auto next = resolver ? std::make_shared<const AssetResolver>(std::move(resolver)) : nullptr;
    std::shared_ptr<const AssetResolver> previous;
    {
        std::lock_guard lock(TheSlot().mutex);
        previous = std::exchange(TheSlot().resolver, std::move(next));
    }
    // Copied after the lock is released; an empty function if nothing was set.
    return previous ? *previous : AssetResolver();
}

Object* ResolveAsset(std::string_view path, const rt::Type* type) {
    std::shared_ptr<const AssetResolver> resolver;
    {
        std::lock_guard lock(TheSlot().mutex);
        resolver = TheSlot().resolver;
    }
    if (!resolver) return nullptr;
    // Called without the lock: the resolver may load, and loading may read documents.
    try {
        Object* o = (*resolver)(path, type);
        return IsAlive(o) ? o : nullptr;
    } catch (...) {
        ReportException(std::current_exception());
        return nullptr;
    }
}

}  // namespace engine
