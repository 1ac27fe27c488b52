/*
 * Keeps the live panels, loads missing ones and works out once per late frame which of them are
 * seen. ShowPanel reuses a panel from mPanels or files a record in InitPanelList and starts a
 * load, which OnPanelLoadEnd turns into an instance on a pooled canvas. ManualLateUpdate sorts the
 * visible panels by depth into currentShowPanels and runs the rules over that list; later rules
 * read what earlier ones found. The full-screen and exclusive rules do not switch panels off
 * themselves but add or remove votes under their own keys on showPanelByZ.
 */
#include "ui/panels/UISystem.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

#include "camera/ICamera.h"
#include "core/log/Log.h"
#include "core/util/IconAdaptive.h"
#include "engine/animation/Skeleton.h"
#include "engine/content/Template.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/BloomEffect.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/events/EventData.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/RALoad.h"
#include "scene/SceneUpdates.h"
#include "scene/TitleSystem.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/PanelCameraRoot.h"
#include "ui/panels/PanelHooks.h"
#include "uiinput/EventHandler.h"
#include "uiinput/InputModule.h"
#include "uiinput/InputSystem.h"
#include "uiinput/UIEventSystem.h"

namespace BF {

namespace {

using PanelHooks::Run;
using State = UIPanelBase::State;

// A panel counts as visible from the start of its open animation, while Hiding already counts as
// not visible.
bool Visible(const UIPanelBase* p) {
    return p->state == State::ShowAniming || p->state == State::Show;
}

// Runs one part of the start-up, logging what it throws.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("UISystem: an unknown error in the start-up");
    }
}

void InitPart(const engine::Handle<engine::Component>& part) {
    // The cast gives null for an empty handle and for a component without the interface, so an
    // unset part is skipped.
    if (auto* p = dynamic_cast<IUIRootPart*>(part.get())) p->Init();
}

}  // namespace

// ---- PanelList

void UISystem::PanelList::Add(const std::string& type, UIPanelBase* panel) {
    // emptyCount is the number of cleared slots. With three slots and the middle one removed it is
    // 1, so the next Add fills index 1 and the list stays three long; with no cleared slot the
    // list grows.
    if (emptyCount == 0) {
        panels.push_back({panel ? panel->panelType : type, engine::Handle<UIPanelBase>(panel)});
        return;
    }
    for (PanelData& d : panels)
        if (!d.isVaild()) {
            d.panelType = type;
            d.panel = panel;
            --emptyCount;
            return;
        }
}

bool UISystem::PanelList::Remove(const std::string& type, UIPanelBase*& panel) {
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].isVaild() && panels[i].panelType == type) {
            // The pointer is read before RemoveAt resets the handle. The caller gets the panel
            // still alive, as removal from the list destroys nothing.
            panel = panels[i].panel.get();
            RemoveAt(i);
            return true;
        }
    panel = nullptr;
    return false;
}

void UISystem::PanelList::RemoveAt(size_t index) {
    // An index out of range or a slot already cleared returns here, so emptyCount is not raised
    // twice for one slot. The slot is cleared and not erased, which keeps the indexes of the
    // others and lets a running ForEach go on.
    if (index >= panels.size() || !panels[index].isVaild()) return;
    panels[index].panelType.clear();
    panels[index].panel.reset();
    ++emptyCount;
}

UIPanelBase* UISystem::PanelList::Find(const std::string& type) const {
    for (const PanelData& d : panels)
        if (d.isVaild() && d.panelType == type) return d.panel.get();
    return nullptr;
}

int32_t UISystem::PanelList::FindIndex(const UIPanelBase* panel) const {
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].isVaild() && panels[i].panel.get() == panel) return int32_t(i);
    return -1;
}

void UISystem::PanelList::ForEach(const std::function<void(UIPanelBase*)>& action) const {
    // Walks by index and reads the size again on each pass, so the action may add or remove
    // panels; an iterator would be lost when the vector grows.
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].isVaild())
            if (UIPanelBase* p = panels[i].panel.get()) action(p);
}

void UISystem::PanelList::ForEach(const std::function<bool(UIPanelBase*)>& predicate) const {
    // Stops at the first panel for which the predicate returns false.
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].isVaild())
            if (UIPanelBase* p = panels[i].panel.get(); p && !predicate(p)) return;
}

// ---- lock screen

void UISystem::LockScreen::Init() {
    if (engine::SceneObject* root = lockRoot.get()) root->SetActive(false);
    engine::SceneObject* t = thumbRoot.get();
    if (!t) return;
    UIDragHandler* drag = t->GetComponent<UIDragHandler>();
    if (!drag) drag = t->AddComponent<UIDragHandler>();
    // The callbacks keep a plain pointer, so this LockScreen must stay at its address for as long
    // as the drag handler can fire.
    LockScreen* self = this;
    drag->OnDrag_ = [self](engine::PointerEventData& e) { self->Drag(e.position.x - e.pressPosition.x); };
    drag->OnEndDrag_ = [self](engine::PointerEventData& e) { self->EndDrag(e.position.x - e.pressPosition.x); };
}

void UISystem::LockScreen::Begin() {
    if (engine::SceneObject* root = lockRoot.get()) root->SetActive(true);
}

bool UISystem::LockScreen::isLocked() const {
    engine::SceneObject* root = lockRoot.get();
    return root && root->activeSelf();
}

