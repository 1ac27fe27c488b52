/*
 * Keeps the version counters and change notes of all watches in parallel tables indexed by watch
 * id. The constructor takes a freed slot or appends one, Raise and Note advance the counter by id,
 * and the holder compares version() with the value it kept. Notes gather in the slot until the
 * holder calls ClearNotes.
 */
#include "engine/objects/ChangeWatch.h"

#include <vector>

namespace engine {

namespace {

struct Notes {
    std::vector<uint32_t> kept;
    bool overflowed = false;
};

struct Slots {
    std::vector<uint64_t> versions = std::vector<uint64_t>(1, 0);  // slot 0 is "tied to none"
    std::vector<Notes> notes = std::vector<Notes>(1);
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
        s.notes.emplace_back().kept.reserve(kNotes);
    }
    // A reused slot's version carries on instead of restarting: an unchanged first holder has 1,
    // its release makes 2 and the next holder starts at 3, so a version kept earlier doesn't
    // match.
    ++s.versions[id_];
    s.notes[id_].kept.clear();
    s.notes[id_].overflowed = false;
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

void ChangeWatch::Note(uint32_t id, uint32_t what) noexcept {
    Slots& s = All();
    if (id == 0 || id >= s.versions.size()) return;
    ++s.versions[id];
    Notes& n = s.notes[id];
    // With 64 notes kept, a 65th is dropped and only sets the flag, though the version has already
    // moved.
    if (n.kept.size() < kNotes)
        n.kept.push_back(what);  // room reserved: no allocation
    else
        n.overflowed = true;
}

std::span<const uint32_t> ChangeWatch::notes(bool& complete) const noexcept {
    const Notes& n = All().notes[id_];
    complete = !n.overflowed;
    return n.kept;
}

void ChangeWatch::ClearNotes() noexcept {
    Notes& n = All().notes[id_];
    n.kept.clear();
    n.overflowed = false;
}

}  // namespace engine
