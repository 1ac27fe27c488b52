#pragma once
// Thread hopping: one routine runs some steps on the main thread and others on
// a pool thread, switching by what it yields.
//
//   rt::Routine Unpack() {
//       co_yield rt::MakeRef<BF::BackgroundTask>();  // on to a pool thread
//       ... heavy work, no engine objects ...
//       co_yield rt::MakeRef<BF::ForegroundTask>();  // back to the main thread
//       ... touch engine objects ...
//   }
//   BF::MagicThread::StartForeground(Unpack());
//
// The main-thread steps run as engine routines of the MagicThread component;
// the pool-thread steps on its own worker threads, one routine per worker at a
// time. Switching sides takes until the next frame's update in either
// direction. Destroying the component stops pool routines at their next plain
// yield and joins the workers; routines still waiting are dropped.
#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/host/SingletonScriptor.h"
#include "runtime/RefCounted.h"
#include "runtime/Routine.h"

namespace BF {

// Yielded to move the routine to a pool thread (derived classes count too).
class BackgroundTask : public rt::RefCounted {};
// Yielded to move the routine back to the main thread.
class ForegroundTask : public rt::RefCounted {};

using MagicThreadUpdate = std::function<void()>;
using MagicThreadParamUpdate = std::function<void(const std::any&)>;

class MagicThread final : public SingletonScriptor<MagicThread> {
public:
    MagicThread();
    ~MagicThread() override;

    // Any thread may call these. Without an instance the work is logged and dropped.
    static void StartBackground(rt::Routine task);
    static void StartBackground(MagicThreadUpdate update);
    static void StartBackground(MagicThreadParamUpdate update, std::any p);
    static void StartForeground(rt::Routine task);
    static void StartForeground(MagicThreadUpdate update);
    static void StartForeground(MagicThreadParamUpdate update, std::any p);

    // Two-step routines: a plain yield, then the call (an exception is logged).
    static rt::Routine TheadCallback(MagicThreadUpdate update);
    static rt::Routine ThreadParamUpdate(MagicThreadParamUpdate update, std::any p);

    bool isRunning() const noexcept;

    // How long tear-down waits for the pool threads to end; a routine still
    // inside a pool-side step after that is left running on its own thread.
    static inline std::atomic<std::chrono::milliseconds> poolStopTimeout{std::chrono::seconds(5)};

protected:
    void Init() override;
    void Update() override;
    void OnDestroy() override;

private:
    struct Shared;
    class Workers;

    static std::shared_ptr<Shared> Current();
    static void Append(bool background, rt::Routine task);
    rt::Routine HandleCoroutine(rt::Routine task);
    static void HandleThread(const std::shared_ptr<Shared>& shared, rt::Routine task);
    void Stop();

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Workers> workers_;
    std::vector<rt::Routine> newTasks;  // main thread only
};

}  // namespace BF