float UISystem::LockScreen::Distance(float pixels) const {
    // Turns screen pixels into canvas units and limits them to 0 to MaxDistance. At scale factor 2
    // a drag of 100 pixels counts as 50 units before the limit, and a drag to the left gives 0.
    // Without a canvas or with a factor of 0 the scale stays 1, which avoids a division by zero.
    float scale = 1;
    if (engine::Image* img = thumb.get())
        if (engine::Canvas* c = img->canvas(); c && c->scaleFactor() > 0) scale = c->scaleFactor();
    return std::clamp(pixels / scale, 0.0f, MaxDistance);
}

void UISystem::LockScreen::Drag(float pixels) {
    if (engine::Image* img = thumb.get())
        if (auto* rt = dynamic_cast<engine::RectTransform*>(img->transform()))
            rt->anchoredPosition = engine::Vector2(Distance(pixels) + ThumbStart, 0);
}

void UISystem::LockScreen::EndDrag(float pixels) {
    // The lock opens only on release, and only if the drag then reaches UnlockDistance; dragging
    // back before release keeps it closed.
    if (Distance(pixels) >= UnlockDistance)
        if (engine::SceneObject* root = lockRoot.get()) root->SetActive(false);
    // The thumb returns to its start in both cases, so the next Begin finds it there.
    if (engine::Image* img = thumb.get())
        if (auto* rt = dynamic_cast<engine::RectTransform*>(img->transform()))
            rt->anchoredPosition = engine::Vector2(ThumbStart, 0);
}

// ---- creation and statics

void UISystem::ClearHooks() {
    // A new hook has to be added to this list as well, or it stays set after the others are
    // cleared.
    for (rt::Ref<rt::Delegate>* h :
         {&s_ManualUpdate, &s_ManualLateUpdate, &s_UpdateByFullPanel, &s_UpdateByExclusivePanel, &s_UpdateByBlur,
          &s_UpdateByPanelHeader, &s_CurrentHideMainPanel, &s_isContain, &s_PointerOverScenelet, &s_DestroyPanel,
          &s_CreatePanelCanvas, &s_FreePanelCanvas, &s_ShowPanelAsync, &s_OnPanelLoadEnd})
        *h = nullptr;
}

UISystem::PrefabLoader& UISystem::prefabLoader() {
    // Handed out by reference, so a caller can put another loader in place; ShowPanelAsync copes
    // with an empty one.
    static PrefabLoader loader = [](const std::string& name, std::function<void(IAsset*)> onEnd) {
        RALoad::LoadPrefab(name, std::move(onEnd));
    };
    return loader;
}

std::string UISystem::ShortTypeName(const std::string& mangled) {
    // Takes a type name as typeid gives it: N2BF8UISystemE demangles to BF::UISystem and is cut to
    // UISystem. A name that cannot be demangled is used as it is. The demangled buffer comes from
    // malloc, hence the free deleter.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                             std::free);
    std::string n = status == 0 && d ? std::string(d.get()) : mangled;
    if (size_t at = n.rfind("::"); at != std::string::npos) n = n.substr(at + 2);
    return n;
}

void UISystem::Awake() {
    sInstance = this;
    {
        // The slots outlive this object, so they hold a handle. After it is gone, create returns
        // null and free does nothing.
        engine::Handle<UISystem> self(this);
        PanelCanvasSlots::create = [self]() -> engine::Canvas* {
            UISystem* ui = self.get();
            return ui ? ui->CreatePanelCanvas() : nullptr;
        };
        PanelCanvasSlots::free = [self](engine::Canvas* c) {
            if (UISystem* ui = self.get()) ui->FreePanelCanvas(c);
        };
        PanelCanvasSlots::initCanvas = [](engine::SceneObject* go) { UIPanelBase::InitCanvas(go); };
    }
    // The start-up is split into separate guarded blocks, so a throw costs just the rest of its
    // own block. If notifyList fails, the three parts after it are skipped, but the lock screen
    // and the input module are still set up.
    Guarded([&] {
        if (waiting) waiting->Init();
        InitPart(notifyList);
        InitPart(marqueeList);
        InitPart(collectEffectMgr);
        InitPart(bulletShow);
    });
    Guarded([&] { lockScreen.Init(); });
    Guarded([&] {
        EventSystem* es = eventSystem.get();
        if (!es) return;
        engine::SceneObject* go = es->sceneObject();
        auto* module = go->GetComponent<StandaloneInputModule>();
        if (!module) {
            // Another pointer module is destroyed at once, so that it is gone before its
            // replacement is added to the same object.
            if (auto* other = go->GetComponent<engine::PointerInputModule>())
                engine::Object::DestroyImmediate(other);
            module = go->AddComponent<StandaloneInputModule>();
        }
        module->inputOverride = go->GetComponent<engine::BaseInput>();
        module->forceModuleActive = true;
    });
    Guarded([&] {
        if (IPanelHeader* h = PanelHeader()) h->Init();
        if (IPanelBottom* b = PanelBottom()) b->Init();
    });
    Guarded([&] {
        if (engine::Camera* top = topCamera.get()) {
            topCameraBloom = top->sceneObject()->GetComponent<engine::BloomEffect>();
            if (engine::BloomEffect* bloom = topCameraBloom.get()) bloom->enabled(false);
            top->allowHDR = false;
        }
        // Has to agree with the bloom switched off above, because SetOpenBloom returns early when
        // the value is unchanged.
        isOpenBloom = false;
        // ResetCameras uses these two callbacks. Both clear the target texture, so a camera that
        // was drawing into a texture is detached whether it is switched on or off.
        recoverCamera = [](engine::Camera* c) {
            c->enabled(true);
            c->targetTexture(nullptr);
        };
        targetTextureNull = [](engine::Camera* c) {
            c->enabled(false);
            c->targetTexture(nullptr);
        };
    });
}

