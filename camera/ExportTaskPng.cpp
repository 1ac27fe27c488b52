/*
 * Walks through the models under a root and has each one's animations captured from each of its
 * angles, one capture after another. The batch is a coroutine that waits on smaller ones, so
 * engine objects may be destroyed at every yield; it holds them through handles and tests these
 * again after waiting. A capture that fails or stalls is logged and the batch goes on with the
 * next. The running flag is tied to the coroutine's lifetime, which lets Begin refuse a second
 * batch.
 */
#include "camera/ExportTaskPng.h"

#include <string>
#include <vector>

#include "camera/CameraRT.h"
#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Application.h"
#include "engine/loop/Time.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "scene/ModelShadow.h"

namespace BF {

namespace capture {

// The end is a fixed moment, so uneven frames do not add up to a longer wait. Zero or negative
// seconds end it without a yield.
rt::Routine WaitRealtime(float seconds) {
    const double end = engine::Time::realtimeSinceStartupAsDouble() + double(seconds);
    while (engine::Time::realtimeSinceStartupAsDouble() < end) co_yield nullptr;
}

// The handle and the name are taken by value because the coroutine's frame must own them across
// its yields; a reference could dangle after the first one.
rt::Routine SaveAndWait(engine::Handle<CameraRT> cameraRT, std::string name, float time) {
    CameraRT* c = cameraRT.get();
    if (!c) {
        Log::Error("Export: no CameraRT for '{0}'", name);
        co_return;
    }
    // Shared with the callback, which may still come after this routine has given up and its frame
    // is gone.
    auto done = std::make_shared<bool>(false);
    c->SaveToPng(name, time, [done] { *done = true; });
    // The capture's time, then the save, which gives up by itself after a stall.
    const double limit =
        engine::Time::realtimeSinceStartupAsDouble() + double(time) + double(CameraRT::kSaveStallSeconds) * 2;
    // The flag is tested before the CameraRT, so a finished save counts even if the CameraRT has
    // been destroyed since.
    while (!*done) {
        if (!cameraRT) {
            Log::Error("Export: the CameraRT went away during '{0}'", name);
            co_return;
        }
        if (engine::Time::realtimeSinceStartupAsDouble() > limit) {
            Log::Error("Export: '{0}' did not end in time; going on", name);
            co_return;
        }
        co_yield nullptr;
    }
}

}  // namespace capture

namespace {

// Running flag that follows a task, however it ends.
template <class T>
struct RunningFlag {
    engine::Handle<T> owner;
    bool T::*flag;
    RunningFlag(T* t, bool T::*f) : owner(t), flag(f) { t->*flag = true; }
    // Runs when the coroutine's frame goes, also on an early return or a cancel. The handle covers
    // an owner destroyed before that.
    ~RunningFlag() {
        if (T* t = owner.get()) t->*flag = false;
    }
};

ModelShadow* FindShadow(engine::SceneObject* go) {
    if (auto* s = go->GetComponent<ModelShadow>()) return s;
    return go->GetComponentInChildren<ModelShadow>(true);
}

void DeactivateChildren(engine::Transform* t) {
    for (int i = 0; i < t->childCount(); ++i) t->GetChild(i)->sceneObject()->SetActive(false);
}

}  // namespace

void ExportTaskPng::Awake() {
    // These settings hold for the whole application and are not put back when the batch ends.
    engine::Application::vSyncCount(1);
    engine::Application::targetFrameRate(60);
}

void ExportTaskPng::Begin() {
    if (running_) return;
    task = CoroutineClassExtension::BeginCoroutine(this, Run());
}

rt::Routine ExportTaskPng::Run() {
    engine::Handle<ExportTaskPng> self(this);
    RunningFlag<ExportTaskPng> running(this, &ExportTaskPng::running_);
    engine::Transform* r = root.get();
    if (!r || !cameraRT) {
        Log::Error("ExportTaskPng: no {0}; nothing exported", r ? "CameraRT" : "root");
        co_return;
    }
    // All models go off first, so a capture shows only the one switched on below.
    DeactivateChildren(r);
    for (int i = 0;; ++i) {
        // Root and child count are read again for each model, since either can change during the
        // captures. A vanished component or root ends the batch.
        if (!self || !(r = self->root.get()) || i >= r->childCount()) break;
        engine::Handle<engine::SceneObject> child(r->GetChild(i)->sceneObject());
        const std::string name = child->name();
        ModelShadow* found = FindShadow(child.get());
        if (!found || !found->enabled()) {
            Log::Warning("ExportTaskPng: '{0}' has no {1}; skipped", name,
                         found ? "enabled shadow model" : "shadow model");
            continue;
        }
        engine::Handle<ModelShadow> shadow(found);
        // Copied because the loops below yield: the shadow model can be destroyed or its lists
        // changed while they run. Two angles and three animations make six captures.
        std::vector<float> angles;
        for (size_t k = 0; k < found->angles.Count(); ++k) angles.push_back(found->angles[k]);
        std::vector<std::string> anims;
        for (size_t k = 0; k < found->exportAnimNames.Count(); ++k)
            anims.push_back(found->exportAnimNames[k]);
        child->SetActive(true);
        for (float angle : angles) {
            if (!child || !shadow) break;
            // Covers both an unfilled slot and a model that cannot be turned. The break leads to
            // the code that switches the model off.
            if (!SetTargetDirSlot::SetAngle || !SetTargetDirSlot::SetAngle(child.get(), angle)) {
                Log::Error("ExportTaskPng: '{0}' has no direction setter; skipped", name);
                break;
            }
            for (const std::string& anim : anims) {
                if (!shadow || !self) break;
                shadow->Play(anim);
                // An animation of 1.0 s is captured for 1.1 s.
                const float length = shadow->GetAnimTime(anim) + 0.1f;
                co_yield capture::SaveAndWait(self->cameraRT, name + "_" + anim + "_" + rt::ToString(angle),
                                              length);
            }
            co_yield capture::WaitRealtime(0.1f);
        }
        if (child) child->SetActive(false);
    }
    if (ExportTaskPng* me = self.get()) me->task = nullptr;
}

}  // namespace BF

// Root and cameraRT must be set before Begin is called; without either one the batch logs an error
// and ends.
DURU_REGISTER_TYPES(RegisterExportTaskPng) {
    using namespace BF;
    engine::ComponentClass<ExportTaskPng>(m, "BF.ExportTaskPng")
        .Base<engine::Behaviour>()
        .Field("root", &ExportTaskPng::root)
        .Field("cameraRT", &ExportTaskPng::cameraRT)
        .Method("Begin", &ExportTaskPng::Begin);
}
