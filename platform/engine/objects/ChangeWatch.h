#pragma once
// Change watches: numbered flags that objects tied to them raise when they
// change, so whoever keeps something worked out from those objects (a
// canvas's collected geometry) learns with one look whether it still holds.
//
// A watch starts raised. Tying an object to another watch unties it from the
// first. A released watch's number is given out again, so an object still
// tied to it raises its new holder's watch for nothing: a watch can be raised
// without a change, never left down after one.
#include <cstdint>

namespace engine {

class ChangeWatch {
public:
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // The number objects are tied to (never 0).
    uint32_t id() const noexcept { return id_; }
    // Whether the watch was raised since the last Take; lowers it.
    bool Take() noexcept;
    // Raises watch `id`; 0 (tied to none) does nothing.
    static void Raise(uint32_t id) noexcept;

private:
    uint32_t id_;
};

}  // namespace engine
