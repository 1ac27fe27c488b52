#include "core/timers/TimerFrame.h"

#include "core/log/Log.h"

namespace BF {

TimerFrame::Handle TimerFrame::Append(PoolPtr<IHandler<bool>> fun) {
    FramePtr frame = Buff<Frame>::Get();
    frame->Reset(std::move(fun));
    Handle handle(frame.get());
    m_frameList.Add(std::move(frame));
    return handle;
}

TimerFrame::~TimerFrame() {
    Release();
    if (m_walk) {
        m_walk->destroyed = true;
        m_walk->frames.swap(m_frameList1);
    }
}

void TimerFrame::ReleaseFree(FramePtr frame) {
    if (!frame) return;
    frame->fun.reset();
    Buff<Frame>::Free(std::move(frame));
}

void TimerFrame::Update() {
    if (m_walking) {
        Log::Error("TimerFrame.Update: the list is already being walked");
        return;
    }
    m_walking = true;
    m_released = false;
    m_frameList.swap(m_frameList1);
    Walk walk;
    m_walk = &walk;
    const int32_t n = m_frameList1.Count();
    FramePtr* frames = m_frameList1.buff();  // stays with the walk if the list goes
    for (int32_t i = 0; i < n; ++i) {
        FramePtr frame = std::move(frames[i]);
        if (!frame) continue;
        u = frame.get();
        if (frame->bCannel) {
            ReleaseFree(std::move(frame));
            continue;
        }
        bool again = false;
        try {
            again = frame->fun && frame->fun->OnCall();
        } catch (...) {
            // Only wrappers other than the pooled ones let exceptions out.
            Log::Exception(std::current_exception());
            again = false;
        }
        if (walk.destroyed) {
            ReleaseFree(std::move(frame));
            for (int32_t j = i + 1; j < n; ++j) ReleaseFree(std::move(frames[j]));
            return;
        }
        if (again && !m_released)
            m_frameList.Add(std::move(frame));
        else
            ReleaseFree(std::move(frame));
    }
    m_frameList1.Clear();
    m_walk = nullptr;
    u = nullptr;
    m_walking = false;
}

void TimerFrame::Release() {
    for (int32_t i = 0; i < m_frameList.Count(); ++i) ReleaseFree(std::move(m_frameList.buff()[i]));
    m_frameList.Clear();
    if (m_walking) {
        // The walk in progress drops the rest of its frames at their turn.
        m_released = true;
        for (int32_t i = 0; i < m_frameList1.Count(); ++i)
            if (auto& f = m_frameList1.buff()[i]) f->bCannel = true;
        return;
    }
    for (int32_t i = 0; i < m_frameList1.Count(); ++i) ReleaseFree(std::move(m_frameList1.buff()[i]));
    m_frameList1.Clear();
}

}  // namespace BF
