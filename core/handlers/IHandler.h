#pragma once
// Handler objects: pooled records that bind a callback to up to three values,
// call it inside a catch-all, describe it for log lines and return themselves
// to their pool.
//
//   BF::IHandler<>      one-shot or repeated calls of the wall-clock timers
//   BF::IHandler<bool>  frame callbacks; the result says whether to run again
//   BF::TS::IHandler    work posted to the action queues, run on another thread
//
// A scheduler holds its handler through PoolPtr<...>: dropping the pointer
// calls Recycle() exactly once, which resets the handler and stores it in its
// pool. Nobody touches a handler after it is recycled.
#include <memory>
#include <string>

#include "core/containers/IFree.h"

namespace BF {

template <class R = void>
class IHandler : public IFree {
public:
    virtual R OnCall() = 0;
    virtual std::string DebugInfo() = 0;
    virtual void Recycle() = 0;
};

// Deleter that gives a handler back to its pool.
struct Recycler {
    template <class H>
    void operator()(H* h) const {
        h->Recycle();
    }
};
template <class H>
using PoolPtr = std::unique_ptr<H, Recycler>;

namespace TS {
class IHandler : public IFree {
public:
    virtual void OnCall() = 0;
    virtual std::string DebugInfo() = 0;
    virtual void Recycle() = 0;
};
}  // namespace TS

}  // namespace BF
