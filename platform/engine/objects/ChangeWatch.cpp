#include "engine/objects/ChangeWatch.h"

#include <vector>

namespace engine {

namespace {

struct Slots {
    std::vector<uint64_t> versions = std::vector<uint64_t>(1, 0);  // slot 0 is "tied to none"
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
        id_ = uint32_t(s.versions.size());
        s.versions.push_back(0);
    }
    ++s.versions[id_];
}

ChangeWatch::~ChangeWatch() {
    Slots& s = All();
    ++s.versions[id_];
    s.free.push_back(id_);
}

uint64_t ChangeWatch::version() const noexcept {
    return All().versions[id_];
}

void ChangeWatch::Raise(uint32_t id) noexcept {
    if (id == 0) return;
    auto& versions = All().versions;
    if (id < versions.size()) ++versions[id];
}

}  // namespace engine
