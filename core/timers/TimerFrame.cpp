#include "core/timers/TimerFrame.h"

#include "core/log/Log.h"

namespace BF {

namespace {
constexpr int32_t kAheadFrame = 16;
}  // namespace

TimerFrame::Handle TimerFrame::Append(PoolPtr<IHandler<bool>> fun, std::function<bool()> call) {
    FramePtr frame = Buff<Frame>::Get();
    frame->Reset(std::move(fun));
    frame->call_ = std::move(call);
    Handle handle(frame.get());
    m_frameList.Add(frame.release());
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
    frame->call_ = nullptr;
    Buff<Frame>::Free(std::move(frame));
}

void TimerFrame::ReleaseFree(Frame* frame) {
    ReleaseFree(FramePtr(frame));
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
    Frame** frames = m_frameList1.buff();  // stays with the walk if the list goes
    m_kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Frames lie apart in memory: ask for them a few turns ahead.
        if (i + kAheadFrame < n) __builtin_prefetch(frames[i + kAheadFrame]);
        Frame* frame = frames[i];
        m_walkPos = i;
        u = frame;
        if (frame->bCannel) {
            ReleaseFree(frame);
            continue;
        }
        bool again = false;
        try {
            if (frame->call_) again = frame->call_();
            else again = frame->fun && frame->fun->OnCall();
        } catch (...) {
            // Only wrappers other than the pooled ones let exceptions out.
            Log::Exception(std::current_exception());
            again = false;
        }
        if (walk.destroyed) {
            ReleaseFree(frame);
            for (int32_t j = i + 1; j < n; ++j) ReleaseFree(frames[j]);
            return;
        }
        if (!again || m_released)
            ReleaseFree(frame);
        else if (m_frameList.Count() == 0)
            frames[m_kept++] = frame;  // nothing appended yet: the order holds in place
        else
            m_frameList.Add(frame);
    }
    // The next walk: the frames kept in place, then the ones appended.
    m_frameList1.ResetSize(m_kept);
    if (m_frameList.Count() > 0) {
        m_frameList1.AddRange(m_frameList);
        m_frameList.Clear();
    }
    m_frameList.swap(m_frameList1);
    m_kept = 0;
    m_walk = nullptr;
    u = nullptr;
    m_walking = false;
}

void TimerFrame::Release() {
    for (int32_t i = 0; i < m_frameList.Count(); ++i) ReleaseFree(m_frameList.buff()[i]);
    m_frameList.Clear();
    if (m_walking) {
        // The frames kept so far go now; the walk in progress drops the rest
        // of its frames at their turn.
        m_released = true;
        Frame** frames = m_frameList1.buff();
        for (int32_t i = 0; i < m_kept; ++i) ReleaseFree(frames[i]);
        m_kept = 0;
        for (int32_t i = m_walkPos + 1; i < m_frameList1.Count(); ++i) frames[i]->bCannel = true;
        return;
    }
    for (int32_t i = 0; i < m_frameList1.Count(); ++i) ReleaseFree(m_frameList1.buff()[i]);
    m_frameList1.Clear();
}

}  // namespace BF
