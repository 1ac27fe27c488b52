#pragma once
// UISystem: the single panel manager, a component on the UI root. It loads
// panels by type name (the panel asset's short name), puts each on a pooled
// canvas of its own, keeps the table of live panels, bounds how many hidden
// panels stay alive and applies once per late frame, in a fixed order, the
// rules that decide which panels are drawn: main panel, full screen,
// exclusive, blur, header, bottom, the busy overlay while panels load and the
// top camera's bloom. It also owns the lock screen and the pointer-over-UI
// test. The application steps it (ManualUpdate, ManualLateUpdate) and tears
// it down (DestroySelf).
//
// The fourteen replaceable methods test their hook first (s_<Method>): a set
// hook is called with the manager and the method's arguments and its result
// returned; one that throws is logged and the method returns its default.
// Main thread only; GetMaxDepthPanel and GetMaxDepthPanelExFix share one
// collector and are not re-entrant.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/host/App.h"
#include "core/containers/BoolValue.h"
#include "engine/objects/Component.h"
#include "runtime/Delegate.h"
#include "runtime/Object.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/Waiting.h"

namespace engine {
class BloomEffect;
class Camera;
class Canvas;
class Image;
class PointerEventData;
class RectTransform;
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

class EventSystem;
class IAsset;
class Title2DSystem;
class Title3DSystem;
class UIDialogPanel;
class Waiting;

class UISystem : public engine::Behaviour {
public:
    // One slot of the live-panel table; a slot without a type is a hole.
    struct PanelData {
        std::string panelType;
        engine::Handle<UIPanelBase> panel;
        bool isVaild() const { return !panelType.empty(); }
    };

    // The live panels. Removals leave holes that later additions refill, so
    // the slot of a live panel never moves.
    class PanelList {
    public:
        std::vector<PanelData> panels;
        int32_t emptyCount = 0;

        void Add(const std::string& type, UIPanelBase* panel);
        bool Remove(const std::string& type, UIPanelBase*& panel);
        void RemoveAt(size_t index);
        UIPanelBase* Find(const std::string& type) const;
        int32_t FindIndex(const UIPanelBase* panel) const;
        int32_t Count() const { return int32_t(panels.size()) - emptyCount; }
        // In slot order, skipping holes and destroyed panels; the size is read
        // at each step, so a panel added meanwhile is visited too.
        void ForEach(const std::function<void(UIPanelBase*)>& action) const;
        void ForEach(const std::function<bool(UIPanelBase*)>& predicate) const;
    };

    // A load in flight.
    class InitPanelData : public rt::Instance {
    public:
        rt::Object args;
        bool isPlayAnim = true;
        bool isHide = false;
    };

    struct LockScreen {
        engine::Handle<engine::SceneObject> lockRoot;
        engine::Handle<engine::SceneObject> thumbRoot;
        engine::Handle<engine::Image> thumb;

        static constexpr float MaxDistance = 300;
        static constexpr float UnlockDistance = 280;
        static constexpr float ThumbStart = 50;

        void Init();
        void Begin();
        // Pointer travel in screen pixels since the press.
        void Drag(float pixels);
        void EndDrag(float pixels);
        bool isLocked() const;

    private:
        float Distance(float pixels) const;
    };

    // ---- stored fields (set in the UI root)
    engine::Handle<engine::Component> control;  // the blur controller (IBlurControl)
    int32_t livePanelMax = 3;
    engine::Handle<engine::RectTransform> mTopPanelRoot;
    rt::Ref<BF::Waiting> waiting;  // the busy overlay, stored with the manager
    engine::Handle<Title3DSystem> title3DSys;
    engine::Handle<Title2DSystem> title2DSys;
    engine::Handle<EventSystem> eventSystem;
    engine::Handle<engine::Canvas> tipCanvas;
    engine::Handle<engine::Camera> topCamera;
    engine::Handle<engine::Transform> mPanelRoot;
    engine::Handle<engine::Canvas> panelCanvas;
    engine::Handle<engine::Component> notifyList, marqueeList, collectEffectMgr, bulletShow;
    LockScreen lockScreen;
    engine::Handle<engine::Component> mPanelHeader;  // IPanelHeader
    engine::Handle<engine::Component> mPanelBottom;  // IPanelBottom
    bool isActiveBloom = true;
    std::string MainPanelType = "UIMainPanel";

    // ---- run-time state
    engine::Handle<engine::BloomEffect> topCameraBloom;
    bool isOpenBloom = false;
    PanelList mPanels;
    std::map<std::string, rt::Ref<InitPanelData>> InitPanelList;
    std::vector<engine::Handle<engine::Canvas>> panelCanvasPools;
    UIPanelBase::PanelList currentShowPanels;
    UIPanelBase* currentFullPanel = nullptr;
    int32_t currentFullPanelIndex = -1;
    UIPanelBase* currentMonopolyPanel = nullptr;
    UIPanelBase* currentBlurPanel = nullptr;
    engine::Handle<UIPanelBase> mainPanel;
    bool initPanelWaiting = false;
    std::function<void(engine::Camera*)> recoverCamera, targetTextureNull;

    // ---- statics
    static UISystem* instance() { return sInstance.get(); }
    static inline const int32_t monopolyScreen = BoolValue::GetIndex("Monopoly");
    static inline const int32_t fullScreen = BoolValue::GetIndex("fullScreen");
    static inline const int32_t title_key = BoolValue::GetIndex("UISystem");
    static inline int32_t SpineSpace = 5;
    static constexpr const char* SpineSpaceKey = "ShowPanelAsync";

