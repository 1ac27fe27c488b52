#pragma once
// Change watches: numbered counters that objects tied to them move on when
// they change, so whoever keeps something worked out from those objects (a
// canvas's collected geometry, a raycaster's screen boxes) learns with one
// look whether it still holds: it keeps the version it worked from.
//
// Tying an object to another watch unties it from the first. A released
// watch's number is given out again, so an object still tied to it moves its
// new holder's watch on for nothing: a version can move without a change,
// never stay after one.
#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

class ChangeWatch {
public:
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // The number objects are tied to (never 0).
    uint32_t id() const noexcept { return id_; }
    // Moves on with every change of what is tied to the watch.
    uint64_t version() const noexcept;
    // Moves watch `id` on; 0 (tied to none) does nothing.
    static void Raise(uint32_t id) noexcept;
    // Moves it on with a note of what changed (a number the holder gave out).
    static void Note(uint32_t id, uint32_t what) noexcept;
    // The notes since the last ClearNotes; `complete` is false when more
    // came than are kept (kNotes).
    std::span<const uint32_t> notes(bool& complete) const noexcept;
    void ClearNotes() noexcept;
    static constexpr size_t kNotes = 64;

private:
    uint32_t id_;
};

}  // namespace engine
