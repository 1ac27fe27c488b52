#pragma once
// IFree: the interface of poolable classes. Free() resets the object to its
// just-constructed state (drops every reference, zeroes counters); the pool
// calls it right before storing the object for reuse.
#include <atomic>

namespace BF {

template <class T>
class Buff;

class IFree {
public:
    virtual void Free() = 0;

    virtual ~IFree() = default;

protected:
    IFree() = default;
    IFree(const IFree&) noexcept {}
    IFree& operator=(const IFree&) noexcept { return *this; }

private:
    template <class T>
    friend class Buff;
    // Set while the object waits in its pool, so a second return is caught.
    std::atomic<bool> pooled_{false};
};

}  // namespace BF
