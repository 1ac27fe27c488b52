#include "ui/widgets/NotifyList.h"

#include <exception>

#include "core/log/Log.h"

namespace BF {

namespace {

NotifyList::TextSlot& Slot() {
    static NotifyList::TextSlot slot;
    return slot;
}

}  // namespace

void NotifyList::AddText(const std::string& text) {
    if (text.empty()) return;
    const TextSlot slot = Slot();  // a copy: the slot may replace itself
    if (!slot) {
        Log::Warning("NotifyList:{0}", text);
        return;
    }
    try {
        slot(text);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

void NotifyList::SetAddText(TextSlot slot) { Slot() = std::move(slot); }

bool NotifyList::HasAddText() { return bool(Slot()); }

}  // namespace BF
