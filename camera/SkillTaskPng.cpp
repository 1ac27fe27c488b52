/*
 * Walks the groups under a root and the effects in each group as a coroutine, switching on one
 * effect at a time and waiting for its capture. Begin starts the walk unless one is already
 * running. The waits give control back to the frame loop, so Run holds its objects through handles
 * and checks them again after each wait.
 */
#include "camera/SkillTaskPng.h"

#include <string>

#include "camera/CameraRT.h"
#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/util/UtilityObjects.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

void SkillTaskPng::Awake() {
    engine::Application::vSyncCount(1);
    engine::Application::targetFrameRate(60);
}

void SkillTaskPng::Begin() {
    if (running_) return;
    task = CoroutineClassExtension::BeginCoroutine(this, Run());
}

rt::Routine SkillTaskPng::Run() {
    engine::Handle<SkillTaskPng> self(this);
    // Clears the flag however the coroutine ends, including when it is destroyed during a wait. It
    // goes through a handle because the component may be gone by then.
    struct Running {
        engine::Handle<SkillTaskPng> owner;
        ~Running() {
            if (SkillTaskPng* s = owner.get()) s->running_ = false;
        }
    } running{self};
    running_ = true;
    engine::Transform* r = root.get();
    if (!r || !cameraRT) {
        Log::Error("SkillTaskPng: no {0}; nothing exported", r ? "CameraRT" : "root");
        co_return;
    }
    // The groups are all switched off first, so that none but the current one shows in a capture.
    for (int i = 0; i < r->childCount(); ++i) r->GetChild(i)->sceneObject()->SetActive(false);
    for (int g = 0;; ++g) {
        // The root and its child count are read anew for each group, since the scene can change
        // while a capture runs.
        if (!self || !(r = self->root.get()) || g >= r->childCount()) break;
        engine::Handle<engine::Transform> group(r->GetChild(g));
        group->sceneObject()->SetActive(true);
        Utility::SetOnlyEnable(group.get(), -1);
        for (int e = 0;; ++e) {
            if (!self || !group || e >= group->childCount()) break;
            // Kept as a handle because the effect may be destroyed during the capture below.
            engine::Handle<engine::SceneObject> effect(group->GetChild(e)->sceneObject());
            effect->SetActive(true);
            co_yield capture::SaveAndWait(self->cameraRT, group->sceneObject()->name() + "_" + effect->name(),
                                          kEffectSeconds);
            if (effect) effect->SetActive(false);
            // A short pause in real time separates one effect from the next.
            co_yield capture::WaitRealtime(0.1f);
        }
        if (group) group->sceneObject()->SetActive(false);
    }
    // The walk also ends here when the component is gone, so the task is cleared only if it still
    // exists.
    if (SkillTaskPng* me = self.get()) me->task = nullptr;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSkillTaskPng) {
    using namespace BF;
    engine::ComponentClass<SkillTaskPng>(m, "BF.SkillTaskPng")
        .Base<engine::Behaviour>()
        .Field("root", &SkillTaskPng::root)
        .Field("cameraRT", &SkillTaskPng::cameraRT)
        .Method("Begin", &SkillTaskPng::Begin);
}
