#pragma once
// What the panel manager and the panel base call of the UI root's other
// parts (header and bottom bars, the blur controller, notices, marquee,
// collect effect, bullet screen), of the safe-area adapter, the
// click-outside catcher, the sound manager and the effect components that a
// panel walks on show and hide. Each part implements its interface on its own
// component; the manager holds them as ObjectRef and skips an unset one. The
// slots are filled by their owners; an empty slot does nothing (a query
// answers false). Main thread only.
#include <functional>
#include <string>

#include "camera/IRTInterface.h"  // a render-texture view: ended on hide
#include "core/uitools/UISeams.h"
#include "engine/objects/Object.h"

namespace engine {
class Camera;
class SceneObject;
}  // namespace engine

namespace BF {

class UIPanelBase;
class PanelHeaderEntry;

// One header part of the shared header bar.
class IHeaderPart {
public:
    virtual ~IHeaderPart() = default;
    virtual void Show(PanelHeaderEntry& entry) = 0;
    virtual void Hide() = 0;
};

// The shared header bar lent to the topmost panel asking for it.
class IPanelHeader {
public:
    virtual ~IPanelHeader() = default;
    virtual void Init() = 0;
    // 1 hidden, 0 shown.
    virtual int state() const = 0;
    // The type of the panel it serves; empty when none.
    virtual const std::string& panel_type() const = 0;
    virtual void Show(UIPanelBase& panel) = 0;
    virtual void Hide() = 0;
    // Releases every part; the bar counts as hidden afterwards.
    virtual void OnHideEnd() = 0;
    // True when a shown part takes the Escape key.
    virtual bool OnEscapeKey() = 0;
    virtual IHeaderPart* Find(const std::string& partName) = 0;
};

// The shared bottom bar.
class IPanelBottom {
public:
    virtual ~IPanelBottom() = default;
    virtual void Init() = 0;
    virtual int state() const = 0;
    virtual const std::string& panel_type() const = 0;
    virtual void Show(UIPanelBase& panel) = 0;
    virtual void Hide() = 0;
};

// The blurred-background controller.
class IBlurControl {
public:
    virtual ~IBlurControl() = default;
    virtual UIPanelBase* currentPanel() const = 0;
    virtual void currentPanel(UIPanelBase* panel) = 0;
    virtual bool isBlur() const = 0;
    virtual void isBlur(bool value) = 0;
    // Its own camera, which draws the blurred image just below the panel.
    virtual engine::Camera* mainCamera() const = 0;
};

// A part of the UI root that the manager starts on creation (notices,
// marquee, collect effect, bullet screen).
class IUIRootPart {
public:
    virtual ~IUIRootPart() = default;
    virtual void Init() = 0;
};

// The effect components walked among a panel's active children
// (ISoftMaskDirty, ISetAlphaComponent) live in core/uitools/UISeams.h.

struct PanelSlots {
    // Plays a UI sound once by file name (the sound manager's PlayOnceSound).
    static inline std::function<void(const std::string&)> playOnceSound;
    // The click-outside catcher on `target`: added when missing and enabled,
    // or (enable false) an existing one disabled. Starts (and Clear leaves
    // it) filled with this build's OnClickHidePanel.
    static void ClickHidePanelDefault(engine::SceneObject& target, bool enable);
    static inline std::function<void(engine::SceneObject& target, bool enable)> setClickHidePanel =
        &PanelSlots::ClickHidePanelDefault;
    // Whether the screen has a notch (the safe-area adapter); false while empty.
    // Starts (and Clear leaves it) filled with iPhoneX::isPhoneX.
    static bool IsPhoneXDefault();
    static inline std::function<bool()> isPhoneX = &PanelSlots::IsPhoneXDefault;
    // Refreshes the safe-area component of a panel object; false when it has
    // none. Starts (and Clear leaves it) filled with iPhoneX::Refresh.
    static bool RefreshSafeAreaDefault(engine::SceneObject& panel);
    static inline std::function<bool(engine::SceneObject& panel)> refreshSafeArea = &PanelSlots::RefreshSafeAreaDefault;

    static void Clear();
};

}  // namespace BF
