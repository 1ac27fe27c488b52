#pragma once
// UIPanelBase: the base component of every panel. One panel is one loaded
// panel asset on a pooled canvas of its own (UISystem). The base owns the
// panel's states (Null, Inited, ShowAniming, Show, Hiding, Hide), its depth
// in the panel stack and the depth of its cameras, its visibility by Z (a
// hidden panel is moved far away with its cameras and raycaster off, never
// deactivated), its open and close animation, its header and bottom-bar
// requests, click-outside and Escape handling, its open sound and the panel
// events Open and Close on the application's bus.
//
// Every replaceable method first tests its hook (s_<Method>, a delegate the
// hot code may set by name): a set hook is called with the panel and the
// method's arguments and its result is returned; a hook that throws is logged
// and the method returns its default. Main thread only; the shared scratch
// lists are not re-entrant.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/containers/BoolValue.h"
#include "core/events/EventAgent.h"
#include "core/events/PanelEvent.h"
#include "core/timers/SimpleTimer.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "runtime/Object.h"
#include "ui/panels/CameraPanelDepth.h"
#include "ui/widgets/RedAndModuleMono.h"

namespace engine {
class Button;
class Camera;
class Canvas;
class RectTransform;
class SceneObject;
}  // namespace engine

namespace BF {

class IAsset;
class IPanelAnim;
class IPanelHeader;
class GraphicRaycaster;
class PanelCameraRoot;
class UISystem;

// One request of a panel for a part of the shared header bar.
class PanelHeaderEntry : public rt::Instance {
public:
    std::string partName;  // the header part's type
    rt::ListOf<std::string> Params;
    engine::Handle<engine::Component> adv;  // a hosted hot-code component
    bool isActive = true;
    bool isNeedRefresh = false;
};

class UIPanelBase : public RedAndModuleMono, public IPanelEventSource {
public:
    enum class State : int32_t { Null = 0, Inited = 1, ShowAniming = 2, Show = 3, Hiding = 4, Hide = 5 };
    enum class BloomType : int32_t { Close = 0, Open = 1, Ignore = 2 };
    using Header = PanelHeaderEntry;
    using PanelList = std::vector<UIPanelBase*>;

    static const char* StateName(State s);

    // ---- stored fields (set in the asset)
    std::string panelType;
    bool needRefreshHeader = false;
    rt::ListOf<rt::Ref<Header>> headers;  // may be empty (null list)
    std::vector<engine::Handle<PanelCameraRoot>> currentCamera;  // empty when none
    bool isFullScreen = false;
    bool isHideMainPanel = false;
    int32_t showPanelFrameCount = -1;
    std::string panelName;
    BloomType bloomType = BloomType::Close;
    std::string ShowSoundName = "打开界面";
    bool isClickSpaceExitPanel = true;
    bool isFixedPanel_ = false;
    bool playCloseAnim = false;
    bool isExclusive = false;
    int8_t defaultDepth = 0;
    engine::Handle<engine::Button> closeUbutton;
    engine::Handle<engine::Canvas> m_PanelHeadRoot;
    engine::Handle<engine::Canvas> m_PanelBottomRoot;
    int32_t showBottomState = -1;
    bool useEscapeKey = true;
    bool startBlurExcep = true;
    bool isBlurExcep_ = true;

    // ---- run-time state
    State state = State::Null;
    engine::Handle<engine::Canvas> canvasRoot;
    engine::Handle<engine::RectTransform> rectTranRoot;
    engine::Handle<engine::Behaviour> m_Raycaster;  // the framework graphic raycaster
    engine::Handle<engine::Canvas> parentCanvas;  // the pooled canvas it sits on
    std::unique_ptr<IPanelAnim> openOrCloseAnimator;
    CameraPanelDepth cameraPanelDepth;
    BoolValue showPanelByZ;
    std::function<void()> onDepthChange;
    float last_hide_timer = 0;

    UIPanelBase();
    ~UIPanelBase() override;

    // ---- statics
    static inline const int32_t HidePanelIndex = BoolValue::GetIndex("HidePanelIndex");
    static constexpr float ZHideValue = 1000000.0f;
    static constexpr int32_t DepthInterval = 100;
    static PanelList& TempList();

    // Hot-fix hooks.
    static inline rt::Ref<rt::Delegate> s_OnEscapeKey, s_InitCanvas, s_Init, s_InitAnimatorSet, s_UpdateZ, s_Show,
        s_PlayOpenSound, s_Hide, s_OnDisable, s_DestroySelf, s_OnDestroy, s_OnCloseBtnClick, s_OnAnimPlayEnd,
        s_isCanHidePanel, s_HideImp, s_HidePanel;
    // Clears all sixteen (tests, a restart of the hot code).
    static void ClearHooks();

