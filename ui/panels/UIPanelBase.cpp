/*
 * Runs a panel through its life: Init prepares canvas, cameras, close button and animator, Show
 * and HideImp move it between the states, and OnAnimPlayEnd completes a move once its animation
 * ends. Init has to come before the first Show; showing and hiding may then alternate until
 * OnDestroy. Many operations first offer the call to a static hook, and a hook that takes it
 * replaces the built-in body. Whether the panel can be seen depends on showPanelByZ and the
 * temporary hide, which UpdateZ combines. Panel code and listeners may destroy the panel midway,
 * hence the IsAliveSelf checks after them.
 */
#include "ui/panels/UIPanelBase.h"

#include <algorithm>
#include <exception>

#include "anim/IPanelAnim.h"
#include "anim/OnClickSound.h"
#include "app/host/App.h"
#include "core/containers/Const.h"
#include "core/events/EventArg.h"
#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/uitools/UIHelper.h"
#include "engine/animation/Animator.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/controls/Button.h"
#include "resources/assets/IAsset.h"
#include "ui/panels/BlurOpen.h"
#include "ui/panels/PanelAnimFactory.h"
#include "ui/panels/PanelCameraRoot.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/UISystem.h"

namespace BF {

namespace {

using PanelHooks::Run;

// Panel events carry the panel as a UIPanelBase*, fired where the class is
// only declared: a subscriber of a panel's own class receives it too.
const bool g_panelsGoByTheirClass = (Ev::RegisterPolymorphic<UIPanelBase>(), true);

// The components of the active objects below `go` that implement T. The
// shared list is reused (main thread only, not re-entrant).
template <class T>
void ChildrenActive(engine::SceneObject* go, std::vector<T*>& out) {
    static std::vector<engine::Component*> all;
    out.clear();
    if (!go) return;
    go->GetComponentsInChildren<engine::Component>(all, false);
    // T may be an interface that is not itself a component, so the walk gathers plain components
    // and casts each one across.
    for (engine::Component* c : all)
        if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
    all.clear();
}

void SetLocalZ(engine::Transform* t, float z) {
    if (!t) return;
    engine::Vector3 p = t->localPosition();
    p.z = z;
    t->localPosition(p);
}

}  // namespace

const char* UIPanelBase::StateName(State s) {
    switch (s) {
        case State::Null: return "Null";
        case State::Inited: return "Inited";
        case State::ShowAniming: return "ShowAniming";
        case State::Show: return "Show";
        case State::Hiding: return "Hiding";
        case State::Hide: return "Hide";
    }
    return "?";
}

UIPanelBase::UIPanelBase() = default;
UIPanelBase::~UIPanelBase() = default;

// One list serves both GetMaxDepth functions. An action must not start another such walk while it
// still reads the list, because the walk empties and refills it.
UIPanelBase::PanelList& UIPanelBase::TempList() {
    static PanelList list;
    return list;
}

// A newly added hook has to be listed here too, or its delegate stays set after the clear.
void UIPanelBase::ClearHooks() {
    for (rt::Ref<rt::Delegate>* h :
         {&s_OnEscapeKey, &s_InitCanvas, &s_Init, &s_InitAnimatorSet, &s_UpdateZ, &s_Show, &s_PlayOpenSound, &s_Hide,
          &s_OnDisable, &s_DestroySelf, &s_OnDestroy, &s_OnCloseBtnClick, &s_OnAnimPlayEnd, &s_isCanHidePanel,
          &s_HideImp, &s_HidePanel})
        *h = nullptr;
}

// Goes through an engine handle, which gives null once the object counts as destroyed. Ask it
// after running panel code or listeners and before touching members again.
bool UIPanelBase::IsAliveSelf() const {
    return engine::Handle<const engine::Object>(this).get() != nullptr;
}

engine::Canvas* UIPanelBase::panelHeadRoot() const {
    if (engine::Canvas* c = m_PanelHeadRoot.get()) return c;
    return canvasRoot.get();
}

engine::Canvas* UIPanelBase::panelBottomRoot() const {
    if (engine::Canvas* c = m_PanelBottomRoot.get()) return c;
    return canvasRoot.get();
}

IPanelHeader* UIPanelBase::PanelHeader() {
    UISystem* ui = UISystem::instance();
    return ui ? ui->PanelHeader() : nullptr;
}

ITimerMgr& UIPanelBase::Timer() {
    // Made on first use. HidePanel and OnDestroy release the timer, so callers should fetch it
    // through this method each time and not keep the reference across a hide.
    if (!timer_) timer_ = SimpleTimer::Create(App::my() ? App::my()->mainTimer() : nullptr);
    return *timer_;
}

void UIPanelBase::FirePanel(PanelEvent pe) {
    EventAgent::fireEvent(pe, panelType, this);
}

// ---- Init

void UIPanelBase::Init(IAsset* asset) {
    if (Run<void>(s_Init, "s_Init", nullptr, this, asset ? engine::Box(asset->asset()) : rt::Object())) return;
    engine::SceneObject* go = sceneObject();
    // 1
    asset_ = asset;
    // Through this listener the AddFalse in HidePanel and the RemoveFalse in Show reach UpdateZ
    // when they change the value, so neither calls it directly.
    showPanelByZ.SetOnChange([this](bool v) { OnShowPanelByZValue(v); });
    // The object's name becomes the key under which UISystem finds the panel and under which its
    // events are fired, so it is set before OnInit can run anything that needs it.
    panelType = go->name();
    state = State::Null;
    // 2
    rectTranRoot = dynamic_cast<engine::RectTransform*>(go->transform());
    engine::Canvas* canvas = go->GetComponent<engine::Canvas>();
    if (!canvas) canvas = go->AddComponent<engine::Canvas>();
    canvasRoot = canvas;
    canvas->renderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->overrideSorting(true);
    // 3
    m_Raycaster = UIHelper::CheckRaycaster(go);
    // 4
    currentCamera.clear();
    {
        std::vector<PanelCameraRoot*> roots;
        // Roots on inactive objects are collected as well; they must be known before depths are
        // assigned and before Show and HidePanel notify them.
        go->GetComponentsInChildren<PanelCameraRoot>(roots, true);
        for (PanelCameraRoot* r : roots) currentCamera.emplace_back(r);
    }
    cameraPanelDepth = CameraPanelDepth();
    // 5
    try {
        OnInit();
    } catch (const std::exception& e) {
        Log::Error("Panel:{0} Init Error!", go->name());
        Log::Exception(e);
    } catch (...) {
        Log::Error("Panel:{0} Init Error!", go->name());
    }
    // A panel destroyed by its own OnInit stops here; the manager frees its canvas.
    if (!IsAliveSelf()) return;
    // 6
    std::vector<engine::Camera*> rootCameras;
    // The roots come before InitDefaultDepth, which takes the rootCameras list handed to each of
    // them here.
    for (auto& r : currentCamera)
        if (PanelCameraRoot* root = r.get()) root->Init(this, rootCameras);
    // 7
    std::vector<engine::Camera*> other = GetOtherCamera();
    cameraPanelDepth.InitDefaultDepth(canvas->worldCamera(), rootCameras, other, go);
    // 8
    SetClickSpaceExitPanel(isClickSpaceExitPanel);
    InitCanvas(go);
    if (defaultDepth != 0) AddDepth(defaultDepth);
    // 9
    if (engine::Button* close = closeUbutton.get()) {
        // The listener holds a handle and not the bare pointer, so a click that arrives after the
        // panel is gone does nothing.
        engine::Handle<UIPanelBase> self(this);
        close->onClick.AddListener([self] {
            if (UIPanelBase* p = self.get()) p->OnCloseBtnClick();
        });
        OnClickSound* sound = close->sceneObject()->GetComponent<OnClickSound>();
        if (!sound) sound = close->sceneObject()->AddComponent<OnClickSound>();
        sound->soundName = "关闭界面.mp3";
    }
    // 10
    InitAnimatorSet();
    // 11
    state = State::Inited;
    OnInitEnd();
    // 12
    if (!startBlurExcep) {
        std::vector<BlurOpen*> opens;
        go->GetComponentsInChildren<BlurOpen>(opens, false);
        for (BlurOpen* b : opens)
            if (b->isActiveAndEnabled()) {
                startBlurExcep = b->isOpen;
                break;
            }
    }
    // 13
    agent_ = EventAgent::Create();
}

void UIPanelBase::InitAnimatorSet() {
    if (Run<void>(s_InitAnimatorSet, "s_InitAnimatorSet", nullptr, this)) return;
    engine::Handle<UIPanelBase> self(this);
    // An animator assigned earlier, as a subclass can do in OnInit, is kept. If the factory gives
    // none either, Show and HideImp change the state at once without waiting for an animation.
    if (!openOrCloseAnimator) openOrCloseAnimator = PanelAnimFactory::Create(sceneObject());
    if (openOrCloseAnimator)
        openOrCloseAnimator->Init([self] {
            if (UIPanelBase* p = self.get()) p->OnAnimPlayEnd();
        });
}

// ---- Show

void UIPanelBase::EnableCameras(bool enable) {
    cameraPanelDepth.EachPanel([enable](engine::Camera* c) { c->enabled(enable); });
}

void UIPanelBase::SetRaycaster(bool enable) {
    if (engine::Behaviour* r = m_Raycaster.get()) r->enabled(enable);
}

// Opens or refreshes, depending on the state: from Inited or Hide the panel opens fully and gets
// OnShow, while one that is opening, open or closing gets OnRefresh with the new argument. A false
// isPlayAnim takes effect only during a running opening, which it completes immediately.
void UIPanelBase::Show(rt::Object arg, bool isPlayAnim) {
    if (Run<void>(s_Show, "s_Show", nullptr, this, arg, isPlayAnim)) return;
    EnableCameras(true);
    switch (state) {
        case State::Inited:
        case State::Hide: {
            showPanelFrameCount = engine::Time::frameCount();
            if (state == State::Hide) {
                for (auto& r : currentCamera)
                    if (PanelCameraRoot* root = r.get()) root->OnShowPanel();
                // Takes back only the mark that HidePanel set; another reason held in showPanelByZ
                // can still keep the panel out of view.
                showPanelByZ.RemoveFalse(HidePanelIndex);
                sceneObject()->SetActive(true);
                if (engine::Canvas* pc = parentCanvas.get()) pc->sceneObject()->SetActive(true);
            }
            if (!isFixedDepth()) MoveToFront();
            // A failure in this block is logged and skips the rest of the block. The state is not
            // rolled back, so the panel counts as opening or open even when OnShow threw.
            try {
                ForceUpdateMask();
                if (openOrCloseAnimator) {
                    // The state changes before PlayOpen, so that an animation ending at once finds
                    // ShowAniming in OnAnimPlayEnd and completes the opening.
                    state = State::ShowAniming;
                    openOrCloseAnimator->PlayOpen();
                } else {
                    state = State::Show;
                }
                // HidePanel switched the animators off; they are on again before OnShow so that it
                // can use them.
                OnAnimatorEnable(sceneObject(), true);
                SetRaycaster(true);
                OnShow(arg);
                ResetAlpha(sceneObject());
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                Log::Error("{0} Show error!", panelType);
            }
            // OnShow or an Open listener may destroy the panel at once.
            if (!IsAliveSelf()) return;
            if (isVisible()) {
                BeginCheckRedPoint();
                BeginCheckMoudleOpen();
                FirePanel(PanelEvent::Open);
                if (!IsAliveSelf()) return;
            }
            break;
        }
        case State::ShowAniming:
            if (!isPlayAnim) {
                // Set before the animator is told, so an end callback arriving from it finds Show
                // and does not fire Open for this opening again.
                state = State::Show;
                if (openOrCloseAnimator) openOrCloseAnimator->SetOpenEndNow();
            }
            if (!isFixedDepth()) MoveToFront();
            OnRefresh(arg);
            break;
        case State::Show:
            if (!isFixedDepth()) MoveToFront();
            OnRefresh(arg);
            break;
        case State::Hiding:
            // HideImp sets Hiding only for an animated close, whose HidePanel is still to come.
            // Going back to ShowAniming makes the next animation end complete an opening instead
            // of hiding the panel.
            state = State::ShowAniming;
            if (openOrCloseAnimator) openOrCloseAnimator->NowToOpenEnd();
            if (!isFixedDepth()) MoveToFront();
            OnRefresh(arg);
            break;
        case State::Null:
            Log::Error("{0} Show state:{1} error!", sceneObject()->name(), StateName(state));
            break;
    }
    if (isFullScreen) {
        // Both values are cleared, because OnShowPanelByZValue copies startBlurExcep into
        // isBlurExcep_ whenever the panel comes back into view.
        startBlurExcep = false;
        isBlurExcep_ = false;
    }
    // A mere refresh of an open panel gets here too, so the sound is requested again on such a
    // call.
    PlayOpenSound();
}

void UIPanelBase::PlayOpenSound() {
    if (Run<void>(s_PlayOpenSound, "s_PlayOpenSound", nullptr, this)) return;
    if (ShowSoundName.empty() || !App::my()) return;
    if (PanelSlots::playOnceSound) {
        // Called through a copy, so a handler that replaces the slot while running does not
        // destroy the function being executed.
        auto play = PanelSlots::playOnceSound;
        play(ShowSoundName + ".mp3");
    }
}

// ---- Hide

void UIPanelBase::Hide(bool isPlayAnim) {
    if (Run<void>(s_Hide, "s_Hide", nullptr, this, isPlayAnim)) return;
    // OnDisable goes straight to HideImp, so the enabled() test does not hold back the hide of a
    // panel that has just been disabled.
    if (state == State::Hide || !enabled()) return;
    HideImp(isPlayAnim);
}

bool UIPanelBase::isCanHidePanel() {
    // Hiding is allowed unless somebody objects: true is also the answer if the hook runs but
    // leaves r unwritten.
    bool r = true;
    if (Run<bool>(s_isCanHidePanel, "s_isCanHidePanel", &r, this)) return r;
    return true;
}

void UIPanelBase::HideImp(bool isPlayAnim) {
    if (Run<void>(s_HideImp, "s_HideImp", nullptr, this, isPlayAnim)) return;
    // An animated close needs all three: the caller's wish, an animator and playCloseAnim. If one
    // is missing, an opening or open panel goes directly to HidePanel. Permission is asked when a
    // close begins, not again for one already under way.
    const bool animated = isPlayAnim && openOrCloseAnimator && playCloseAnim;
    switch (state) {
        case State::ShowAniming:
            if (!isCanHidePanel()) return;
            if (animated) {
                // Hiding is set before the animator starts back, so an end that arrives at once is
                // taken as the end of the close.
                state = State::Hiding;
                openOrCloseAnimator->NowToCloseEnd();
                if (agent_) agent_->Release();
            } else {
                HidePanel();
            }
            break;
        case State::Show:
            if (!isCanHidePanel()) return;
            if (animated) {
                ResetAlpha(sceneObject());
                state = State::Hiding;
                openOrCloseAnimator->PlayClose();
                // The agent is released as the close starts, not only in HidePanel, which waits
                // for the animation's end.
                if (agent_) agent_->Release();
            } else {
                HidePanel();
            }
            break;
        case State::Hiding:
            // A second animated request lets the running close finish; one without animation cuts
            // it short and hides the panel now.
            if (isPlayAnim) return;
            if (openOrCloseAnimator) openOrCloseAnimator->SetCloseEndNow();
            HidePanel();
            break;
        case State::Hide:
            break;
        case State::Null:
        case State::Inited:
            Log::Error("{0} HideImp state:{1} is error!", panelType, StateName(state));
            break;
    }
}

void UIPanelBase::HidePanel() {
    if (Run<void>(s_HidePanel, "s_HidePanel", nullptr, this)) return;
    // Set first, so a Hide called from OnHide or from a later step finds the panel already hidden
    // and returns.
    state = State::Hide;
    // If a step throws, the remaining ones are skipped and the error is logged, but the state
    // stays Hide and a panel still alive fires Close.
    try {
        last_hide_timer = TimeReal::realtimeSinceStartup();
        if (agent_) agent_->Release();
        SimpleTimer::Release(timer_);
        EndCheckRedPoint();
        EndCheckMoudleOpen();
        SetRaycaster(false);
        OnHide();
        // The header is shared between panels, so it is hidden only while it serves this one.
        if (IPanelHeader* header = PanelHeader(); header && header->panel_type() == panelType) header->Hide();
        for (auto& r : currentCamera)
            if (PanelCameraRoot* root = r.get()) root->OnHidePanel();
        OnAnimatorEnable(sceneObject(), false);
        OnRTDisable(sceneObject());
        // Puts the panel out of view through UpdateZ, with raycaster and cameras off; the scene
        // object is not deactivated here.
        showPanelByZ.AddFalse(HidePanelIndex);
    } catch (const std::exception& e) {
        Log::Error("panel:{0} error!", panelType);
        Log::Exception(e);
    } catch (...) {
        Log::Error("panel:{0} error!", panelType);
    }
    // OnHide may have destroyed the panel at once: nothing is left to report.
    if (!IsAliveSelf()) return;
    FirePanel(PanelEvent::Close);
}

// The state tells which animation has ended. A temporary hide leaves the state alone, so the end
// of its closing animation normally finds Show, fires nothing and only reaches UpdateZ, which then
// moves the panel away.
void UIPanelBase::OnAnimPlayEnd() {
    if (Run<void>(s_OnAnimPlayEnd, "s_OnAnimPlayEnd", nullptr, this)) return;
    if (state == State::Hiding) {
        HidePanel();
    } else if (state == State::ShowAniming) {
        state = State::Show;
        FirePanel(PanelEvent::Open);
    }
    // A Close or Open listener may have destroyed the panel at once.
    if (!IsAliveSelf()) return;
    UpdateZ();
}

// ---- Escape, close, destroy

bool UIPanelBase::OnEscapeKey() {
    bool r = false;
    if (Run<bool>(s_OnEscapeKey, "s_OnEscapeKey", &r, this)) return r;
    UISystem* ui = UISystem::instance();
    if (IPanelHeader* header = PanelHeader(); header && ui && header->state() == 0 &&
                                              ui->GetByType(header->panel_type()) == this &&
                                              header->OnEscapeKey())
        return true;
    if (!useEscapeKey) return false;
    // The key counts as taken even when isCanHidePanel refuses, because Hide does not report
    // whether it hid anything.
    Hide(true);
    return true;
}

void UIPanelBase::OnCloseBtnClick() {
    if (Run<void>(s_OnCloseBtnClick, "s_OnCloseBtnClick", nullptr, this)) return;
    Hide(true);
}

void UIPanelBase::DestroySelf() {
    if (Run<void>(s_DestroySelf, "s_DestroySelf", nullptr, this)) return;
    if (!App::my()) return;
    // Goes through the panel table by type name, so the table entry and the panel are dealt with
    // in one place.
    if (UISystem* ui = UISystem::instance()) ui->DestroyPanel(panelType);
}

// Covers a panel disabled from outside while opening, open or closing: it is hidden without
// animation, so OnHide and the Close event are not lost unless isCanHidePanel refuses. Nothing is
// done when UISystem itself is gone or inactive, as when the whole interface is switched off.
void UIPanelBase::OnDisable() {
    if (Run<void>(s_OnDisable, "s_OnDisable", nullptr, this)) return;
    if (state == State::Hide || state == State::Null || state == State::Inited) return;
    App* app = App::my();
    UISystem* ui = UISystem::instance();
    if (!app || !ui || !ui->sceneObject()->activeInHierarchy()) return;
    HideImp(false);
}

void UIPanelBase::OnDestroy() {
    if (Run<void>(s_OnDestroy, "s_OnDestroy", nullptr, this)) return;
    if (IAsset* a = asset_) {
        // Cleared before the count goes down, so a call coming back in cannot return the same
        // reference twice.
        asset_ = nullptr;
        a->SubRef();
    }
    SimpleTimer::Release(timer_);
    EventAgent::Recycle(agent_);
    // Asset, timer and agent are given back even at quit; only the clean-up of the panel table is
    // left out.
    if (App::isQuit() || !App::my()) return;
    try {
        // Only while the table still holds this panel: one removed earlier may
        // go at the frame's end after a new panel of its type is live.
        if (UISystem* ui = UISystem::instance(); ui && ui->GetByType(panelType) == this)
            ui->DestroyPanel(panelType);
    } catch (const std::exception& e) {
        Log::Error("Panel:{0} OnDestroy Error!", name());
        Log::Exception(e);
    } catch (...) {
        Log::Error("Panel:{0} OnDestroy Error!", name());
    }
}

// ---- depth and visibility

void UIPanelBase::MoveToFront() {
    UIPanelBase* self = this;
    GetMaxDepthPanelExFix([self](PanelList& list) { self->MoveToFront(list); });
}

// Expects the panels in rising depth, the front one last. With another panel in front at 30 this
// one gets 31. If it is already last at 30 it moves to 31 only when its neighbour also has 30; a
// neighbour at 25 changes nothing. An empty list, or one holding just this panel, gives 11.
void UIPanelBase::MoveToFront(const PanelList& list) {
    const size_t n = list.size();
    if (n == 0) {
        AddDepth(11);
        return;
    }
    const bool inList = std::find(list.begin(), list.end(), this) != list.end();
    if (inList && n == 1) {
        AddDepth(11);
        return;
    }
    UIPanelBase* top = list.back();
    if (top == this) {
        if (n >= 2 && list[n - 2]->depth() == depth()) AddDepth(depth() + 1);
        return;
    }
    AddDepth(top->depth() + 1);
}

void UIPanelBase::AddDepth(int32_t d) {
    cameraPanelDepth.AddDepth(d);
    // A greater depth means a more negative z: depth 2 puts the parent canvas at minus two
    // intervals.
    if (engine::Canvas* pc = parentCanvas.get()) SetLocalZ(pc->transform(), -float(d) * float(DepthInterval));
    if (onDepthChange) {
        // The copy keeps the callback alive if it reassigns onDepthChange while it runs.
        auto f = onDepthChange;
        f();
    }
}

// Either gate alone hides the panel: a false showPanelByZ or a temporary hide. Both branches set
// raycaster, z and cameras completely, so the method can be called at any time and repeatedly.
void UIPanelBase::UpdateZ() {
    if (Run<void>(s_UpdateZ, "s_UpdateZ", nullptr, this)) return;
    if (!showPanelByZ.value() || isTemporaryHide_) {
        SetRaycaster(false);
        SetLocalZ(transform(), ZHideValue);
        EnableCameras(false);
    } else {
        SetRaycaster(true);
        SetLocalZ(transform(), 0);
        EnableCameras(true);
    }
}

void UIPanelBase::OnShowPanelByZValue(bool value) {
    UpdateZ();
    // Off while the panel is out of view, back to its start value when it returns.
    isBlurExcep_ = value ? startBlurExcep : false;
    if (onDepthChange) {
        auto f = onDepthChange;
        f();
    }
}

// Hides or returns the view without touching the state, so OnHide does not run and no Close is
// fired by this method. The header entries follow along and are marked for refresh. Setting the
// present value again does nothing.
void UIPanelBase::temporaryHide(bool value) {
    if (isTemporaryHide_ == value) return;
    isTemporaryHide_ = value;
    needRefreshHeader = true;
    for (size_t i = 0; i < headers.Count(); ++i)
        if (rt::Ref<Header> h = headers[i]) {
            h->isActive = !value;
            h->isNeedRefresh = true;
        }
    if (value) {
        // Without an animation the panel goes at once; with one, its end does it.
        if (openOrCloseAnimator)
            openOrCloseAnimator->NowToCloseEnd();
        else
            UpdateZ();
    } else {
        // Comes first, so the panel is in place with its cameras on before the animator brings it
        // back.
        UpdateZ();
        if (openOrCloseAnimator) openOrCloseAnimator->NowToOpenEnd();
    }
}

void UIPanelBase::isClickSpaceClose(bool value) {
    if (isClickSpaceExitPanel == value) return;
    isClickSpaceExitPanel = value;
    SetClickSpaceExitPanel(value);
}

// The target is the camera root with the lowest depth if that depth is below 0, else the panel's
// own object. Roots at -2 and 3 select the one at -2; roots at 1 and 3 leave the panel itself. Of
// equal depths the first found wins.
void UIPanelBase::SetClickSpaceExitPanel(bool value) {
    engine::SceneObject* target = sceneObject();
    PanelCameraRoot* lowest = nullptr;
    for (auto& r : currentCamera)
        if (PanelCameraRoot* root = r.get(); root && (!lowest || root->depth < lowest->depth)) lowest = root;
    if (lowest && lowest->depth < 0) target = lowest->sceneObject();
    if (PanelSlots::setClickHidePanel) {
        auto set = PanelSlots::setClickHidePanel;
        set(*target, value);
    }
}

// ---- walks over the children

void UIPanelBase::ForceUpdateMask() {
    static std::vector<ISoftMaskDirty*> masks;
    try {
        ChildrenActive(sceneObject(), masks);
        for (ISoftMaskDirty* m : masks) m->SetDirty();
    } catch (...) {
        // The list outlives the call, so it is emptied before the error travels on to the handler
        // in Show.
        masks.clear();
        throw;
    }
    masks.clear();
}

void UIPanelBase::InitCanvas(engine::SceneObject* go) {
    // This hook gets the scene object alone, without the panel. Once set it replaces the
    // renumbering below, even when it throws.
    if (s_InitCanvas) {
        // This reference keeps the delegate alive if the hook clears or replaces s_InitCanvas
        // during the call.
        rt::Ref<rt::Delegate> h = s_InitCanvas;
        try {
            const rt::Object args[] = {engine::Box(go)};
            h->Invoke(args);
        } catch (const std::exception& e) {
            Log::Error("{0} hook error!", "s_InitCanvas");
            Log::Exception(e);
        } catch (...) {
            Log::Error("{0} hook error!", "s_InitCanvas");
        }
        return;
    }
    if (!go) return;
    std::vector<engine::Canvas*>& list = Pool::Const::CanvasList();
    go->GetComponentsInChildren<engine::Canvas>(list, true);
    // Renumbers the canvases in steps of 5 and keeps their relative order: 7, 7 and 2 become 5, 10
    // and 0. The stable sort leaves canvases of equal order as they were found, so their stacking
    // does not change at random.
    std::stable_sort(list.begin(), list.end(),
                     [](engine::Canvas* a, engine::Canvas* b) { return a->sortingOrder() < b->sortingOrder(); });
    int32_t order = 0;
    for (engine::Canvas* c : list) {
        c->sortingOrder(order);
        order += 5;
    }
    list.clear();
}

void UIPanelBase::ResetAlpha(engine::SceneObject* go) {
    static std::vector<ISetAlphaComponent*> list;
    ChildrenActive(go, list);
    for (ISetAlphaComponent* a : list) a->ResetAlpha();
    list.clear();
}

void UIPanelBase::OnRTDisable(engine::SceneObject* go) {
    // A view's EndRT runs model code that may hide another panel (walking
    // again) or destroy views: this walk keeps its own list, by handle.
    static std::vector<IRTInterface*> found;
    static std::vector<engine::Handle<engine::Component>> spare;
    std::vector<engine::Handle<engine::Component>> views;
    // Borrows the memory of the previous walk. A nested walk finds spare empty and works with a
    // list of its own, leaving this one untouched.
    views.swap(spare);
    views.clear();
    ChildrenActive(go, found);
    for (IRTInterface* v : found)
        if (auto* c = dynamic_cast<engine::Component*>(v)) views.emplace_back(c);
    found.clear();
    // A view destroyed by an earlier EndRT resolves to null here and is passed over.
    for (const auto& h : views)
        if (auto* v = dynamic_cast<IRTInterface*>(h.get())) v->EndRT();
    views.clear();
    // Keeps the larger of the two buffers for the next walk.
    if (spare.capacity() < views.capacity()) spare.swap(views);
}

void UIPanelBase::OnAnimatorEnable(engine::SceneObject* go, bool enable) {
    static std::vector<engine::Animator*> list;
    list.clear();
    if (go) go->GetComponentsInChildren<engine::Animator>(list, false);
    for (engine::Animator* a : list) {
        a->enabled(enable);
        // Rebinding belongs to switching off, which HidePanel does; Show only enables the
        // animators again.
        if (!enable) a->Rebind();
    }
    list.clear();
}

namespace {

// Fills the shared list through `fill`, runs the action on it and empties it
// again; what the action throws is logged.
template <class Fill>
void RunOnDepthList(UIPanelBase::PanelList& list, Fill fill,
                    const std::function<void(UIPanelBase::PanelList&)>& action) {
    list.clear();
    // Without a UISystem the action still runs, on an empty list; MoveToFront then sets depth 11.
    if (UISystem* ui = UISystem::instance()) fill(*ui, list);
    try {
        action(list);
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("UIPanelBase: an unknown error in a depth-list action");
    }
    list.clear();
}

}  // namespace

// The action has finished when this returns, so it may capture locals by reference. The list it
// receives is emptied afterwards, so what is needed later must be copied out.
void UIPanelBase::GetMaxDepthPanel(const std::function<void(PanelList&)>& action) {
    RunOnDepthList(TempList(), [](UISystem& ui, PanelList& l) { ui.GetMaxDepthPanel(l); }, action);
}

void UIPanelBase::GetMaxDepthPanelExFix(const std::function<void(PanelList&)>& action) {
    RunOnDepthList(TempList(), [](UISystem& ui, PanelList& l) { ui.GetMaxDepthPanelExFix(l); }, action);
}

}  // namespace BF
