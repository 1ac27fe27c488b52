#pragma once
// A component base that keeps every enabled instance of T in a static list and
// checks them all from one shared frame callback, registered while the list is
// not empty.
//
//   class Blinker : public BF::MonoActiveList<Blinker>, public BF::IActive {
//       void OnCheck() override { ... }
//   };
#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "core/timers/FrameOwner.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/Component.h"

namespace BF {

class IActive {
public:
    virtual ~IActive() = default;
    virtual void OnCheck() = 0;
};

template <class T>
class MonoActiveList : public engine::Behaviour {
public:
    static inline std::vector<T*> Actives;
    static inline std::function<void(T*)> sOnAdd;
    static inline std::function<void(T*)> sOnRemove;
    static inline std::function<void()> sOnBeginCheck;
    static inline std::function<void()> sOnEndCheck;
    // -1: late group 0; -2: the update list; other values: that late group.
    static inline int lateupdate_group = -1;
    static inline TimerFrame::Handle lateupdate_frame = nullptr;
    // true: unlisted when disabled; false: only when destroyed.
    static inline bool isDisableRemove = true;

    // Unlists the first occurrence; the shared check ends with the last one.
    static void Remove(T* value) {
        auto it = std::find(Actives.begin(), Actives.end(), value);
        if (it == Actives.end()) return;
        Actives.erase(it);
        // A check walk in progress no longer calls it.
        if (walking_) std::replace(walk_.begin(), walk_.end(), value, static_cast<T*>(nullptr));
        if (lateupdate_frame && Actives.empty()) owner_.Cancel(lateupdate_frame);
        Call(sOnRemove, value);
    }

protected:
    void OnEnable() override {
        T* self = static_cast<T*>(this);
        // Kept listed while disabled (isDisableRemove false): listed once only.
        if (std::find(Actives.begin(), Actives.end(), self) != Actives.end()) return;
        Actives.push_back(self);
        Call(sOnAdd, self);  // a throwing hook still leaves the instance checked
        // A frame of a manager that has since been released is gone with it.
        if (lateupdate_frame == nullptr || !owner_.IsCurrent()) Register();
    }
    void OnDisable() override {
        if (isDisableRemove) Remove(static_cast<T*>(this));
    }
    void OnDestroy() override {
        if (!isDisableRemove) Remove(static_cast<T*>(this));
    }

private:
    static inline detail::FrameOwner owner_;

    static void Register() {
        lateupdate_frame = nullptr;
        const auto& mgr = TimerMgrObj::Instance();
        if (!mgr) {
            Log::Error("MonoActiveList: no frame-callback manager");
            return;
        }
        if (lateupdate_group == -2)
            lateupdate_frame = mgr->AddUpdate(&OnCheckAll);
        else
            lateupdate_frame = mgr->AddLateUpdate(lateupdate_group == -1 ? 0 : lateupdate_group, &OnCheckAll);
        owner_.Issued();
    }

    // A throwing hook is logged; the check goes on, so the frame is kept.
    template <class... A>
    static void Call(const std::function<void(A...)>& hook, A... args) {
        if (!hook) return;
        try {
            hook(args...);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }

    // The shared check. It walks the instances listed when it started: one
    // unlisted meanwhile (disabled or destroyed) is struck from the walk, one
    // listed meanwhile waits for the next check.
    static bool OnCheckAll() {
        if (lateupdate_frame == nullptr) return false;
        if (walking_) return true;
        Call(sOnBeginCheck);
        walk_.assign(Actives.begin(), Actives.end());  // keeps its storage from check to check
        walking_ = true;
        for (size_t i = 0; i < walk_.size(); ++i) {
            T* t = walk_[i];
            if (!t) continue;
            try {
                t->OnCheck();
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
        walking_ = false;
        walk_.clear();
        Call(sOnEndCheck);
        return true;
    }

    static inline std::vector<T*> walk_;  // the check walk's instances
    static inline bool walking_ = false;
};

}  // namespace BF
