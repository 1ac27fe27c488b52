#pragma once
// A small UI root on a manual clock: an App with its bus and main timer, a
// UISystem with a panel root, an inactive template canvas in camera mode with
// its own camera, and an event system; panel assets come from templates the
// test registers by type name and arrive when the test delivers them (or at
// once with autoDeliver). Panel events are recorded per kind.
//
//   uitest::UIRoot ui;                       // in an EngineTest
//   ui.AddPanel<MyPanel>("UIShopPanel");
//   ui.ui->ShowPanel("UIShopPanel");
//   ui.LateFrame();
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/host/App.h"
#include "core/events/EventKey.h"
#include "core/events/EventSet.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "engine/content/Template.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "resources/assets/IAsset.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/UISystem.h"
#include "uiinput/InputModule.h"
#include "uiinput/UIEventSystem.h"

namespace uitest {

// A counted template asset.
class TemplateAsset final : public BF::IAsset {
public:
    TemplateAsset(std::string path, engine::Template* t) : path_(std::move(path)), template_(t) {}
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path_; }
    engine::Object* asset() const override { return template_.get(); }
    void AddRef() override { ++refs; }
    void SubRef() override { --refs; }
    void SubRef(int count) override { refs -= count; }
    engine::SceneObject* Instantiate() override {
        engine::Template* t = template_.get();
        return t ? engine::Instantiate(t) : nullptr;
    }
    void AddEnd(BF::AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }

    int refs = 1;  // the loader's reference, given back after the callback

private:
    std::string path_;
    engine::Handle<engine::Template> template_;
};

class UIRoot {
public:
    struct Load {
        std::string name;
        std::function<void(BF::IAsset*)> onEnd;
    };

    explicit UIRoot(bool withApp = true) {
        if (withApp) {
            app = std::make_unique<BF::App>();
            app->eventSet(std::make_shared<BF::EventSet>());
            BF::MainTimer::CreateInstance();
            app->mainTimer(BF::MainTimer::Instance());
        }
        BF::UISystem::prefabLoader() = [this](const std::string& name, std::function<void(BF::IAsset*)> onEnd) {
            requested.push_back(name);
            loads.push_back({name, std::move(onEnd)});
            if (autoDeliver) Deliver(name);
        };
        BF::InstallRaycasterSlots();
        root = engine::SceneObject::CreateUI("UIRoot");
        root->SetActive(false);  // its UISystem wakes once the fields are set

        engine::SceneObject* panels = engine::SceneObject::CreateUI("PanelRoot");
        panels->transform()->SetParent(root->transform(), false);

        engine::SceneObject* canvasObject = engine::SceneObject::CreateUI("PanelCanvas");
        canvasObject->transform()->SetParent(root->transform(), false);
        canvasObject->SetActive(false);
        engine::SceneObject* cameraObject = engine::SceneObject::Create("Camera");
        cameraObject->transform()->SetParent(canvasObject->transform(), false);
        engine::Camera* camera = cameraObject->AddComponent<engine::Camera>();
        engine::Canvas* canvas = canvasObject->AddComponent<engine::Canvas>();
        canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
        canvas->worldCamera(camera);

        engine::SceneObject* events = engine::SceneObject::Create("EventSystem");
        events->transform()->SetParent(root->transform(), false);
        events->AddComponent<BF::InputModule>();
        BF::EventSystem* es = events->AddComponent<BF::EventSystem>();

        ui = root->AddComponent<BF::UISystem>();
        ui->mPanelRoot = panels->transform();
        ui->panelCanvas = canvas;
        ui->eventSystem = es;
    }
    ~UIRoot() {
        BF::UISystem::prefabLoader() = nullptr;
        BF::UISystem::ClearHooks();
        BF::UIPanelBase::ClearHooks();
        BF::PanelSlots::Clear();
        if (root.get()) engine::Object::DestroyImmediate(root.get());
        for (auto& [name, t] : templates)
            if (engine::Template* p = t->asset() ? dynamic_cast<engine::Template*>(t->asset()) : nullptr)
                engine::Object::DestroyImmediate(p);
        if (app) {
            app.reset();
            BF::MainTimer::ReleaseInstance();
        }
    }

    // Wakes the UI root (the UISystem's creation); call after setting fields.
    void Start() {
        root->SetActive(true);
        if (app) app->uiSystem(engine::Handle<BF::UISystem>(ui.get()));
    }

    // Registers a panel asset: an object of that name with component T (and
    // whatever `build` adds), stored as a template.
    template <class T>
    void AddPanel(const std::string& type, const std::function<void(engine::SceneObject&, T&)>& build = nullptr) {
        engine::SceneObject* go = engine::SceneObject::CreateUI(type);
        T* panel = go->AddComponent<T>();
        if (build) build(*go, *panel);
        engine::Template* t = engine::Template::From(go, type);
        engine::Object::DestroyImmediate(go);
        templates[type] = std::make_unique<TemplateAsset>(type, t);
    }
    // Registers an asset whose template carries no panel component.
    void AddPlain(const std::string& type) {
        engine::SceneObject* go = engine::SceneObject::CreateUI(type);
        engine::Template* t = engine::Template::From(go, type);
        engine::Object::DestroyImmediate(go);
        templates[type] = std::make_unique<TemplateAsset>(type, t);
    }

    // Completes the oldest pending load of `name` (with none when the name
    // has no asset); false when none is pending.
    bool Deliver(const std::string& name) {
        for (size_t i = 0; i < loads.size(); ++i)
            if (loads[i].name == name) {
                Load l = std::move(loads[i]);
                loads.erase(loads.begin() + long(i));
                auto it = templates.find(name);
                BF::IAsset* a = it == templates.end() ? nullptr : it->second.get();
                l.onEnd(a);
                if (a) a->SubRef();
                return true;
            }
        return false;
    }
    size_t Requests(const std::string& name) const {
        size_t n = 0;
        for (auto& r : requested)
            if (r == name) ++n;
        return n;
    }

    template <class T = BF::UIPanelBase>
    T* Panel(const std::string& type) const {
        return dynamic_cast<T*>(ui->GetByType(type));
    }

    // Events fired for "ALL_PANEL": ("Open" | "Close") + ":" + type.
    void RecordEvents() {
        auto& bus = app->eventSet()->E();
        for (BF::PanelEvent pe : {BF::PanelEvent::Open, BF::PanelEvent::Close})
            bus.Subscribe<BF::UIPanelBase*>(BF::EventKey::Create(pe, "ALL_PANEL"), [this, pe](BF::UIPanelBase* p) {
                events.push_back(std::string(pe == BF::PanelEvent::Open ? "Open:" : "Close:") + p->panelType);
            });
    }

    // The late-frame pass alone.
    void LateFrame() { ui->ManualLateUpdate(); }

    std::unique_ptr<BF::App> app;
    engine::Handle<engine::SceneObject> root;
    engine::Handle<BF::UISystem> ui;
    std::map<std::string, std::unique_ptr<TemplateAsset>> templates;
    std::vector<Load> loads;
    std::vector<std::string> requested;
    std::vector<std::string> events;
    bool autoDeliver = true;
};

}  // namespace uitest
