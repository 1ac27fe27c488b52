#pragma once
// The application's runner of resumable tasks (one per process).
#include <memory>

#include "core/tasks/Coroutine.h"

namespace BF {

class MainCoroutine final : public ICoroutine {
    struct Key {
        explicit Key() = default;
    };

public:
    explicit MainCoroutine(Key) : coroutine(wThread::Coroutine::Create()) {}

    // Makes the instance unless one was made already.
    static void CreateInstance();
    // Clears the instance and releases it; clears IsHas().
    static void ReleaseInstance();
    static std::shared_ptr<MainCoroutine> Instance() { return sInstance; }
    static bool IsHas() { return IsCreate; }

    rt::Ref<IC> BeginCoroutine(rt::Routine routine) override {
        return coroutine->BeginCoroutine(std::move(routine));
    }
    void Update();
    // Releases the runner, then the instance.
    void Release() override;

private:
    std::shared_ptr<wThread::Coroutine> coroutine;

    static std::shared_ptr<MainCoroutine> sInstance;
    static bool IsCreate;
};

}  // namespace BF
