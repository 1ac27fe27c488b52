/*
 * Creates, steps and releases the single shared task runner.
 */
#include "core/tasks/MainCoroutine.h"

namespace BF {

std::shared_ptr<MainCoroutine> MainCoroutine::sInstance;
bool MainCoroutine::IsCreate = false;

void MainCoroutine::CreateInstance() {
    if (IsCreate) return;
    IsCreate = true;
    sInstance = std::make_shared<MainCoroutine>(Key{});
}

void MainCoroutine::ReleaseInstance() {
    // Empties the static pointer before Release(), which calls back here; that nested call finds
    // null, so the recursion stops.
    if (auto instance = std::move(sInstance)) {
        sInstance.reset();
        instance->Release();
    }
    IsCreate = false;
}

void MainCoroutine::Update() {
    auto runner = coroutine;  // a step may release this instance
    runner->Update();
}

void MainCoroutine::Release() {
    coroutine->Release();
    ReleaseInstance();
}

}  // namespace BF
