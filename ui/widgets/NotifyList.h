#pragma once
// The notice list of the UI root: short texts shown to the user over every
// panel. Until the panel manager is built, this is the seam other layers post
// notices through: AddText hands the text to the slot the panel manager
// fills when it starts; while the slot is empty the text is logged.
// Main thread only (other threads post through App::__AddMainThread__).
#include <functional>
#include <string>

namespace BF {

class NotifyList {
public:
    using TextSlot = std::function<void(const std::string&)>;

    // Ignores an empty text; an exception from the slot is logged.
    static void AddText(const std::string& text);
    // Fills (or, with an empty function, clears) the slot.
    static void SetAddText(TextSlot slot);
    static bool HasAddText();
};

}  // namespace BF