void UISystem::OnDestroy() {
    // If another UISystem has taken over sInstance in the meantime, it is left in place.
    if (sInstance.get() == this || !sInstance) sInstance.reset();
}

IBlurControl* UISystem::blurControl() const {
    // The handle is of a general type, so the interface is found by a cast on each call; null
    // means unset, destroyed or without the interface.
    return dynamic_cast<IBlurControl*>(control.get());
}
IPanelHeader* UISystem::PanelHeader() const {
    return dynamic_cast<IPanelHeader*>(mPanelHeader.get());
}
IPanelBottom* UISystem::PanelBottom() const {
    return dynamic_cast<IPanelBottom*>(mPanelBottom.get());
}

// ---- show and hide

void UISystem::ShowPanel(const std::string& type, rt::Object args, bool isPlayAnim) {
    if (type.empty()) return;
    if (UIPanelBase* p = mPanels.Find(type)) {
        // The animation is passed on only when the panel's object is inactive; a panel whose
        // object is still active is shown without it.
        const bool flag = isPlayAnim && !p->sceneObject()->activeSelf();
        p->Show(std::move(args), flag);
        return;
    }
    ShowPanelAsync(type, std::move(args), isPlayAnim);
}

void UISystem::ShowPanelAsync(const std::string& type, rt::Object args, bool isPlayAnim) {
    if (Run<void>(s_ShowPanelAsync, "s_ShowPanelAsync", nullptr, this, type, args, isPlayAnim)) return;
    // 1
    if (auto it = InitPanelList.find(type); it != InitPanelList.end()) {
        // A load of this type is already running. Its record takes over the newest arguments, and
        // clearing isHide revives a request that was hidden in the meantime, so no second load
        // starts.
        it->second->args = std::move(args);
        it->second->isPlayAnim = isPlayAnim;
        it->second->isHide = false;
        return;
    }
    // 2
    rt::Ref<InitPanelData> record = rt::MakeRef<InitPanelData>();
    record->args = std::move(args);
    record->isPlayAnim = isPlayAnim;
    // Filed before the load starts: a second request then finds it, and so does a loader that
    // calls back at once.
    InitPanelList[type] = record;
    // 3
    if (mPanels.Count() >= livePanelMax) {
        // Only panels in state Hide can go, and the one with the smallest last_hide_timer does: of
        // 12, 5 and 9 it is 5. One panel at most is removed per load, and if none is hidden the
        // new panel is still loaded, beyond livePanelMax.
        UIPanelBase* oldest = nullptr;
        mPanels.ForEach([&](UIPanelBase* p) {
            if (p->state == State::Hide && (!oldest || p->last_hide_timer < oldest->last_hide_timer)) oldest = p;
        });
        if (oldest) oldest->DestroySelf();
    }
    // 4
    engine::Handle<UISystem> self(this);
    // A copy, so replacing the loader from inside the call does not destroy the function being
    // run.
    PrefabLoader load = prefabLoader();
    if (!load) {
        Log::Error("UISystem: no panel loader");
        // A record left behind would make later requests wait for a load that never started, and
        // would keep the waiting overlay up.
        InitPanelList.erase(type);
        return;
    }
    // The handle covers a load that ends after this system is gone, and the captured record ties
    // the answer to its own request.
    load(type, [self, type, record](IAsset* asset) {
        if (UISystem* ui = self.get()) ui->OnPanelLoadEnd(asset, type, record);
    });
}

