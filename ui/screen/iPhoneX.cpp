/*
 * Detects a screen with a cut-out, an inset safe area or a long shape, and moves panel roots in
 * from the edges to suit. isPhoneX gives the finding; Refresh and RefreshIPhoneXs turn it into a
 * SideSize or null for Set, which writes the root's offsets. CheckFullScreenBg does the reverse
 * for backgrounds, pushing them out over the margins. offsetMin and offsetMax are statics written
 * by both Set and isFullScreen, so their values last only until the next call of either.
 */
#include "ui/screen/iPhoneX.h"

#include <cmath>
#include <vector>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/ScreenInfo.h"
#include "ui/panels/UISystem.h"
#include "ui/screen/ScreenAdapt.h"

namespace BF {

using engine::Rect;
using engine::RectTransform;
using engine::Vector2;

namespace {

// Tests only that the numbers are finite; an empty or negative rectangle passes.
bool Finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

std::string RectText(const Rect& r) {
    return rt::Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", r.x, r.y, r.width, r.height);
}

// Faults of the screen's report, each logged once a run.
detail::LogOnce badCutout, badSafeArea, outsideSafeArea;

}  // namespace

// -1 means not found out yet. The force flag turns the answer to true whatever was detected, but
// does not change the stored value.
bool iPhoneX::isPhoneX() {
    if (isPhoneXValue == -1) CheckIsPhoneX();
    return isForceIPhoneX || isPhoneXValue == 1;
}

// Stores only a positive result. Otherwise isPhoneXValue keeps its value, so while it is -1 each
// isPhoneX call runs the check again.
void iPhoneX::CheckIsPhoneX() {
    int cutouts = 0;
    for (const Rect& r : engine::Screen::cutouts()) {
        if (Finite(r))
            ++cutouts;
        else
            badCutout.Error("iPhoneX: the screen reports a cut-out that is no rectangle; it is not counted");
    }
    bool inset = false;
    const Rect safe = engine::Screen::safeArea();
    if (!Finite(safe)) {
        badSafeArea.Error("iPhoneX: the screen's safe area " + RectText(safe) +
                          " is no rectangle; it is not read");
    } else {
        const float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
        // Only logged: a safe area that reaches beyond the screen is still used for the inset test
        // below.
        if (safe.x < 0 || safe.y < 0 || safe.x + safe.width > sw || safe.y + safe.height > sh)
            outsideSafeArea.Error("iPhoneX: the screen's safe area " + RectText(safe) +
                                  " reaches beyond the screen");
        // Only the origin counts: a safe area starting at (90, 0) is an inset, one starting at (0,
        // 0) is not, whatever its size.
        inset = safe.x != 0 || safe.y != 0;
    }
    // One sign is enough: an aspect of 2.22 passes by itself, while 1.78 needs a cut-out or an
    // inset.
    if (cutouts > 0 || inset || ScreenInfo::aspect() >= 1.9f) isPhoneXValue = 1;
}

// A side set in `orientation` overrides the device; with None the screen is asked, and anything
// but LandscapeLeft, portrait included, answers false.
bool iPhoneX::isLeftPhoneX() {
    switch (orientation) {
        case Orientation::Left:
            return true;
        case Orientation::Right:
            return false;
        case Orientation::None:
            break;
    }
    return engine::Screen::orientation() == engine::ScreenOrientation::LandscapeLeft;
}

void iPhoneX::Set(RectTransform* root, const SideSize* s) {
    if (!root) return;
    if (s) {
        // Offsets are measured from the anchors, so moving in is positive at the lower left and
        // negative at the upper right. Margins of 40 left, 40 right, 10 bottom and 0 top give (40,
        // 10) and (-40, 0).
        offsetMin = Vector2(s->Left(), s->Bottom());
        offsetMax = Vector2(-s->Right(), -s->Top());
    } else {
        // No SideSize means flush with the anchors, which also takes back margins set earlier.
        offsetMin = zero;
        offsetMax = zero;
    }
    root->offsetMin(offsetMin);
    root->offsetMax(offsetMax);
}

// Prints isPhoneXValue as stored and starts no detection, so -1 can show up here.
std::string iPhoneX::DebugInfo() {
    const auto& cutouts = engine::Screen::cutouts();
    std::string text = rt::Format("cutouts:{0}\n", int(cutouts.size()));
    for (const Rect& r : cutouts) text += RectText(r) + "\n";
    text += "Screen.safeArea:" + RectText(engine::Screen::safeArea()) + "\n";
    text += rt::Format("isPhoneXValue:{0}", isPhoneXValue);
    return text;
}

void iPhoneX::RefreshIPhoneXs() {
    App* app = App::my();
    UISystem* ui = app ? app->uiSystem() : nullptr;
    if (!ui) return;
    std::vector<iPhoneX*> all;
    ui->sceneObject()->GetComponentsInChildren(all, false);
    // Setting offsets may run other code, so the components are held by handle, and one destroyed
    // along the way is skipped.
    std::vector<engine::Handle<iPhoneX>> handles(all.begin(), all.end());
    // Asked once, so all the panels in this pass get the same answer.
    const bool notched = isPhoneX();
    for (auto& h : handles) {
        iPhoneX* x = h.get();
        if (!x || !x->enabled()) continue;
        // A component without a `size` passes null and gets zero offsets; unlike Refresh, this
        // does not create one.
        Set(x->panelRoot.get(), notched ? x->size.get() : nullptr);
    }
}

bool iPhoneX::isFullScreen(const RectTransform* child) {
    if (!child) return false;
    // Offsets say how far a child reaches past its parent only when it is anchored to all four
    // corners, so other anchors are ruled out first.
    if (child->anchorMin() != Vector2(0, 0) || child->anchorMax() != Vector2(1, 1)) return false;
    offsetMin = child->offsetMin();
    offsetMax = child->offsetMax();
    // Each edge must lie on or beyond the parent's: (-5, -5) with (5, 5) covers it, while an
    // offsetMin of (0, 10) leaves a gap at the bottom.
    return offsetMin.x <= 0 && offsetMin.y <= 0 && offsetMax.x >= 0 && offsetMax.y >= 0;
}

// Walks down through full-screen containers until it meets backgrounds. A child that does not fill
// its parent ends the search on that branch, and the children of a background are not visited.
void iPhoneX::CheckFullScreenBg(RectTransform* root, iPhoneX& iphoneX) {
    if (!root) return;
    // Children are kept by handle: a background's own callbacks may reorder or remove them.
    std::vector<engine::Handle<RectTransform>> children;
    // A child that is not a RectTransform becomes an empty handle and is skipped in the loop
    // below.
    for (int i = 0; i < root->childCount(); ++i)
        children.emplace_back(dynamic_cast<RectTransform*>(root->GetChild(i)));
    for (auto& h : children) {
        RectTransform* child = h.get();
        if (!child || !isFullScreen(child)) continue;
        engine::SceneObject* go = child->sceneObject();
        // A Graphic or an XBG makes a full-screen child count as background; a plain container is
        // searched instead.
        if (go->GetComponent<engine::Graphic>() || go->GetComponent<XBG>()) {
            // A background sized by an aspect fitter has it swapped for AspectFullScreen and its
            // offsets are left alone here; the check below avoids adding a second one.
            if (auto* fitter = go->GetComponent<engine::AspectRatioFitter>()) {
                engine::Object::Destroy(fitter);
                if (!go->GetComponent<AspectFullScreen>()) go->AddComponent<AspectFullScreen>();
            } else {
                // Starts from the offsets the child has now, so the margins add up if this runs
                // again on the same background.
                iphoneX.SetFullScreen(child, child->offsetMin(), child->offsetMax());
            }
        } else {
            CheckFullScreenBg(child, iphoneX);
        }
    }
}

void iPhoneX::CheckFullScreenBg() {
    CheckFullScreenBg(panelRoot.get(), *this);
}

void iPhoneX::SetFullScreen(RectTransform* rectTransform, Vector2 min, Vector2 max) {
    if (!rectTransform) return;
    if (!size) size = rt::New<SideSize>();
    // Undoes the root's margins and goes 5 units further on each side. With 40 left and 0 bottom,
    // a min of (0, 0) becomes (-45, -5), which ends 5 units outside the edge the root was moved in
    // from.
    rectTransform->offsetMin(min - Vector2(size->Left() + 5, size->Bottom() + 5));
    rectTransform->offsetMax(max + Vector2(size->Right() + 5, size->Top() + 5));
}

void iPhoneX::Refresh() {
    // Created before Set because a null SideSize would mean no margins.
    if (!size) size = rt::New<SideSize>();
    Set(panelRoot.get(), isPhoneX() ? size.get() : nullptr);
}

void iPhoneX::Awake() {
    panelRoot = dynamic_cast<RectTransform*>(transform());
    if (!isPhoneX()) {
        // Destroy may take effect only later, and OnEnable can still run before that; the flag
        // keeps it from touching the panel.
        removing_ = true;
        engine::Object::Destroy(this);
        return;
    }
    if (!size) size = rt::New<SideSize>();
}

void iPhoneX::OnEnable() {
    if (!removing_) Refresh();
}

// Puts the shared state back to its start: -1 makes the next isPhoneX detect again, and the fresh
// log guards let each screen fault be reported once more. `zero` is restored too, since Set copies
// it as the no-margin offset.
void iPhoneX::ResetStatics() {
    isPhoneXValue = -1;
    isForceIPhoneX = false;
    orientation = Orientation::None;
    LeftExpond = RightExpond = TopExpond = BottomExpond = 0;
    offsetMin = offsetMax = zero = Vector2(0, 0);
    badCutout = badSafeArea = outsideSafeArea = {};
}

// ---- the panel spine's slots ------------------------------------------------------

bool PanelSlots::IsPhoneXDefault() {
    return iPhoneX::isPhoneX();
}

// Looks on the panel object itself, not its children. False means it has no iPhoneX, as after the
// component removed itself in Awake.
bool PanelSlots::RefreshSafeAreaDefault(engine::SceneObject& panel) {
    iPhoneX* x = panel.GetComponent<iPhoneX>();
    if (!x) return false;
    x->Refresh();
    return true;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterIPhoneX) {
    using namespace BF;
    using X = iPhoneX;
    rt::Enum<X::Orientation>(m, "BF.iPhoneX+Orientation")
        .Value("None", X::Orientation::None)
        .Value("Left", X::Orientation::Left)
        .Value("Right", X::Orientation::Right);
    rt::Enum<X::Side>(m, "BF.iPhoneX+Side")
        .Value("None", X::Side::None)
        .Value("Left", X::Side::Left)
        .Value("Right", X::Side::Right);
    rt::Class<X::SideSize>(m, "BF.iPhoneX+SideSize")
        .Serializable()
        .Field("left", &X::SideSize::left)
        .Field("right", &X::SideSize::right)
        .Field("top", &X::SideSize::top)
        .Field("bottom", &X::SideSize::bottom)
        .Property("Left", &X::SideSize::Left)
        .Property("Right", &X::SideSize::Right)
        .Property("Top", &X::SideSize::Top)
        .Property("Bottom", &X::SideSize::Bottom);
    // The lambdas turn script handles into raw pointers; Set, isFullScreen and SetFullScreen each
    // accept a null one. Overload<> picks the form without arguments, so CheckFullScreenBg starts
    // at the component's own panelRoot.
    engine::ComponentClass<X>(m, "BF.iPhoneX")
        .Base<engine::Behaviour>()
        .Field("size", &X::size)
        .StaticField("isPhoneXValue", &X::isPhoneXValue)
        .StaticField("orientation", &X::orientation)
        .StaticField("LeftExpond", &X::LeftExpond)
        .StaticField("RightExpond", &X::RightExpond)
        .StaticField("TopExpond", &X::TopExpond)
        .StaticField("BottomExpond", &X::BottomExpond)
        .StaticProperty("IsForceIPhoneX", rt::Overload<>(&X::IsForceIPhoneX),
                        rt::Overload<bool>(&X::IsForceIPhoneX))
        .StaticMethod("isPhoneX", &X::isPhoneX)
        .StaticMethod("isLeftPhoneX", &X::isLeftPhoneX)
        .StaticMethod("DebugInfo", &X::DebugInfo)
        .StaticMethod("RefreshIPhoneXs", &X::RefreshIPhoneXs)
        .StaticMethod("CheckIsPhoneX", &X::CheckIsPhoneX)
        .StaticMethod(
            "Set", +[](engine::Handle<RectTransform> root,
                       rt::Ref<X::SideSize> size) { X::Set(root.get(), size.get()); })
        .StaticMethod(
            "isFullScreen", +[](engine::Handle<RectTransform> child) { return X::isFullScreen(child.get()); })
        .Method(
            "SetFullScreen", +[](X& x, engine::Handle<RectTransform> r, Vector2 min,
                                 Vector2 max) { x.SetFullScreen(r.get(), min, max); })
        .Method("Refresh", rt::Overload<>(&X::Refresh))
        .Method("CheckFullScreenBg", rt::Overload<>(&X::CheckFullScreenBg));
    // Registered without fields or methods: for CheckFullScreenBg its presence is what counts,
    // marking an object without a Graphic as a background.
    engine::ComponentClass<XBG>(m, "BF.XBG").Base<engine::Behaviour>();
    engine::ComponentClass<iPhoneXNo>(m, "BF.iPhoneXNo").Base<engine::Behaviour>();
}
