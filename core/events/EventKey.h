#pragma once
// Keys of panel events on the application's bus: the panel type name's 32-bit
// hash in bits 0-31 and the panel event number from bit 36, so Open and Close
// of one name never collide.
#include <cstdint>
#include <string_view>

#include "core/events/PanelEvent.h"

namespace BF {

struct EventKey {
    enum class Type : int32_t { EventPanel = 0 };

    static uint64_t Create(PanelEvent pe, std::string_view panelType);

    // The framework's 32-bit name hash: FNV-1a over the UTF-16 code units of
    // the text, each unit as two bytes, low byte first. Stable across runs and
    // platforms. Each maximal ill-formed subsequence of UTF-8 counts as U+FFFD.
    static uint32_t Hash(std::string_view text);
};

}  // namespace BF
