#pragma once
// Reports each dialog of the dialog panel once as it opens, with its title
// and content as the dialog shows them. Polled once per frame. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

class DialogWatch {
public:
    struct Opened {
        std::string title;
        std::string content;
    };
    // The dialogs that opened (or were shown again with other texts) since
    // the last poll, oldest first.
    std::vector<Opened> Poll();

private:
    struct Open {
        int32_t id = 0;
        std::string title, content;
    };
    std::vector<Open> open_;
};

}  // namespace launcher