void UISystem::OnPanelLoadEnd(IAsset* asset, const std::string& type, rt::Ref<InitPanelData> record) {
    if (Run<void>(s_OnPanelLoadEnd, "s_OnPanelLoadEnd", nullptr, this,
                  asset ? engine::Box(asset->asset()) : rt::Object(), type, rt::Object(record)))
        return;
    // Only the current record of the type is finished here.
    auto drop = [&] {
        if (auto it = InitPanelList.find(type); it != InitPanelList.end() && it->second == record)
            InitPanelList.erase(it);
    };
    // 1-2
    if (!asset || !asset->asset()) {
        Log::Error("Resources not found panel name is:" + type);
        drop();
        return;
    }
    // HidePanel was called while the asset was loading, so no instance is made.
    if (record->isHide) {
        drop();
        return;
    }
    // 3
    engine::Handle<engine::SceneObject> instance;
    try {
        auto* tmpl = dynamic_cast<engine::Template*>(asset->asset());
        engine::SceneObject* go = tmpl ? engine::Instantiate(tmpl) : dynamic_cast<engine::SceneObject*>(
                                                                          engine::InstantiateObject(asset->asset()));
        instance = go;
        if (!go) throw std::runtime_error("the asset " + type + " is not an object template");
        go->name(asset->asset()->name());
    } catch (const std::exception& e) {
        Log::Exception(e);
        if (engine::SceneObject* go = instance.get()) engine::Object::DestroyImmediate(go);
        drop();
        return;
    }
    engine::SceneObject* go = instance.get();
    // 4
    engine::Handle<UIPanelBase> panel(go->GetComponent<UIPanelBase>());
    if (!panel) {
        Log::Error("type:{0} not find Compoment!", type);
        engine::Object::DestroyImmediate(go);
        drop();
        return;
    }
    // 5
    if (!panel->enabled()) panel->enabled(true);
    engine::Handle<engine::Canvas> canvas(CreatePanelCanvas());
    if (auto* rect = dynamic_cast<engine::RectTransform*>(go->transform())) {
        // The parent is set first, without keeping the world position; the scale, position and
        // rotation set after it are therefore relative to the pooled canvas.
        if (canvas) rect->SetParent(canvas->transform(), false);
        rect->localScale(engine::Vector3(1, 1, 1));
        rect->localPosition(engine::Vector3(0, 0, 0));
        rect->localRotation(engine::Quaternion::identity());
        // When the safe-area slot reports that it has placed the panel, its anchors are kept.
        // Otherwise the rectangle is stretched over the whole canvas.
        bool adapted = false;
        if (PanelSlots::isPhoneX && PanelSlots::isPhoneX() && PanelSlots::refreshSafeArea)
            adapted = PanelSlots::refreshSafeArea(*go);
        if (!adapted) {
            rect->anchorMin = engine::Vector2(0, 0);
            rect->anchorMax = engine::Vector2(1, 1);
            rect->offsetMin(engine::Vector2(0, 0));
            rect->offsetMax(engine::Vector2(0, 0));
        }
    } else if (canvas) {
        go->transform()->SetParent(canvas->transform(), false);
    }
    // 6
    try {
        // Activation can run code of the panel that throws or destroys it. A throw is just logged
        // and the panel goes on; a destroyed panel is caught by the handle test that follows.
        go->SetActive(true);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    // 8
    if (!panel) {
        // The canvas was already taken from the pool, so this exit has to give it back.
        drop();
        Log::Error("panel:{0} cont bind UIPanelBase!", type);
        FreePanelCanvas(canvas.get());
        return;
    }
    // 7
    if (canvas) canvas->sceneObject()->name(go->name());
    // Set before Init, so the panel's own start-up code can already reach its canvas.
    panel->parentCanvas = canvas;
    // This is the panel's own reference; Init expects the asset to be counted already and holds it
    // until the panel is destroyed.
    asset->AddRef();
    UIPanelBase* p = panel.get();
    p->Init(asset);
    // Dropped only after Init. Until then a ShowPanel or HidePanel for this type made from inside
    // Init finds the record and changes it instead of starting another load; the result is read
    // below from isHide, args and isPlayAnim.
    drop();
    if (!panel) {
        // Destroyed during Init: its canvas (and those of its camera roots)
        // go back to the pool as DestroyPanel would give them back.
        for (auto& r : p->currentCamera)
            if (PanelCameraRoot* root = r.get()) root->OnDestroyPanel();
        FreePanelCanvas(canvas.get());
        return;
    }
    // Hidden during Init: the panel was not yet in mPanels, so it is thrown away here, and its
    // canvases go back to the pool.
    if (record->isHide) {
        for (auto& r : p->currentCamera)
            if (PanelCameraRoot* root = r.get()) root->OnDestroyPanel();
        FreePanelCanvas(canvas.get());
        engine::Object::Destroy(go);
        return;
    }
    // Listed before Show, so code that runs while the panel opens can already find it by type.
    mPanels.Add(type, p);
    p->Show(record->args, record->isPlayAnim);
}

void UISystem::HidePanel(const std::string& type, bool isPlayAnim) {
    if (type.empty()) return;
    if (UIPanelBase* p = mPanels.Find(type)) {
        p->Hide(isPlayAnim);
        return;
    }
    // A panel still loading cannot be hidden, so its record is marked and OnPanelLoadEnd discards
    // the result. A later ShowPanel clears the mark.
    if (auto it = InitPanelList.find(type); it != InitPanelList.end()) it->second->isHide = true;
}

void UISystem::HideAllPanel(const std::function<bool(const std::string&)>& isHide) {
    // Collected first, as handles: hiding one panel can change the list or destroy another, which
    // is then skipped.
    std::vector<engine::Handle<UIPanelBase>> targets;
    mPanels.ForEach([&](UIPanelBase* p) {
        // The two panels named here stay open whatever the predicate says. For the rest, a missing
        // predicate means hide.
        if (!Visible(p) || p->panelType == "UIDialogPanel" || p->panelType == "UIGMShowPanel") return;
        if (isHide && !isHide(p->panelType)) return;
        targets.emplace_back(p);
    });
    for (auto& h : targets)
        if (UIPanelBase* p = h.get()) p->Hide(false);
    // Pending loads are marked too, otherwise they would open after everything else was hidden.
    for (auto& [type, record] : InitPanelList)
        if (!isHide || isHide(type)) record->isHide = true;
}

// ---- lookup

UIPanelBase* UISystem::Get(const std::string& type) {
    if (type.empty()) return nullptr;
    // The static way in, for callers without a UISystem at hand; it gives null before the App or
    // its UISystem exists.
    App* app = App::my();
    UISystem* ui = app ? app->uiSystem() : nullptr;
    return ui ? ui->GetByType(type) : nullptr;
}

UIPanelBase* UISystem::GetByType(const std::string& type) const {
    if (type.empty()) return nullptr;
    return mPanels.Find(type);
}

bool UISystem::IsShow(const std::string& type) const {
    UIPanelBase* p = GetByType(type);
    // Stricter than Visible: a panel still playing its open animation gives false.
    return p && p->state == State::Show;
}

UIPanelBase* UISystem::GetShowPanelByType(const std::string& type) const {
    // Searches from the topmost panel down, in the list made by the latest ManualLateUpdate; a
    // panel shown since then is not in it yet.
    for (auto it = currentShowPanels.rbegin(); it != currentShowPanels.rend(); ++it)
        if ((*it)->panelType == type) return *it;
    return nullptr;
}

void UISystem::GetMaxDepthPanel(UIPanelBase::PanelList& list) const {
    // The result runs from lowest to topmost: depths 200, 100 and 300 come out as 100, 200, 300.
    // The frame rules rely on this when they walk the list backwards to start at the top.
    list.clear();
    mPanels.ForEach([&](UIPanelBase* p) {
        if (Visible(p)) list.push_back(p);
    });
    // Equal depths in no stated order; std::sort needs no buffer of its own.
    std::sort(list.begin(), list.end(),
                     [](const UIPanelBase* a, const UIPanelBase* b) { return a->depth() < b->depth(); });
}

void UISystem::GetMaxDepthPanelExFix(UIPanelBase::PanelList& list) const {
    // Same order, but without the panels whose defaultDepth is not 0.
    list.clear();
    mPanels.ForEach([&](UIPanelBase* p) {
        if (Visible(p) && !p->isFixedDepth()) list.push_back(p);
    });
    std::sort(list.begin(), list.end(),
                     [](const UIPanelBase* a, const UIPanelBase* b) { return a->depth() < b->depth(); });
}

// ---- removal

bool UISystem::DestroyPanel(const std::string& type) {
    bool r = false;
    if (Run<bool>(s_DestroyPanel, "s_DestroyPanel", &r, this, type)) return r;
    UIPanelBase* p = nullptr;
    // Leaving the list comes first. While the panel hides, a lookup by type no longer finds it,
    // and a nested DestroyPanel of the same type returns false instead of running twice.
    if (!mPanels.Remove(type, p) || !p) return false;
    engine::Handle<UIPanelBase> panel(p);
    // Taken first: a Close listener may destroy the panel at once, and its
    // canvases must still go back to the pool.
    const engine::Handle<engine::Canvas> canvas = p->parentCanvas;
    const std::vector<engine::Handle<PanelCameraRoot>> roots = p->currentCamera;
    p->Hide(false);
    for (auto& c : roots)
        if (PanelCameraRoot* root = c.get()) root->OnDestroyPanel();
    FreePanelCanvas(canvas.get());
    // The handle is asked again, because Hide may already have destroyed the panel.
    if (UIPanelBase* alive = panel.get()) engine::Object::Destroy(alive->sceneObject());
    return true;
}

void UISystem::DestroyHidePanel() {
    // Gathered before anything is destroyed, so the list is not changed in the middle of the walk.
    std::vector<engine::Handle<UIPanelBase>> hidden;
    mPanels.ForEach([&](UIPanelBase* p) {
        if (p->state == State::Hide) hidden.emplace_back(p);
    });
    for (auto& h : hidden)
        if (UIPanelBase* p = h.get()) p->DestroySelf();
}

void UISystem::DestroySelf() {
    Log::Warning("BF.UISystem.DestroySelf");
    std::vector<engine::Handle<UIPanelBase>> all;
    mPanels.ForEach([&](UIPanelBase* p) { all.emplace_back(p); });
    // Guarded one by one, so a panel that throws does not keep the others from being destroyed.
    for (auto& h : all)
        if (UIPanelBase* p = h.get()) Guarded([&] { p->DestroySelf(); });
    if (IBlurControl* blur = blurControl()) Guarded([&] { blur->isBlur(false); });
    if (IPanelHeader* h = PanelHeader()) Guarded([&] { h->OnHideEnd(); });
    if (App* app = App::my())
        if (ICamera* cam = app->currentCamera()) {
            // The scene camera is reached through the App and not owned here, so the votes under
            // this system's keys are withdrawn before it goes; a remaining fullScreen vote would
            // otherwise have nobody to remove it.
            cam->active().RemoveFalse(monopolyScreen);
            cam->active().RemoveFalse(fullScreen);
        }
    engine::Object::Destroy(sceneObject());
}

// ---- canvases

engine::Canvas* UISystem::CreatePanelCanvas() {
    engine::Canvas* r = nullptr;
    if (Run<engine::Canvas*>(s_CreatePanelCanvas, "s_CreatePanelCanvas", &r, this)) return r;
    engine::Canvas* canvas = nullptr;
    // The pool is used from its end. A canvas destroyed while it was pooled reads as null and is
    // dropped, and the loop tries the next; a new one is made only when none is left.
    while (!canvas && !panelCanvasPools.empty()) {
        canvas = panelCanvasPools.back().get();
        panelCanvasPools.pop_back();
    }
    if (!canvas) {
        engine::Canvas* tmpl = panelCanvas.get();
        if (!tmpl) {
            Log::Error("UISystem: no panel canvas template");
            return nullptr;
        }
        canvas = engine::Instantiate(tmpl, mPanelRoot.get(), false);
        if (!canvas) return nullptr;
        engine::Transform* t = canvas->transform();
        t->localPosition(engine::Vector3(0, 0, 0));
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3(1, 1, 1));
    }
    // Done for reused canvases as well, since ResetCameras may have switched the camera off and
    // the last panel may have left another depth.
    if (engine::Camera* cam = canvas->worldCamera()) {
        cam->enabled(true);
        cam->depth(0);
    }
    canvas->sceneObject()->SetActive(true);
    return canvas;
}

