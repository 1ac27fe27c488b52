// The application's UI root: made in start-up step 13, stepped each frame,
// torn down first of the services.
#include <memory>

#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "app/startup/start/StartSlots.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "resources/assets/RALoad.h"
#include "resources/update/CheckVersion.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UISystem.h"

namespace BF {

namespace {

// Looks the App up on every call, so the seams that use it keep no pointer to a UI system that a
// tear-down has removed. Without an App or a UI system the request is logged and dropped, for
// hiding as well as for showing.
void Busy(bool show) {
    App* app = App::my();
    UISystem* ui = app ? app->uiSystem() : nullptr;
    if (!ui) {
        Log::Error("CheckVersion: no UI system for the busy overlay");
        return;
    }
    if (show)
        ui->ShowWaiting();
    else
        ui->HideWaiting();
}

}  // namespace

// Hands out a reference to the slot itself, so assigning to the result replaces the loader for
// later InitUISystem calls.
UIServices::RootLoader& UIServices::rootLoader() {
    static RootLoader loader = [](const std::string& name, std::function<void(engine::SceneObject*)> onEnd) {
        RALoad::InstantiatePrefab(name, std::move(onEnd));
    };
    return loader;
}

// Works in two stages: the loader's callback puts the root in place and gives its UISystem to the
// App, then a frame callback polls the dialog panel and runs onEnd once it is ready. Each early
// return leaves onEnd uncalled, so the step 13 loop in App::Init goes on yielding.
void UIServices::InitUISystem(App& app, std::function<void()> onEnd) {
    app.uiSystem(nullptr);
    App* self = &app;
    RootLoader load = rootLoader();
    if (!load) return;
    load("UIRoot", [self, onEnd = std::move(onEnd)](engine::SceneObject* root) mutable {
        // The load may end after a restart has replaced the App. self is only compared here, not
        // dereferenced, and a root made for the old App is destroyed instead of being left in the
        // new one.
        if (App::my() != self) {
            if (root) engine::Object::Destroy(root);
            return;
        }
        if (!root) {
            Log::Error("App.InitUISystem: the UI root could not be made, start-up waits for it");
            return;
        }
        root->name("UIRoot");
        root->SetActive(true);
        engine::Object::DontDestroyOnLoad(root);
        UISystem* ui = root->GetComponentInChildren<UISystem>(true);
        if (!ui) {
            Log::Error("App.InitUISystem: UIRoot has no UISystem, start-up waits for it");
            return;
        }
        // Comes before the panel is shown, because the seams and Busy reach the UI through
        // App::uiSystem().
        self->uiSystem(engine::Handle<UISystem>(ui));
        InstallCheckVersionSeams();
        InstallStartSlots();
        ui->ShowPanel("UIDialogPanel", rt::Object(), false);
        std::shared_ptr<TimerMgrObj> frames = TimerMgrObj::Instance();
        if (!frames) {
            Log::Error("App.InitUISystem: no frame-callback manager, start-up waits");
            return;
        }
        // Shared, because the callback's captures are const: the pointed-to flag can still change,
        // which keeps the error to one log line although the poll runs each frame.
        auto logged = std::make_shared<bool>(false);
        // Returning true keeps the callback for the next frame; false ends the wait.
        frames->AddUpdate([self, onEnd = std::move(onEnd), logged]() {
            // A restart made a new App: this wait belongs to the old one.
            if (App::my() != self) return false;
            // Read anew on each poll, so a slot that is filled late still ends the wait.
            const auto ready = dialogPanelReady;
            if (!ready) {
                if (!*logged) {
                    *logged = true;
                    Log::Error("App.InitUISystem: no dialog panel in this build, start-up waits for it");
                }
                return true;
            }
            if (!ready()) return true;
            if (onEnd) onEnd();
            return false;
        });
    });
}

void UIServices::ManualUpdate(UISystem& ui) {
    ui.ManualUpdate();
}

void UIServices::ManualLateUpdate(UISystem& ui) {
    ui.ManualLateUpdate();
}

void UIServices::DestroySelf(UISystem& ui) {
    ui.DestroySelf();
}

void UIServices::InstallStartSlots() {
    // No value means that there is no such panel, which differs from false, a panel that exists
    // but is not visible.
    StartSlots::uiPanelVisible = [](std::string_view type) -> std::optional<bool> {
        UIPanelBase* panel = UISystem::Get(std::string(type));
        if (!panel) return std::nullopt;
        return panel->isVisible();
    };
}

void UIServices::InstallCheckVersionSeams() {
    CheckVersion::Seams& s = CheckVersion::seams();
    s.showWaiting = [] { Busy(true); };
    s.hideWaiting = [] { Busy(false); };
    s.showSingleBtn = [](const std::string& title, const std::string& content, std::function<void()> onOk) {
        App* app = App::my();
        UISystem* ui = app ? app->uiSystem() : nullptr;
        UIDialogPanel* dialogs = ui ? ui->dialogMgr() : nullptr;
        if (!dialogs) {
            // The content goes into the log because the dialog is not shown; onOk is not called in
            // this case.
            Log::Error("CheckVersion: no dialog panel; " + content);
            return;
        }
        if (DialogBase* d = dialogs->ShowSingleBtn(title, content, std::move(onOk))) d->SetCloseBtn(false);
    };
}

bool UIServices::DialogPanelExists() { return UIDialogPanel::instance.get() != nullptr; }

}  // namespace BF
