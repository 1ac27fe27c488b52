/*
 * Forwards each icon request to a callback held in one shared set of slots, which Install replaces
 * as a whole. The lookups clear their output before asking, so a caller's old value does not
 * survive an empty slot.
 */
#include "core/util/IconAdaptive.h"

namespace BF {

IconAdaptive::Slots& IconAdaptive::slots() {
    static Slots s;
    return s;
}

IconAdaptive::Slots IconAdaptive::Install(Slots next) {
    Slots old = std::move(slots());
    slots() = std::move(next);
    return old;
}

void IconAdaptive::Add(const std::string& name, const Entry& entry) {
    if (auto& fn = slots().Add) fn(name, entry);
}

void IconAdaptive::End() {
    if (auto& fn = slots().End) fn();
}

bool IconAdaptive::GetDefault(const std::string& name, Entry& entry) {
    entry.reset();
    auto& fn = slots().GetDefault;
    // An empty name is refused here and does not reach the callback.
    return fn && !name.empty() && fn(name, entry);
}

bool IconAdaptive::Auto(const std::string& source, engine::RectTransform* rect, std::string& assetPath) {
    assetPath.clear();
    auto& fn = slots().Auto;
    if (fn && fn(source, rect, assetPath)) return true;
    // Cleared again because the callback may have written a path before it returned false.
    assetPath.clear();
    return false;
}

bool IconAdaptive::AutoAndImageName(const std::string& source, engine::Image* image, std::string& assetPath) {
    assetPath.clear();
    auto& fn = slots().AutoAndImageName;
    if (fn && fn(source, image, assetPath)) return true;
    assetPath.clear();
    return false;
}

}  // namespace BF