void UISystem::FreePanelCanvas(engine::Canvas* canvas) {
    if (Run<void>(s_FreePanelCanvas, "s_FreePanelCanvas", nullptr, this, canvas)) return;
    if (!canvas) return;
    // The canvas goes to the pool whether or not it needed switching off. Nothing here tests if it
    // is already pooled, so a caller must free it once per CreatePanelCanvas; a second time would
    // lend one canvas to two panels.
    if (canvas->sceneObject()->activeSelf() && canvas->enabled()) canvas->sceneObject()->SetActive(false);
    panelCanvasPools.emplace_back(canvas);
}

// ---- pointer and frame steps

engine::SceneObject* UISystem::PointerOverScenelet() {
    engine::SceneObject* r = nullptr;
    if (Run<engine::SceneObject*>(s_PointerOverScenelet, "s_PointerOverScenelet", &r, this)) return r;
    engine::EventSystem* es = engine::EventSystem::current();
    // With no touch there is no finger to ask about, so the answer is null. With several, only the
    // first one counts.
    if (!es || InputSystem::touchCount() == 0) return nullptr;
    const int32_t fingerId = InputSystem::GetTouch(0).fingerId;
    if (auto* module = dynamic_cast<StandaloneInputModule*>(es->currentInputModule()))
        return module->PointerOverScenelet(fingerId);
    return nullptr;
}

