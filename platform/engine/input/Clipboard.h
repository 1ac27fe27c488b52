#pragma once
// The copy buffer that text fields copy to and paste from. Headless it is an
// in-memory text (UTF-8), shared by the whole process; a window backend may
// mirror it to the system's. Main thread only.
#include <string>

namespace engine {

class Clipboard {
public:
    static const std::string& text();
    static void text(std::string value);
    // Empty again.
    static void Reset();
};

}  // namespace engine
