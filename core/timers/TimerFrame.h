#pragma once
// A double-buffered list of frame callbacks. An action runs once, on the next
// walk; a predicate runs on every walk, from the next one on, until it
// returns false. A walk never edits the list it walks: callbacks added during
// a walk, and callbacks that stay, are appended for the next walk in the
// order they arrive.
#include <concepts>
#include <cstdint>
#include <utility>

#include "core/containers/BestList.h"
#include "core/containers/Buff.h"
#include "core/handlers/HandlerFactory.h"
#include "core/containers/IFree.h"
#include "core/handlers/IHandler.h"

namespace BF {

class TimerFrame {
public:
    // The handle of one registration. It stays valid until the callback has
    // finished or its turn after cancelling has come; then the frame goes back
    // to its pool, so holders drop the handle at that point.
    class Frame : public IFree {
    public:
        PoolPtr<IHandler<bool>> fun;
        bool bCannel = false;

        // Takes effect on the frame's next turn.
        void Cannel() { bCannel = true; }
        void Reset(PoolPtr<IHandler<bool>> f) {
            fun = std::move(f);
            bCannel = false;
        }
        void Free() override {
            fun.reset();
            bCannel = false;
        }
    };
    using FramePtr = Buff<Frame>::Ptr;

    TimerFrame() = default;
    TimerFrame(const TimerFrame&) = delete;
    TimerFrame& operator=(const TimerFrame&) = delete;
    // Destroyed by one of its callbacks: the walk drops the rest of its frames.
    ~TimerFrame();

    // A callable returning void runs once; one returning bool runs while it
    // returns true. Up to three values are bound to it.
    template <class F, class... Ts>
    requires std::invocable<F&, Ts&...> Frame* Add(F&& fun, Ts... values) {
        return Append(HandlerFactory::Create(std::forward<F>(fun), std::move(values)...));
    }

    // One walk.
    void Update();
    // Frames waiting and frames of the walk in progress.
    int32_t Count() const { return m_frameList.Count() + m_frameList1.Count(); }
    // Empties both lists; their frames go back to their pools.
    void Release();
    // Recycles the frame's callback and returns the frame to its pool.
    static void ReleaseFree(FramePtr frame);

    // The frame being run, null between calls.
    Frame* u = nullptr;
    static inline int frameCount = 0;

private:
    Frame* Append(PoolPtr<IHandler<bool>> fun);

    BestList<FramePtr> m_frameList;   // frames for the next walk; additions go here
    BestList<FramePtr> m_frameList1;  // frames of the walk in progress
    bool m_walking = false;
    bool m_released = false;  // Release was called during the walk
    // The walk in progress; told when a callback destroys the list.
    struct Walk {
        bool destroyed = false;
        BestList<FramePtr> frames;  // the walk's frames, taken over at destruction
    };
    Walk* m_walk = nullptr;
};

}  // namespace BF
