#pragma once
// A pooled holder of one per-frame action and one late action for objects
// that are not components. The actions run every frame until Release.
#include <functional>
#include <memory>

#include "core/containers/Buff.h"
#include "core/timers/FrameOwner.h"
#include "core/containers/IFree.h"
#include "core/timers/TimerFrame.h"

namespace BF {

class MonoUpdate final : public IFree {
public:
    using Ptr = std::unique_ptr<MonoUpdate>;  // as Buff<MonoUpdate>::Ptr

    static Ptr Create() { return Buff<MonoUpdate>::Get(); }
    // Back to the pool; its frames are cancelled.
    static void Release(Ptr& mu) { Buff<MonoUpdate>::Free(mu); }

    MonoUpdate() = default;
    MonoUpdate(const MonoUpdate&) = delete;
    MonoUpdate& operator=(const MonoUpdate&) = delete;
    ~MonoUpdate() override { Release(); }

    // A second action of the same kind is refused with an error.
    void AddUpdate(std::function<void()> func);
    void AddLateUpdate(std::function<void()> func) { AddLateUpdate(0, std::move(func)); }
    void AddLateUpdate(int group, std::function<void()> func);
    // Cancels and clears both frames.
    void Release();

    TimerFrame::Handle lateUpdateFrame = nullptr;
    TimerFrame::Handle updateFrame = nullptr;

private:
    void Free() override { Release(); }
    detail::FrameOwner updateOwner_;
    detail::FrameOwner lateOwner_;
};

}  // namespace BF
