/*
 * Runs a PNG export as a coroutine: Begin or SaveToPng works out a folder and a frame count, and
 * Export points the CameraRT at the scene camera, renders once per update and then yields on the
 * save. After each yield Export looks up what it uses again through handles, since those objects
 * may have been destroyed meanwhile. The exporting_ flag, cleared when the coroutine's locals are
 * destroyed, is what makes Begin refuse a second start.
 */
#include "camera/CameraExportPng.h"

#include "camera/CameraRT.h"
#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"

namespace BF {

void CameraExportPng::Awake() {
    TimerMgrObj::CreateInstance();
}

// Written every late frame, so a frameCount changed while running takes hold at once and a rate
// set elsewhere is overwritten.
void CameraExportPng::LateUpdate() {
    engine::Application::targetFrameRate(frameCount);
    if (engine::Text* t = frameRate.get()) t->SetText(std::to_string(TimerMgrObj::Fps));
}

void CameraExportPng::Begin() {
    if (exporting_) return;
    engine::SceneObject* root = effectRoot.get();
    engine::Transform* first =
        root && root->transform()->childCount() > 0 ? root->transform()->GetChild(0) : nullptr;
    if (!first) {
        Log::Error("CameraExportPng.Begin: {0}", root ? "the effect root has no effect" : "no effect root");
        return;
    }
    // The product is cut, not rounded: 1.55 s at 30 frames a second gives 46 frames.
    const int32_t count = int32_t(time * float(frameCount));
    task = CoroutineClassExtension::BeginCoroutine(
        this, Export(first->sceneObject(), "FramePng/" + first->sceneObject()->name() + "/", count, true));
}

// Here count is the rate, not the total: 0.5 s at 30 gives 15 frames. A dead object gives an empty
// name, and Export then logs and ends.
rt::Routine CameraExportPng::SaveToPng(engine::SceneObject* obj, std::string suffix, int32_t count,
                                       float seconds) {
    const std::string name = engine::IsAlive(obj) ? obj->name() : std::string();
    return Export(obj, "FramePng/" + name + "_" + suffix + "/", int32_t(seconds * float(count)), false);
}

// root is taken by value because the coroutine frame outlives the caller's temporaries.
rt::Routine CameraExportPng::Export(engine::SceneObject* objRaw, std::string root, int32_t count,
                                    bool restart) {
    engine::Handle<CameraExportPng> self(this);
    engine::Handle<engine::SceneObject> obj(objRaw);
    // The flag follows the task, however it ends (also when it is stopped).
    struct Running {
        // A handle, because the component may be destroyed before the coroutine frame; the flag is
        // then left alone.
        engine::Handle<CameraExportPng> owner;
        ~Running() {
            if (CameraExportPng* c = owner.get()) c->exporting_ = false;
        }
    } running{self};
    exporting_ = true;
    co_yield nullptr;
    CameraExportPng* me = self.get();
    if (!me) co_return;
    CameraRT* capture = me->mainCamera.get();
    engine::Camera* scene = me->sceneCamera.get();
    if (!capture || !scene || !obj) {
        Log::Error("CameraExportPng: no {0}; nothing exported",
                   !capture ? "CameraRT" : (!scene ? "scene camera" : "object"));
        co_return;
    }
    // Begin asks for this, so that the components under the root go through disable and enable
    // again before the first capture; SaveToPng leaves the object as it is.
    if (restart) {
        if (engine::SceneObject* r = me->effectRoot.get()) {
            r->SetActive(false);
            r->SetActive(true);
        }
    }
    const float w = float(scene->pixelWidth()), h = float(scene->pixelHeight());
    if (!capture->SetRenderViewer(scene, 0, 0, w, h, w, h)) co_return;
    if (engine::RawImage* image = me->rawImage.get()) {
        image->material(capture->material.get());
        image->SetTexture(capture->whiteTexture.get());
        image->SetNativeSize();
    }
    co_yield nullptr;
    // A count of zero or less captures nothing and goes straight on to the save.
    for (int32_t i = 0; i < count; ++i) {
        capture = self ? self->mainCamera.get() : nullptr;
        if (!capture) {
            Log::Error("CameraExportPng: the CameraRT went away after {0} of {1} frames", i, count);
            co_return;
        }
        capture->Render(root + std::to_string(i) + ".png");
        co_yield nullptr;
    }
    capture = self ? self->mainCamera.get() : nullptr;
    if (!capture) co_return;
    co_yield capture->SaveNow();
    if (CameraRT* c = self ? self->mainCamera.get() : nullptr) c->enabled(true);
    if (CameraExportPng* c = self.get()) c->task = nullptr;
}

// The handle gives null if the CameraRT was destroyed first, so either may go before the other.
void CameraExportPng::OnDestroy() {
    if (CameraRT* c = mainCamera.get()) c->Release();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterCameraExportPng) {
    using namespace BF;
    engine::ComponentClass<CameraExportPng>(m, "BF.CameraExportPng")
        .Base<engine::Behaviour>()
        .Field("sceneCamera", &CameraExportPng::sceneCamera)
        .Field("mainCamera", &CameraExportPng::mainCamera)
        .Field("frameCount", &CameraExportPng::frameCount)
        .Field("time", &CameraExportPng::time)
        .Field("effectRoot", &CameraExportPng::effectRoot)
        .Field("rawImage", &CameraExportPng::rawImage)
        .Field("frameRate", &CameraExportPng::frameRate)
        .Method("Begin", &CameraExportPng::Begin);
}