bool UISystem::isContain() {
    bool r = false;
    if (Run<bool>(s_isContain, "s_isContain", &r, this)) return r;
    return PointerOverScenelet() != nullptr;
}

void UISystem::ManualUpdate() {
    if (Run<void>(s_ManualUpdate, "s_ManualUpdate", nullptr, this)) return;
    if (EventSystem* es = eventSystem.get()) es->ManualUpdate();
}

void UISystem::ManualLateUpdate() {
    if (Run<void>(s_ManualLateUpdate, "s_ManualLateUpdate", nullptr, this)) return;
    // 1
    if (engine::Canvas* tip = tipCanvas.get()) IconAdaptive::scaleFactor = tip->scaleFactor();
    // 2
    currentShowPanels.clear();
    GetMaxDepthPanel(currentShowPanels);
    // 3-8
    CheckMainPanel();
    // The order matters. The exclusive rule reads the full-screen panel and its index; the blur
    // rule compares depths with both panels found; the header and bottom rules read the
    // showPanelByZ values that the first two have settled.
    UpdateByFullPanel();
    UpdateByExclusivePanel();
    UpdateByBlur();
    UpdateByPanelHeader();
    UpdateByPanelBottom();
    // 9
    LoadingOverlay();
    // 10
    SetOpenBloom(isActiveBloom && IsActiveBloom());
}

void UISystem::ShowWaiting() {
    if (waiting) waiting->Show();
}

void UISystem::HideWaiting() {
    if (waiting) waiting->Hide();
}

void UISystem::LoadingOverlay() {
    // initPanelWaiting makes this act on changes only: Show and Hide of the waiting view run once
    // per loading period, however many frames or panels it covers. A SpineSpace of 0 leaves the
    // skeleton spacing alone at the start, and the end sets this key back to 0.
    if (!InitPanelList.empty() && !initPanelWaiting) {
        initPanelWaiting = true;
        ShowWaiting();
        if (SpineSpace != 0) engine::Skeletons::SetUpdateSpacing(SpineSpaceKey, SpineSpace);
    } else if (InitPanelList.empty() && initPanelWaiting) {
        initPanelWaiting = false;
        HideWaiting();
        engine::Skeletons::SetUpdateSpacing(SpineSpaceKey, 0);
    }
}

// ---- the rules

void UISystem::CheckMainPanel() {
    // The main panel is remembered between frames and looked up again only when the handle is dead
    // or names another type.
    if (!mainPanel || mainPanel->panelType != MainPanelType) mainPanel = GetShowPanelByType(MainPanelType);
    // Hidden for as long as some visible panel asks for it, and brought back by the same call in
    // the first frame in which none does.
    if (UIPanelBase* m = mainPanel.get(); m && m->state == State::Show) m->temporaryHide(CurrentHideMainPanel());
}

bool UISystem::CurrentHideMainPanel() {
    bool r = false;
    if (Run<bool>(s_CurrentHideMainPanel, "s_CurrentHideMainPanel", &r, this)) return r;
    for (UIPanelBase* p : currentShowPanels)
        if (p->isHideMainPanel) return true;
    return false;
}