    static inline rt::Ref<rt::Delegate> s_ManualUpdate, s_ManualLateUpdate, s_UpdateByFullPanel,
        s_UpdateByExclusivePanel, s_UpdateByBlur, s_UpdateByPanelHeader, s_CurrentHideMainPanel, s_isContain,
        s_PointerOverScenelet, s_DestroyPanel, s_CreatePanelCanvas, s_FreePanelCanvas, s_ShowPanelAsync,
        s_OnPanelLoadEnd;
    static void ClearHooks();

    // How panel assets are loaded: RALoad::LoadPrefab unless replaced (tests).
    using PrefabLoader = std::function<void(const std::string& name, std::function<void(IAsset*)> onEnd)>;
    static PrefabLoader& prefabLoader();

    // ---- showing and hiding by type name (null or empty names are ignored)
    void ShowPanel(const std::string& type) { ShowPanel(type, rt::Object(), true); }
    void ShowPanel(const std::string& type, rt::Object args, bool isPlayAnim);
    void ShowPanelAsync(const std::string& type, rt::Object args, bool isPlayAnim);
    void HidePanel(const std::string& type, bool isPlayAnim = true);
    void HideAllPanel(const std::function<bool(const std::string&)>& isHide = nullptr);
    template <class T>
    void ShowPanel(rt::Object args = {}, bool isPlayAnim = true) { ShowPanel(TypeName<T>(), std::move(args), isPlayAnim); }
    template <class T>
    void HidePanel(bool isPlayAnim = true) { HidePanel(TypeName<T>(), isPlayAnim); }
    template <class T>
    T* Get() const { return dynamic_cast<T*>(GetByType(TypeName<T>())); }

    // ---- lookup
    // The dialog service (the live UIDialogPanel); null before it is made.
    UIDialogPanel* dialogMgr() const;
    static UIPanelBase* Get(const std::string& type);
    UIPanelBase* GetByType(const std::string& type) const;
    bool IsShow(const std::string& type) const;
    UIPanelBase* GetShowPanelByType(const std::string& type) const;
    bool CheckIsLoadingPanel(const std::string& type) const { return InitPanelList.count(type) != 0; }
    int32_t LoadingCount() const { return int32_t(InitPanelList.size()); }
    int32_t PanelCount() const { return mPanels.Count(); }
    void ForEach(const std::function<void(UIPanelBase*)>& action) const { mPanels.ForEach(action); }
    void ForEach(const std::function<bool(UIPanelBase*)>& predicate) const { mPanels.ForEach(predicate); }
    void GetMaxDepthPanel(UIPanelBase::PanelList& list) const;
    void GetMaxDepthPanelExFix(UIPanelBase::PanelList& list) const;

    // ---- removal
    bool DestroyPanel(const std::string& type);
    void DestroyHidePanel();
    void DestroySelf();

    // ---- canvases
    engine::Canvas* CreatePanelCanvas();
    void FreePanelCanvas(engine::Canvas* canvas);

    // ---- pointer and frame steps
    engine::SceneObject* PointerOverScenelet();
    engine::SceneObject* PointerOverGameObject() { return PointerOverScenelet(); }
    bool isContain();
    void ManualUpdate();
    void ManualLateUpdate();

    // ---- the rules (public for the hot code and the tests)
    void CheckMainPanel();
    bool CurrentHideMainPanel();
    void UpdateByFullPanel();
    void UpdateByExclusivePanel();
    void UpdateByBlur();
    void UpdateByPanelHeader();
    void UpdateByPanelBottom();
    bool IsActiveBloom() const;
    void SetOpenBloom(bool value);
    void OnPanelLoadEnd(IAsset* asset, const std::string& type, rt::Ref<InitPanelData> record);

    // ---- scene switches
    void EnableTitle3DSyetem();
    void DisableTitle3DSyetem();
    void EnableTitle2DSyetem();
    void DisableTitle2DSyetem();
    void BeginLock() { lockScreen.Begin(); }
    // The busy overlay: one more request, one request off.
    void ShowWaiting();
    void HideWaiting();

    // ---- accessors
    IBlurControl* blurControl() const;
    IPanelHeader* PanelHeader() const;
    IPanelBottom* PanelBottom() const;
    engine::RectTransform* TopPanelRoot() const { return mTopPanelRoot.get(); }
    engine::Transform* PanelRoot() const { return mPanelRoot.get(); }
    EventSystem* eventSys() const { return eventSystem.get(); }
    Title2DSystem* t2d() const { return title2DSys.get(); }
    Title3DSystem* t3d() const { return title3DSys.get(); }
    BF::Waiting* Waiting() const { return waiting.get(); }
    engine::Component* NotifyList() const { return notifyList.get(); }
    engine::Component* MarqueeList() const { return marqueeList.get(); }
    engine::Component* CollectEffectMgr() const { return collectEffectMgr.get(); }
    engine::Component* BulletShow() const { return bulletShow.get(); }
    engine::SceneObject* cachedScenelet() const { return sceneObject(); }
    engine::Transform* cachedTransform() const { return transform(); }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    template <class T>
    static std::string TypeName() {
        std::string n = typeid(T).name();
        return ShortTypeName(n);
    }
    static std::string ShortTypeName(const std::string& mangled);
    void ResetCameras();
    void LoadingOverlay();

    static inline engine::Handle<UISystem> sInstance;
};

}  // namespace BF
