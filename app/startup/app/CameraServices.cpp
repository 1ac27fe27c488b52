// The scene camera's input host, filled from the application's input (the
// possibly simulated touch source), its panel manager and the state
// switchers.
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "camera/CameraInput.h"
#include "camera/CameraManager.h"
#include "core/log/Log.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"
#include "ui/states/StateRoot.h"
#include "uiinput/Gradient.h"
#include "uiinput/ImitateTouch.h"
#include "uiinput/InputSystem.h"
#include "uiinput/UIEventSystem.h"

namespace BF {

namespace {

// Holds no state of its own: each call asks the input, the UI or the component of that moment, so
// one host object can serve one App after another.
class AppCameraHost final : public CameraHost {
public:
    engine::Vector3 mousePosition() override { return InputSystem::mousePosition(); }
    bool GetMouseButtonDown(int button) override { return InputSystem::GetMouseButtonDown(button); }
    bool GetMouseButton(int button) override { return InputSystem::GetMouseButton(button); }
    bool GetMouseButtonUp(int button) override { return InputSystem::GetMouseButtonUp(button); }
    int touchCount() override { return ImitateTouch::touchCount(); }
    engine::Vector2 mouseScrollDelta() override { return InputSystem::mouseScrollDelta(); }
    // PinchState and ImitateTouch::Scale are separate types with the same three fields. The state
    // is copied in, may be changed by the call, and is copied back; without the copy back the next
    // call would start again from the old touches.
    float TouchScale(PinchState& scale) override {
        ImitateTouch::Scale s;
        s.hasValue = scale.hasValue;
        s.touch1 = scale.touch1;
        s.touch2 = scale.touch2;
        const float value = ImitateTouch::TouchScale(&s);
        scale.hasValue = s.hasValue;
        scale.touch1 = s.touch1;
        scale.touch2 = s.touch2;
        return value;
    }
    // No panel manager: the pointer counts as over the UI.
    bool isContain() override {
        // The static instance is used only when there is no App. An App whose UI system is not set
        // yet gives null here, so the answer is true.
        UISystem* ui = App::my() ? App::my()->uiSystem() : UISystem::instance();
        return ui ? ui->isContain() : true;
    }
    StateRoot* AsStateRoot(engine::Behaviour& c) override { return dynamic_cast<StateRoot*>(&c); }
    int32_t StateIndex(StateRoot& root) override { return root.StateIndex; }
    void CurrentState(StateRoot& root, int32_t value) override { root.CurrentState(value); }
    engine::SceneObject* PointerOverGameObject() override {
        // Same lookup as in isContain, but without a panel manager the answer is null. A null here
        // therefore does not prove that the pointer is off the UI.
        UISystem* ui = App::my() ? App::my()->uiSystem() : UISystem::instance();
        return ui ? ui->PointerOverGameObject() : nullptr;
    }
    // Climbs from the graphic to the panel that holds it and takes the raycaster on that panel's
    // own object. The result is null for a dead graphic, for one outside a panel, and for a panel
    // without a raycaster.
    engine::Behaviour* PanelGraphicRaycaster(engine::Graphic* graphic) override {
        if (!engine::IsAlive(graphic)) return nullptr;
        auto* panel = graphic->sceneObject()->GetComponentInParent<UIPanelBase>(true);
        return panel ? panel->sceneObject()->GetComponent<GraphicRaycaster>() : nullptr;
    }
    // A second call for the same graphic finds the component that the first one added, so
    // gradients do not pile up.
    engine::Behaviour* GetOrAddGradient(engine::Graphic* graphic) override {
        if (!engine::IsAlive(graphic)) return nullptr;
        auto* g = graphic->sceneObject()->GetComponent<Gradient>();
        return g ? g : graphic->sceneObject()->AddComponent<Gradient>();
    }
    // On false, top and bottom keep the caller's values. A null or a behaviour of another type
    // ends there too, since the cast gives null.
    bool GetGradient(engine::Behaviour* gradient, engine::Color32& top, engine::Color32& bottom) override {
        auto* g = dynamic_cast<Gradient*>(gradient);
        if (!engine::IsAlive(g)) return false;
        top = g->gradientTop;
        bottom = g->gradientBottom;
        return true;
    }
    void SetGradient(engine::Behaviour* gradient, engine::Color32 top, engine::Color32 bottom) override {
        auto* g = dynamic_cast<Gradient*>(gradient);
        if (!engine::IsAlive(g)) return;
        g->gradientTop = top;
        g->gradientBottom = bottom;
        // Changing the colours alone does not redraw anything: the target has to rebuild its
        // vertices to show them.
        if (engine::Graphic* target = g->target()) target->SetVerticesDirty();
    }
};

}  // namespace

// The host is a function-local static, so the pointer given to CameraInput stays valid after the
// return, and installing again sets the same address.
void CameraServices::InstallHost() {
    static AppCameraHost host;
    CameraInput::host(&host);
}

void CameraServices::RemoveHost() { CameraInput::host(nullptr); }

}  // namespace BF

namespace BF {

// Takes the first CameraManager found, switches it off to serve as the template, and runs the game
// on a copy of it. Without one, the App's camera references stay as they were and no host is
// installed.
void CameraServices::SetupCameras(App& app) {
    CameraManager* found = nullptr;
    for (CameraManager* cm : engine::FindObjectsOfType<CameraManager>(true)) {
        found = cm;
        break;
    }
    if (!found) {
        Log::Error("App: no camera template in the main scene");
        return;
    }
    // Done before the copy is activated and initialised, so the input host is already there if
    // either step asks for it.
    InstallHost();
    app.cameraTemplate(found);
    found->sceneObject()->SetActive(false);
    auto* copy = dynamic_cast<CameraManager*>(engine::InstantiateObject(found));
    if (!copy) {
        Log::Error("App: the camera template could not be copied");
        return;
    }
    copy->sceneObject()->name("defaultCamera");
    engine::Object::DontDestroyOnLoad(copy->sceneObject());
    copy->sceneObject()->SetActive(true);
    copy->Init();
    // Both references start on the same copy.
    app.defaultCamera(ObjectRef<ICamera>(copy));
    app.currentCamera(ObjectRef<ICamera>(copy));
}

// Needs the App's references still set, so App::OnDestroy clears them only after this call. A
// current camera that is not a CameraManager fails the cast and is left alone.
void CameraServices::DestroyCameras(App& app) {
    if (CameraManager* t = app.cameraTemplate()) engine::Object::Destroy(t->sceneObject());
    if (auto* cm = dynamic_cast<CameraManager*>(app.currentCamera())) engine::Object::Destroy(cm->sceneObject());
    RemoveHost();
}

// Until this has run, App finds both slots empty and skips the camera steps.
void AppNeighbours::UseCameras() {
    setupCameras = &CameraServices::SetupCameras;
    destroyCameras = &CameraServices::DestroyCameras;
}

}  // namespace BF