void UISystem::UpdateByFullPanel() {
    if (Run<void>(s_UpdateByFullPanel, "s_UpdateByFullPanel", nullptr, this)) return;
    currentFullPanel = nullptr;
    const int32_t n = int32_t(currentShowPanels.size());
    // Walks from the top down. With A, B and C from lowest to topmost and B full screen, C loses
    // its fullScreen vote, B becomes the current panel with index 1, and A gets the vote. A second
    // full-screen panel below B is voted down like A.
    for (int32_t i = n - 1; i >= 0; --i) {
        UIPanelBase* p = currentShowPanels[size_t(i)];
        // A panel still opening is passed over and keeps its votes, so a full-screen panel covers
        // those below it only once its animation has ended.
        if (p->state != State::Show) continue;
        if (p->isFullScreen && !currentFullPanel) {
            currentFullPanel = p;
            currentFullPanelIndex = i;
            p->showPanelByZ.RemoveFalse(fullScreen);
        } else if (currentFullPanel) {
            p->showPanelByZ.AddFalse(fullScreen);
        } else {
            p->showPanelByZ.RemoveFalse(fullScreen);
        }
    }
    App* app = App::my();
    ICamera* cam = app ? app->currentCamera() : nullptr;
    Title3DSystem* t3 = title3DSys.get();
    Title2DSystem* t2 = title2DSys.get();
    if (currentFullPanel) {
        // Nothing of the scene shows behind a full-screen panel, so its camera, titles and two
        // updates rest. The votes use the fullScreen key, apart from the title_key votes of the
        // title switches below.
        if (cam) cam->active().AddFalse(fullScreen);
        if (t3) t3->active.AddFalse(fullScreen);
        if (t2) t2->active.AddFalse(fullScreen);
        VirtualZUpdate::IsDisable.Set(0, true);
        ShadowUpdate::IsDisable.Set(0, true);
    } else {
        if (cam) cam->active().RemoveFalse(fullScreen);
        if (t3) t3->active.RemoveFalse(fullScreen);
        if (t2) t2->active.RemoveFalse(fullScreen);
        VirtualZUpdate::IsDisable.Set(0, false);
        ShadowUpdate::IsDisable.Set(0, false);
        currentFullPanelIndex = -1;
    }
}

void UISystem::UpdateByExclusivePanel() {
    if (Run<void>(s_UpdateByExclusivePanel, "s_UpdateByExclusivePanel", nullptr, this)) return;
    currentMonopolyPanel = nullptr;
    const int32_t n = int32_t(currentShowPanels.size());
    const int32_t F = currentFullPanel ? currentFullPanelIndex : -1;
    auto at = [&](int32_t i) { return currentShowPanels[size_t(i)]; };
    int32_t found = -1;
    // Only panels above the full-screen one are searched, since those below it are hidden already.
    // Without a full-screen panel F is -1 and the whole list is searched.
    for (int32_t i = n - 1; i > F; --i)
        if (at(i)->isExclusive) {
            found = i;
            break;
        }
    if (found < 0) {
        // With no exclusive panel left, votes from earlier frames have to be taken back, or those
        // panels would stay hidden.
        for (UIPanelBase* p : currentShowPanels) p->showPanelByZ.RemoveFalse(monopolyScreen);
        return;
    }
    currentMonopolyPanel = at(found);
    for (int32_t i = 0; i < n; ++i) {
        // Everything below the exclusive panel is voted down except the full-screen panel. In a
        // list of five with the full-screen panel at 1 and the exclusive one at 3, the votes go to
        // 0 and 2, while 1, 3 and 4 are cleared.
        const bool veto = i < found && i != F;
        if (veto)
            at(i)->showPanelByZ.AddFalse(monopolyScreen);
        else
            at(i)->showPanelByZ.RemoveFalse(monopolyScreen);
    }
}

void UISystem::ResetCameras() {
    // Goes over all live panels and not just the shown ones, so the cameras of hidden panels are
    // switched off as well. If a callback is unset, the same two steps are done directly.
    mPanels.ForEach([&](UIPanelBase* p) {
        const bool on = Visible(p) && !p->temporaryHide() && p->showPanelByZ.value();
        p->cameraPanelDepth.EachPanel([&](engine::Camera* c) {
            if (on)
                recoverCamera ? recoverCamera(c) : (c->enabled(true), c->targetTexture(nullptr));
            else
                targetTextureNull ? targetTextureNull(c) : (c->enabled(false), c->targetTexture(nullptr));
        });
    });
}

void UISystem::UpdateByBlur() {
    if (Run<void>(s_UpdateByBlur, "s_UpdateByBlur", nullptr, this)) return;
    UIPanelBase* blur = nullptr;
    // The topmost panel with both flags set is the candidate; startBlurExcep comes from the asset
    // and isBlurExcep can be changed at run time.
    for (auto it = currentShowPanels.rbegin(); it != currentShowPanels.rend(); ++it)
        if ((*it)->startBlurExcep && (*it)->isBlurExcep()) {
            blur = *it;
            break;
        }
    // A candidate below the full-screen or the exclusive panel is dropped, and no lower one is
    // tried in its place.
    if (blur && ((currentFullPanel && blur->depth() < currentFullPanel->depth()) ||
                 (currentMonopolyPanel && blur->depth() < currentMonopolyPanel->depth())))
        blur = nullptr;
    if (blur == currentBlurPanel) return;
    // Reset before the blur control learns of the new panel, so cameras set up for the previous
    // one start from a known state and are not reset afterwards.
    ResetCameras();
    currentBlurPanel = blur;
    if (IBlurControl* c = blurControl()) {
        c->currentPanel(blur);
        c->isBlur(blur != nullptr);
        // The blur camera goes just under the panel: a depth of 300 gives 3.00 - 0.01 = 2.99.
        if (blur)
            if (engine::Camera* cam = c->mainCamera()) cam->depth(float(blur->depth()) * 0.01f - 0.01f);
    }
}