    // ---- operations
    // Called once by the panel manager after instantiation; holds `asset`
    // (already counted for the panel) until the panel is destroyed.
    void Init(IAsset* asset);
    virtual bool OnEscapeKey();
    // Cameras of the panel outside its tree; none in the base.
    virtual std::vector<engine::Camera*> GetOtherCamera() { return {}; }
    virtual void Show(rt::Object arg, bool isPlayAnim);
    virtual void Hide(bool isPlayAnim);
    virtual void DestroySelf();
    virtual void OnCloseBtnClick();
    virtual bool isCanHidePanel();
    virtual void HideImp(bool isPlayAnim);
    void Refresh(rt::Object arg) { OnRefresh(std::move(arg)); }
    void HidePanel();
    void OnAnimPlayEnd();
    void InitAnimatorSet();
    void PlayOpenSound();
    void ForceUpdateMask();

    // Depth and visibility.
    void MoveToFront();
    void MoveToFront(const PanelList& list);
    void AddDepth(int32_t depth);
    void DefaultDepth() { AddDepth(0); }
    int32_t depth() const { return cameraPanelDepth.currentDepth; }
    int32_t currentDepth() const { return cameraPanelDepth.currentDepth; }
    int32_t maxDepth() const { return cameraPanelDepth.GetMaxDepth(); }
    bool isFixedDepth() const { return defaultDepth != 0; }
    void UpdateZ();
    void OnShowPanelByZValue(bool value);

    bool temporaryHide() const { return isTemporaryHide_; }
    void temporaryHide(bool value);
    bool isClickSpaceClose() const { return isClickSpaceExitPanel; }
    void isClickSpaceClose(bool value);
    void SetClickSpaceExitPanel(bool value);
    bool isBlurExcep() const { return isBlurExcep_; }
    void isBlurExcep(bool v) { isBlurExcep_ = v; }
    bool isFixedPanel() const { return isFixedPanel_; }
    bool isShowPanelHead() const { return headers.Count() != 0; }
    bool isVisible() const { return state == State::ShowAniming || state == State::Show; }
    int32_t ShowPanelFrameCount() const { return showPanelFrameCount; }
    const std::string& PanelName() const { return panelName; }
    engine::Canvas* canvas() const { return canvasRoot.get(); }
    engine::Canvas* panelHeadRoot() const;
    engine::Canvas* panelBottomRoot() const;
    engine::SceneObject* cachedScenelet() const { return sceneObject(); }
    engine::RectTransform* cachedTransform() const { return rectTranRoot.get(); }
    IAsset* asset() const { return asset_; }

    // The panel's wall-clock timer facade, made on first use; released when
    // the panel hides and when it is destroyed.
    ITimerMgr& Timer();
    // The panel's event agent; null before the end of Init and after destruction.
    EventAgent* Event() const { return agent_.get(); }

    // IPanelEventSource
    std::string_view eventType() const override { return panelType; }
    UIPanelBase* eventPanel() override { return this; }

    // ---- helpers over an object's children
    static IPanelHeader* PanelHeader();
    // The canvases below `go` (inactive included), by sorting order, get 0, 5, 10 ...
    static void InitCanvas(engine::SceneObject* go);
    static void ResetAlpha(engine::SceneObject* go);
    static void OnAnimatorEnable(engine::SceneObject* go, bool enable);
    static void OnRTDisable(engine::SceneObject* go);
    static void GetMaxDepthPanel(const std::function<void(PanelList&)>& action);
    static void GetMaxDepthPanelExFix(const std::function<void(PanelList&)>& action);

protected:
    virtual void OnInit() = 0;
    virtual void OnShow(rt::Object arg) = 0;
    virtual void OnRefresh(rt::Object) {}
    virtual void OnInitEnd() {}
    virtual void OnHide() {}

    void OnDisable() override;
    void OnDestroy() override;

private:
    void FirePanel(PanelEvent pe);
    void EnableCameras(bool enable);
    void SetRaycaster(bool enable);
    bool IsAliveSelf() const;

    IAsset* asset_ = nullptr;
    SimpleTimer::Ptr timer_;
    EventAgent::Ptr agent_;
    bool isTemporaryHide_ = false;
};

}  // namespace BF
