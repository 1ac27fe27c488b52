#pragma once
// Component bases that take a per-frame (or late) call from the frame-callback
// manager while they are enabled, instead of the engine's own Update.
//
//   class Spinner : public BF::CustomMonoUpdate {
//       void CustomUpdate() override { ... }   // once per frame while enabled
//   };
#include "core/timers/FrameOwner.h"
#include "core/timers/TimerFrame.h"
#include "engine/objects/Component.h"

namespace BF {

class CustomMonoUpdate : public engine::Behaviour {
public:
    // Registers (again) with the update list; a previous frame is cancelled.
    void AddUpdate();
    // Cancels the frame; the callback is dropped on its next turn.
    void RemoveUpdate();

    // The registered callback, null while not registered.
    TimerFrame::Handle update_frame = nullptr;

protected:
    void OnEnable() override { AddUpdate(); }
    void OnDisable() override { RemoveUpdate(); }
    virtual void CustomUpdate() = 0;

private:
    bool Tick();
    detail::FrameOwner owner_;
};

class CustomMonoLateUpdate : public engine::Behaviour {
public:
    // The late group the callback runs in.
    virtual int late_update_group() const { return 2; }

    void AddLateUpdate();
    void RemoveLateUpdate();
    // Runs the late call at once.
    void LateUpdateNow() { CustomLateUpdate(); }

    TimerFrame::Handle lateupdate_frame = nullptr;

protected:
    void OnEnable() override { AddLateUpdate(); }
    void OnDisable() override { RemoveLateUpdate(); }
    virtual void CustomLateUpdate() = 0;

private:
    bool Tick();
    detail::FrameOwner owner_;
};

}  // namespace BF
