#pragma once
// Spreads the characters of one string over the texts below an object:
// text i (in hierarchy order, the object's own first) shows UTF-16 unit i
// of `content`, for i below both counts; texts past the content keep theirs.
// A unit that is half of a surrogate pair shows as U+FFFD. Main thread only.
#include <string>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"

namespace engine {
class Text;
}

namespace BF {

class UISplitText : public engine::Behaviour {
public:
    // Stored.
    std::string content;

    // The texts found at the last Set.
    static std::vector<engine::Handle<engine::Text>>& Texts();

    void Set();
    void Set(std::string value);
    void Reset() { Set(); }
};

}  // namespace BF
