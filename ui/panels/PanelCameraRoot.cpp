/*
 * Places a panel layer on a pooled canvas, switches that canvas with the panel and returns it when
 * the layer is destroyed. Init comes first, because it stores the canvas handle that the other
 * methods read. When no canvas was obtained, those methods skip their canvas step.
 */
#include "ui/panels/PanelCameraRoot.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "uiinput/UIEventSystem.h"

namespace BF {

void PanelCameraRoot::Init(RedAndModuleMono* panel, std::vector<engine::Camera*>& cameras) {
    currentPanel = panel;
    engine::Canvas* canvas = nullptr;
    if (PanelCanvasSlots::create) {
        canvas = PanelCanvasSlots::create();
    } else {
        Log::Error("PanelCameraRoot.Init: {0} has no canvas pool", name());
    }
    rootCanvas = canvas;
    if (canvas) {
        if (engine::Camera* camera = canvas->worldCamera()) {
            camera->depth(depth);
            cameras.push_back(camera);
        }
        engine::Transform* t = transform();
        t->SetParent(canvas->transform(), false);
        // The local pose is measured against the parent, so it is reset after the move to the
        // canvas.
        t->localPosition(engine::Vector3(0.0f, 0.0f, 0.0f));
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3(1.0f, 1.0f, 1.0f));
    }
    engine::SceneObject* go = sceneObject();
    if (!go->GetComponent<engine::Canvas>()) go->AddComponent<engine::Canvas>();
    // The search is for the base type, so a raycaster of another kind already on the object is
    // kept.
    if (!go->GetComponent<engine::BaseRaycaster>()) go->AddComponent<GraphicRaycaster>();
    // Runs last so that a canvas added just above is there to be numbered.
    if (PanelCanvasSlots::initCanvas) PanelCanvasSlots::initCanvas(go);
}

void PanelCameraRoot::OnShowPanel() {
    sceneObject()->SetActive(true);
    if (engine::Canvas* c = rootCanvas.get()) c->sceneObject()->SetActive(true);
}

void PanelCameraRoot::OnHidePanel() {
    if (engine::Canvas* c = rootCanvas.get()) c->sceneObject()->SetActive(false);
}

void PanelCameraRoot::OnDestroyPanel() {
    if (engine::Canvas* c = rootCanvas.get()) {
        if (PanelCanvasSlots::free) {
            PanelCanvasSlots::free(c);
        } else {
            Log::Error("PanelCameraRoot.OnDestroyPanel: {0} has no canvas pool", name());
        }
    }
    // Cleared so that a second call cannot hand the same canvas back to the pool again.
    rootCanvas.reset();
    engine::Object::Destroy(sceneObject());
}

DURU_REGISTER_TYPES(RegisterPanelCameraRoot) {
    engine::ComponentClass<PanelCameraRoot>(m, "BF.PanelCameraRoot")
        .Base<engine::Behaviour>()
        .Field("depth", &PanelCameraRoot::depth);
}

}  // namespace BF
