#pragma once
// The frame-callback manager: one update list, run from the application's
// update, and late groups 0, 1 and 2, run in that order from its late update
// (depth sorting uses group 1; shadows and code-built meshes group 2).
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/log/Log.h"
#include "core/timers/TimerFrame.h"

namespace BF {

class TimerMgrObj {
public:
    static constexpr int lateGroupCount = 3;

    TimerMgrObj();
    TimerMgrObj(const TimerMgrObj&) = delete;
    TimerMgrObj& operator=(const TimerMgrObj&) = delete;

    // Keeps an instance that already exists.
    static void CreateInstance();
    // Clears the instance; its lists are left as they are.
    static void ReleaseInstance();
    static const std::shared_ptr<TimerMgrObj>& Instance() { return sInstance; }
    static bool IsHas() { return IsCreate; }

    // Actions run once, predicates while they return true (see TimerFrame).
    template <class F, class... Ts>
    requires std::invocable<F&, Ts&...> TimerFrame::Handle AddUpdate(F&& fun, Ts... values) {
        return mTimerFrameUpdate.Add(std::forward<F>(fun), std::move(values)...);
    }
    // Late group 0.
    template <class F, class... Ts>
    requires std::invocable<F&, Ts&...> TimerFrame::Handle AddLateUpdate(F&& fun, Ts... values) {
        return mTimerFrameLateUpdates[0].Add(std::forward<F>(fun), std::move(values)...);
    }
    // A group outside 0..2 is logged and registers nothing.
    template <class F, class... Ts>
    requires std::invocable<F&, Ts&...> TimerFrame::Handle AddLateUpdate(int group, F&& fun, Ts... values) {
        if (group < 0 || group >= lateGroupCount) {
            Log::Error("TimerMgrObj.AddLateUpdate: no late group {0}", group);
            return nullptr;
        }
        return mTimerFrameLateUpdates[size_t(group)].Add(std::forward<F>(fun), std::move(values)...);
    }

    // Counts the frame, measures the frame rate, walks the update list.
    void Update();
    // Walks late groups 0, 1 and 2 in this order.
    void LateUpdate();
    int32_t TotalCount() const;
    // Clears OnUpdateFPS, releases every list, then ReleaseInstance().
    void DestroySelf();

    static inline int frameCount = 0;  // frames counted by Update since the instance was made
    static inline int Fps = 0;         // frames counted in the last measured second

    TimerFrame mTimerFrameUpdate;
    std::array<TimerFrame, lateGroupCount> mTimerFrameLateUpdates;
    float lastFrameTime = 0;
    int lastFrameCount = 0;
    std::function<void(int)> OnUpdateFPS;

private:
    static inline std::shared_ptr<TimerMgrObj> sInstance;
    static inline bool IsCreate = false;
};

}  // namespace BF
