#include "engine/objects/ChangeWatch.h"

#include <vector>

namespace engine {

namespace {

struct Slots {
    std::vector<uint8_t> flags = std::vector<uint8_t>(1, 0);  // slot 0 is "tied to none"
    std::vector<uint32_t> free;
};

// Never freed: watches held by objects that outlive static destruction still release.
Slots& All() noexcept {
    static Slots* s = new Slots;
    return *s;
}

}  // namespace

ChangeWatch::ChangeWatch() {
    Slots& s = All();
    if (!s.free.empty()) {
        id_ = s.free.back();
        s.free.pop_back();
    } else {
        id_ = uint32_t(s.flags.size());
        s.flags.push_back(0);
    }
    s.flags[id_] = 1;
}

ChangeWatch::~ChangeWatch() {
    Slots& s = All();
    s.flags[id_] = 1;
    s.free.push_back(id_);
}

bool ChangeWatch::Take() noexcept {
    uint8_t& f = All().flags[id_];
    const bool raised = f != 0;
    f = 0;
    return raised;
}

void ChangeWatch::Raise(uint32_t id) noexcept {
    if (id == 0) return;
    auto& flags = All().flags;
    if (id < flags.size()) flags[id] = 1;
}

}  // namespace engine