void UISystem::UpdateByPanelHeader() {
    if (Run<void>(s_UpdateByPanelHeader, "s_UpdateByPanelHeader", nullptr, this)) return;
    IPanelHeader* header = PanelHeader();
    if (!header) return;
    UIPanelBase* owner = nullptr;
    // The topmost panel that lists header entries and is not hidden by a vote or by temporaryHide
    // gets the bar.
    for (auto it = currentShowPanels.rbegin(); it != currentShowPanels.rend(); ++it)
        if ((*it)->isShowPanelHead() && (*it)->showPanelByZ.value() && !(*it)->temporaryHide()) {
            owner = *it;
            break;
        }
    if (!owner) {
        header->Hide();
        return;
    }
    // A hidden bar or a new owner needs a full Show, which passes all entries; a pending refresh
    // of the owner is covered by it and is cleared first.
    if (header->state() == 1 || header->panel_type() != owner->panelType) {
        owner->needRefreshHeader = false;
        header->Show(*owner);
        return;
    }
    if (!owner->needRefreshHeader) return;
    // The same owner goes on, so only the entries marked isNeedRefresh are passed to their parts.
    // A panel has to set both flags: the one on the entry alone is not looked at.
    owner->needRefreshHeader = false;
    for (size_t i = 0; i < owner->headers.Count(); ++i) {
        // Held by reference, so the entry survives a part that edits the panel's list while it is
        // being shown.
        rt::Ref<PanelHeaderEntry> e = owner->headers[i];
        if (!e || !e->isNeedRefresh) continue;
        e->isNeedRefresh = false;
        if (IHeaderPart* part = header->Find(e->partName)) {
            if (e->isActive)
                part->Show(*e);
            else
                part->Hide();
        }
    }
}

void UISystem::UpdateByPanelBottom() {
    IPanelBottom* bottom = PanelBottom();
    if (!bottom) return;
    UIPanelBase* owner = nullptr;
    // A showBottomState below 0 means that the panel wants no bar; 0 is already a valid state. The
    // visibility tests are those of the header.
    for (auto it = currentShowPanels.rbegin(); it != currentShowPanels.rend(); ++it)
        if ((*it)->showBottomState >= 0 && (*it)->showPanelByZ.value() && !(*it)->temporaryHide()) {
            owner = *it;
            break;
        }
    if (!owner) {
        bottom->Hide();
        return;
    }
    if (bottom->state() == 1 || bottom->panel_type() != owner->panelType) bottom->Show(*owner);
}

bool UISystem::IsActiveBloom() const {
    for (auto it = currentShowPanels.rbegin(); it != currentShowPanels.rend(); ++it) {
        // Opening panels are passed over, so bloom changes only when the animation is finished.
        if ((*it)->state != State::Show) continue;
        switch ((*it)->bloomType) {
            case UIPanelBase::BloomType::Close: return false;
            case UIPanelBase::BloomType::Open: return true;
            // Ignore leaves the decision to the next panel down. From the top, Ignore, Open, Close
            // gives true; if all ignore it, bloom stays off.
            case UIPanelBase::BloomType::Ignore: break;
        }
    }
    return false;
}

void UISystem::SetOpenBloom(bool value) {
    // Called each late frame, so the camera and the effect are touched only on a change.
    if (value == isOpenBloom) return;
    isOpenBloom = value;
    if (engine::BloomEffect* bloom = topCameraBloom.get()) bloom->enabled(value);
    if (engine::Camera* top = topCamera.get()) top->allowHDR = value;
}

// ---- scene switches

void UISystem::EnableTitle3DSyetem() {
    // Takes back only the title_key vote; a fullScreen vote on the same system is separate and
    // stays.
    if (Title3DSystem* t = title3DSys.get()) t->active.RemoveFalse(title_key);
}
void UISystem::DisableTitle3DSyetem() {
    if (Title3DSystem* t = title3DSys.get()) t->active.AddFalse(title_key);
}
void UISystem::EnableTitle2DSyetem() {
    if (Title2DSystem* t = title2DSys.get()) t->active.RemoveFalse(title_key);
}
void UISystem::DisableTitle2DSyetem() {
    if (Title2DSystem* t = title2DSys.get()) t->active.AddFalse(title_key);
}

}  // namespace BF

namespace BF {

UIDialogPanel* UISystem::dialogMgr() const { return UIDialogPanel::instance.get(); }

void PanelSlots::Clear() {
    // The sound slot has no default, so it has to be tested before a call. The other three get
    // default functions and can be called without any set-up.
    playOnceSound = nullptr;
    setClickHidePanel = &PanelSlots::ClickHidePanelDefault;
    isPhoneX = &PanelSlots::IsPhoneXDefault;
    refreshSafeArea = &PanelSlots::RefreshSafeAreaDefault;
}

}  // namespace BF
