#pragma once
// The disposable cache: watches ScriptorDisposable components between their
// construction and the engine's first call to them (Awake). One whose object
// is destroyed before that call never runs its own release, so a per-frame
// check gives back the asset references of every watched component that is
// gone. Off until `isCreate` is set: until then Add does nothing. Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "core/timers/TimerFrame.h"

namespace BF {

class IAsset;
class ScriptorDisposable;

class Cache {
public:
    static inline bool isCreate = false;

    // When on: watches the component and registers the per-frame check
    // (TimerMgrObj's update list) when none is registered.
    static void Add(ScriptorDisposable* component);
    // Stops watching; the check is cancelled once nothing is watched.
    static void Remove(ScriptorDisposable* component);
    // The component's memory goes: a watched one hands its references to
    // the check, which gives them back on its next pass.
    static void Gone(ScriptorDisposable* component);

    static size_t Count() { return Caches.size(); }
    static bool HasCheck() { return static_cast<bool>(Late_Update_Frame); }

private:
    static bool Check();

    static inline std::map<int32_t, ScriptorDisposable*> Caches;
    static inline TimerFrame::Handle Late_Update_Frame;
    static inline std::vector<int32_t> removes;
    // References of watched components whose memory went before a check saw them.
    static inline std::vector<IAsset*> orphans;
};

}  // namespace BF
