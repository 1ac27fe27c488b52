#pragma once
// The platform's browser. Headless, nothing is opened: each address is
// written to the engine log and recorded, so tests and the launcher can see
// what would have been shown. The address is never handed to a shell.
#include <string>
#include <vector>

namespace device {

class Browser {
public:
    static void OpenURL(const std::string& url);
    // The addresses opened so far, oldest first.
    static std::vector<std::string> Opened();
    static void Clear();
};

}  // namespace device
