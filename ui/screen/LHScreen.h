#pragma once
// State switchers that pick a layout by notch and landscape side. One late
// callback (group 0) shared by every enabled instance asks the safe-area
// adapter each late frame and tells all instances when an answer changed.
// IPhoneXOverlay is the debug overlay's component: it keeps its settings,
// survives scene loads and mirrors itself for the right-hand landscape side;
// it draws nothing itself. Main thread only.
#include <vector>

#include "core/timers/FrameOwner.h"
#include "core/timers/TimerFrame.h"
#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "ui/states/StateRoot.h"

namespace BF {

class LHScreen : public CustomState {
public:
    static inline std::vector<engine::Handle<LHScreen>> lists;
    static inline TimerFrame::Handle late_update_frame = nullptr;
    static inline bool is_iPhoneX = false, is_left = false;

    virtual void UpdateData(bool isIPhoneX, bool isLeft) {}
    // The shared late callback: always true.
    static bool OnUpdate();
    static void ResetStatics();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    static inline detail::FrameOwner frameOwner_;
};

// Notched: state 1 on the left landscape side, 2 on the right; else 0.
class iPhoneXLR : public LHScreen {
public:
    void UpdateData(bool isIPhoneX, bool isLeft) override;
};

// State 1 when notched, else 0.
class iPhoneXSR : public LHScreen {
public:
    void UpdateData(bool isIPhoneX, bool isLeft) override;
};

class IPhoneXOverlay : public engine::Behaviour {
public:
    static inline engine::Handle<IPhoneXOverlay> instance;

    bool landscapeOverlay = true;
    bool portraitOvelay = false;
    bool showFrame = true;
    bool showSafeArea = true;
    bool showDangerArea = true;
    bool isRightLandscape = false;
    engine::Color frameColor{0.5f, 0.5f, 0.5f, 1};  // grey
    engine::Color safeColor = engine::Color::green();
    engine::Color dangerColor = engine::Color::red();

protected:
    void Awake() override { instance = this; }
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

}  // namespace BF
