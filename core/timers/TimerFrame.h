#pragma once
// A double-buffered list of frame callbacks. An action runs once, on the next
// walk; a predicate runs on every walk, from the next one on, until it
// returns false. A walk never edits the list it walks: callbacks added during
// a walk, and callbacks that stay, are appended for the next walk in the
// order they arrive.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/containers/BestList.h"
#include "core/containers/Buff.h"
#include "core/handlers/HandlerFactory.h"
#include "core/containers/IFree.h"
#include "core/handlers/IHandler.h"

namespace BF {

class TimerFrame {
public:
    class Handle;
    // One registration: the pooled record of a callback.
    class alignas(64) Frame : public IFree {
    public:
        Frame() : tag_(std::make_shared<Tag>(this)) {}
        ~Frame() override { tag_->frame = nullptr; }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

        PoolPtr<IHandler<bool>> fun;
        bool bCannel = false;

        // Takes effect on the frame's next turn.
        void Cannel() { bCannel = true; }
        void Reset(PoolPtr<IHandler<bool>> f) {
            fun = std::move(f);
            bCannel = false;
            call_ = nullptr;
        }
        // Back to the pool: handles issued so far go stale.
        void Free() override {
            fun.reset();
            bCannel = false;
            call_ = nullptr;
            ++tag_->generation;
        }

    private:
        friend class Handle;
        friend class TimerFrame;
        // A predicate without bound values is kept here instead of in a
        // pooled wrapper (`fun` stays null): the walk calls it in the frame
        // itself, one object and one indirect call a turn. Frames are
        // cache-line aligned so the flag and the call share a line.
        std::function<bool()> call_;
        // Outlives the frame, so a handle can tell that its frame is gone.
        struct Tag {
            explicit Tag(Frame* f) : frame(f) {}
            Frame* frame;  // null once the frame is destroyed
            uint32_t generation = 0;
        };
        std::shared_ptr<Tag> tag_;
    };
    using FramePtr = Buff<Frame>::Ptr;

    // What Add returns: a frame together with the generation it was issued
    // in. Once the callback has finished (or was dropped after a cancel, or
    // its list was released) the frame goes back to its pool and may serve
    // another callback; the handle then reads as null and cancelling through
    // it does nothing. Copies may be kept anywhere, also by hot code across
    // a restart.
    class Handle {
    public:
        Handle() noexcept = default;
        Handle(std::nullptr_t) noexcept {}
        explicit Handle(Frame* frame) {
            if (frame) {
                tag_ = frame->tag_;
                generation_ = tag_->generation;
            }
        }

        // The frame while its registration lasts, else null.
        Frame* get() const noexcept {
            return tag_ && tag_->frame && tag_->generation == generation_ ? tag_->frame : nullptr;
        }
        // Cancels the registration; no effect once it has ended.
        void Cannel() const noexcept {
            if (Frame* f = get()) f->Cannel();
        }
        // Whether the registration was cancelled and waits to be dropped.
        bool bCannel() const noexcept {
            Frame* f = get();
            return f && f->bCannel;
        }
        explicit operator bool() const noexcept { return get() != nullptr; }
        friend bool operator==(const Handle& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
        friend bool operator==(const Handle& a, const Handle& b) noexcept {
            return a.get() == b.get() && (a.get() == nullptr || a.generation_ == b.generation_);
        }

    private:
        std::shared_ptr<Frame::Tag> tag_;
        uint32_t generation_ = 0;
    };

    TimerFrame() = default;
    TimerFrame(const TimerFrame&) = delete;
    TimerFrame& operator=(const TimerFrame&) = delete;
    // Destroyed by one of its callbacks: the walk drops the rest of its frames.
    ~TimerFrame();

    // A callable returning void runs once; one returning bool runs while it
    // returns true. Up to three values are bound to it.
    template <class F, class... Ts>
    requires std::invocable<F&, Ts&...> Handle Add(F&& fun, Ts... values) {
        if constexpr (sizeof...(Ts) == 0 && std::is_same_v<std::invoke_result_t<F&, Ts&...>, bool>) {
            std::function<bool()> call(std::forward<F>(fun));
            if (call) return Append(nullptr, std::move(call));
            return Append(HandlerFactory::Create(std::move(call)), nullptr);
        } else {
            return Append(HandlerFactory::Create(std::forward<F>(fun), std::move(values)...), nullptr);
        }
    }

    // One walk.
    void Update();
    // Frames waiting and frames of the walk in progress (a frame that stays
    // counts twice until the walk ends).
    int32_t Count() const { return m_frameList.Count() + m_frameList1.Count() + m_kept; }
    // Empties both lists; their frames go back to their pools.
    void Release();
    // Recycles the frame's callback and returns the frame to its pool.
    static void ReleaseFree(FramePtr frame);

    // The frame being run, null between calls.
    Frame* u = nullptr;
    static inline int frameCount = 0;

private:
    Handle Append(PoolPtr<IHandler<bool>> fun, std::function<bool()> call);
    static void ReleaseFree(Frame* frame);

    // The lists own their frames. While nothing has been appended during a
    // walk, frames that stay are kept in place at the front of the walk list
    // (m_kept of them); the next walk's list is those, then m_frameList.
    BestList<Frame*> m_frameList;   // frames for the next walk; additions go here
    BestList<Frame*> m_frameList1;  // frames of the walk in progress
    int32_t m_kept = 0;
    int32_t m_walkPos = 0;  // the walk's current index
    bool m_walking = false;
    bool m_released = false;  // Release was called during the walk
    // The walk in progress; told when a callback destroys the list.
    struct Walk {
        bool destroyed = false;
        BestList<Frame*> frames;  // the walk's frames, taken over at destruction
    };
    Walk* m_walk = nullptr;
};

}  // namespace BF
