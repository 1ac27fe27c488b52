/*
 * Blends values between a recorded start and a stored end, and drives the smooth moves that do so
 * frame by frame. Run registers a pooled record with the frame-callback manager and links it into
 * a list. Tick then advances its time and hands the progress to the agent's step, and Stop unlinks
 * it and returns it to the pool. The list head, the count and the remembered manager are shared by
 * the moves of all switchers and carry no lock.
 */
#include "ui/states/ElementAgent.h"

#include <cmath>
#include <exception>
#include <memory>

#include "core/containers/Buff.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/math/Quaternion.h"

namespace BF::SR {

// ---------------------------------------------------------------- SmoothData values

namespace {
// NaN fails the first comparison and gives 0, so a NaN progress yields the start value.
float Clamp01(float p) noexcept { return p > 0.0f ? (p < 1.0f ? p : 1.0f) : 0.0f; }
float Lerp(float a, float b, float p) noexcept { return a + (b - a) * p; }

// The running moves, so that none is lost when the frame-callback manager
// goes away under them (its frames are dropped without a last call).
SmoothData* s_running = nullptr;
int32_t s_runningCount = 0;
std::weak_ptr<TimerMgrObj> s_manager;  // the manager the running moves were registered with
}  // namespace

float SmoothData::Get(float dst, float progress) const noexcept { return Lerp(floatValue, dst, Clamp01(progress)); }

int32_t SmoothData::Get(int32_t dst, float progress) const noexcept {
    return static_cast<int32_t>(std::trunc(Lerp(float(intValue), float(dst), Clamp01(progress))));
}

engine::Vector3 SmoothData::Get(engine::Vector3 dst, float progress) const noexcept {
    const float p = Clamp01(progress);
    return {Lerp(vector3.x, dst.x, p), Lerp(vector3.y, dst.y, p), Lerp(vector3.z, dst.z, p)};
}

engine::Vector4 SmoothData::Get(engine::Vector4 dst, float progress) const noexcept {
    const float p = Clamp01(progress);
    return {Lerp(vector4.x, dst.x, p), Lerp(vector4.y, dst.y, p), Lerp(vector4.z, dst.z, p), Lerp(vector4.w, dst.w, p)};
}

engine::Color32 SmoothData::Get(engine::Color32 dst, float progress) const noexcept {
    const float p = Clamp01(progress);
    // The difference is taken in int so that a falling channel works too: from 200 to 101 at 0.5
    // is 200 - 49.5 = 150.5, cut to 150.
    auto ch = [p](uint8_t a, uint8_t b) { return static_cast<uint8_t>(float(a) + float(int(b) - int(a)) * p); };
    return {ch(color32.r, dst.r), ch(color32.g, dst.g), ch(color32.b, dst.b), ch(color32.a, dst.a)};
}

engine::Vector3 SmoothData::GetAngle(engine::Vector3 dst, float progress) const {
    return engine::Quaternion::Lerp(engine::Quaternion::Euler(vectorA3), engine::Quaternion::Euler(dst), Clamp01(progress))
        .eulerAngles();
}

// Drops the handles and the entry reference, so an idle record keeps no entry alive. The links are
// cleared without mending the neighbours, so a running record has to be unlinked first, as Stop
// does.
void SmoothData::Free() {
    intValue = 0;
    floatValue = 0.0f;
    vector3 = vectorA3 = {};
    vector4 = {};
    color32 = {};
    esc_timer = 0.0f;
    root_ = nullptr;
    target_ = nullptr;
    esd_ = nullptr;
    step_ = nullptr;
    frame_ = nullptr;
    prev_ = next_ = nullptr;
    running_ = false;
}

// ---------------------------------------------------------------- running moves

SmoothData* SmoothData::Take() { return Buff<SmoothData>::Get().release(); }

int32_t SmoothData::RunningCount() noexcept { return s_runningCount; }

void SmoothData::Sweep() {
    // The manager changed: moves whose frame is gone were dropped with the old one.
    for (SmoothData* sd = s_running; sd;) {
        SmoothData* next = sd->next_;
        if (!sd->frame_) Stop(sd);
        sd = next;
    }
}

void SmoothData::StopAll() {
    while (s_running) Stop(s_running);
}

bool SmoothData::Run(SmoothData* sd, StateRoot* root, engine::Object* target, ElementStateData& esd, IStep* step) {
    const auto& mgr = TimerMgrObj::Instance();
    // expired() is tested as well because, with the old manager gone and no new one, lock() and
    // mgr are both null and would compare equal, leaving the old moves unswept.
    if (s_manager.expired() || s_manager.lock() != mgr) {
        Sweep();
        s_manager = mgr;
    }
    esd.CancelFrameUpdate();  // a new move replaces the one running for this entry
    // The previous move is cancelled before this exit, so it can't overwrite the end value that
    // TTTEASmooth::Set applies at once after a false.
    if (!mgr) {
        Buff<SmoothData>::Free(std::unique_ptr<SmoothData>(sd));
        return false;
    }
    sd->root_ = root;
    sd->target_ = target;
    sd->esd_ = rt::Ref<ElementStateData>(&esd);
    sd->step_ = step;
    sd->esc_timer = 0.0f;
    // The callback holds the bare pointer, so Stop has to cancel it before the record returns to
    // the pool.
    sd->frame_ = mgr->AddUpdate([sd] { return Tick(sd); });
    esd.frameupdate = sd->frame_;
    esd.running_ = sd;
    sd->running_ = true;
    sd->next_ = s_running;
    if (s_running) s_running->prev_ = sd;
    s_running = sd;
    ++s_runningCount;
    return true;
}

void SmoothData::Stop(SmoothData* sd) {
    if (!sd || !sd->running_) return;
    sd->frame_.Cannel();
    // A record that is no longer the entry's current move leaves these fields alone, as they then
    // belong to its successor.
    if (ElementStateData* esd = sd->esd_.get(); esd && esd->running_ == sd) {
        esd->running_ = nullptr;
        esd->frameupdate = nullptr;
    }
    if (sd->prev_) sd->prev_->next_ = sd->next_;
    else s_running = sd->next_;
    if (sd->next_) sd->next_->prev_ = sd->prev_;
    --s_runningCount;
    Buff<SmoothData>::Free(std::unique_ptr<SmoothData>(sd));
}

bool SmoothData::Tick(SmoothData* sd) {
    engine::Object* target = sd->target_.get();
    ElementStateData* esd = sd->esd_.get();
    if (!target || !sd->root_ || !esd) {
        Stop(sd);
        return false;
    }
    try {
        sd->esc_timer += TimeReal::deltaTime();
        const float time = esd->smoothTime;
        const bool done = !(sd->esc_timer < time);  // also ends a NaN time
        // With smoothTime 0.5 and 0.125 passed, progress is 0.25. A smoothTime of 0 counts as done
        // on the first tick, so it never becomes a divisor.
        const float progress = done ? 1.0f : sd->esc_timer / time;
        sd->step_->Step(target, sd, *esd, progress);
        if (!done) return true;
    } catch (...) {
        // A step that throws ends its move after the log instead of failing again each frame.
        Log::Exception(std::current_exception());
    }
    Stop(sd);
    return false;
}

// ---------------------------------------------------------------- messages and hooks

void LogWrongTarget(const Element& element, int32_t index) {
    Log::Error("element:{0} index:{1} target = null!", element.type_key, index);
}

// The element's target is not looked at, so a sound entry works without one.
void PlaySound::Set(StateRoot*, Element& element, int32_t index) {
    if (!PlaySoundAction) return;
    const ElementStateData* d = element.Data(index);
    if (!d) return;
    rt::Ref<rt::Delegate> action = PlaySoundAction;  // the hook may replace itself
    try {
        action->Call(d->strValue);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
}

}  // namespace BF::SR
