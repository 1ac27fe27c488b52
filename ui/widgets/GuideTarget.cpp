/*
 * Describes what a guide step points at and draws the mask that leaves it open. A target is a UI
 * rect, a transform or a world position, and the geometry queries try them in that order.
 * GuideOnlyClick takes a target, closes a hole around its centre with a tween and lets pointer
 * hits inside the target pass through. The setters change the target in place and return it for
 * chaining; Dispose brings it back to its defaults. The registration at the end offers the same
 * calls by name, with handles and counted references instead of raw pointers.
 */
#include "ui/widgets/GuideTarget.h"

#include <memory>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "runtime/Format.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"

namespace BF {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

namespace {

// Null while the app or its UI system does not exist, so it can serve as a last resort at any
// time.
engine::Camera* TopCamera() {
    App* app = App::my();
    UISystem* ui = app ? app->uiSystem() : nullptr;
    return ui ? ui->topCamera.get() : nullptr;
}

engine::Camera* CanvasCamera(const engine::Transform* t) {
    const engine::Canvas* c = t ? engine::Canvas::FindFor(t) : nullptr;
    return c ? c->worldCamera() : nullptr;
}

const RectTransform* AsRect(const engine::Transform* t) {
    return dynamic_cast<const RectTransform*>(t);
}

}  // namespace

// ---- GuideTargetObjCom ------------------------------------------------------------

void GuideTargetObjCom::SetObj(const std::vector<engine::SceneObject*>& objects) {
    // The list is replaced, but the id set is shared with the other overload, so it is only added
    // to: clearing it here would drop the ids that overload put in. Null entries stay in the list
    // and get no id.
    ObjGo.assign(objects.begin(), objects.end());
    for (engine::SceneObject* o : objects)
        if (o) ObjIdSet.insert(o->GetInstanceID());
}

void GuideTargetObjCom::SetObj(const std::vector<rt::Object>& objects) {
    ObjClass = objects;
    // These objects are known by their hash cut to int, in the same set as the instance ids above,
    // so one lookup covers both kinds.
    for (const rt::Object& o : objects)
        if (o) ObjIdSet.insert(int(o.Hash()));
}

void GuideTargetObjCom::Dispose() {
    ObjGo.clear();
    ObjClass.clear();
    ObjIdSet.clear();
}

// ---- GuideTarget setters ---------------------------------------------------------------

GuideTarget::GuideTarget() : ObjGo(rt::New<GuideTargetObjCom>()) {}

// A null rect changes nothing. The camera is looked for on the rect's canvas, then on the panel's
// canvas, then as the UI's top camera; the last two are tried only when a panel was given or found
// among the parents.
GuideTarget& GuideTarget::SetRectData(RectTransform* r, UIPanelBase* panel) {
    if (!r) return *this;
    rect = r;
    camera = CanvasCamera(r);
    if (!panel) panel = r->GetComponentInParent<UIPanelBase>();
    targetTopPanel = panel;
    if (!panel) return *this;
    if (!camera) camera = CanvasCamera(panel->transform());
    if (!camera) camera = TopCamera();
    targetWrapBox = panel->transform();
    return *this;
}

void GuideTarget::PanelData(UIPanelBase* panel) {
    targetTopPanel = panel;
    targetWrapBox = panel ? panel->transform() : nullptr;
}

// Unlike SetRectData this takes the camera as given and looks for no other. With a null camera the
// hit test for a transform answers false.
GuideTarget& GuideTarget::SetTrData(engine::Transform* t, engine::Camera* c, UIPanelBase* panel) {
    if (!t) return *this;
    tr = t;
    camera = c;
    PanelData(panel);
    return *this;
}

// An earlier rect or transform is not cleared, and the geometry queries prefer those, so the
// position counts only on a target that has neither.
GuideTarget& GuideTarget::SetPositionData(Vector3 position, engine::Camera* c, UIPanelBase* panel) {
    worldPosition(position);
    camera = c;
    PanelData(panel);
    return *this;
}

GuideTarget& GuideTarget::SetWrapBox(engine::Transform* box) {
    targetWrapBox = box;
    // The panel is looked for on the box itself, not among its parents, and becomes null when the
    // box has none.
    targetTopPanel = box ? box->GetComponent<UIPanelBase>() : nullptr;
    return *this;
}

GuideTarget& GuideTarget::SetCamera(engine::Camera* c) {
    camera = c;
    return *this;
}
GuideTarget& GuideTarget::SetData(std::function<void()> h) {
    handler = std::move(h);
    return *this;
}
GuideTarget& GuideTarget::SetStoryData(int id, rt::Object data) {
    storyId = id;
    storyData = std::move(data);
    return *this;
}
GuideTarget& GuideTarget::SetOffData(float rectX, float rectY) {
    posOff = Vector2(rectX, rectY);
    return *this;
}
GuideTarget& GuideTarget::SetIsStrength(bool isStrength) {
    GuideType = isStrength ? GuideStepType::Strength : GuideStepType::Weak;
    return *this;
}
// Loads acDelayTime from delayTime, so delayTime must have its value before this call. The step
// number is not stored.
GuideTarget& GuideTarget::SetStepIndex(int) {
    acDelayTime = delayTime;
    return *this;
}
GuideTarget& GuideTarget::SetObjGoData(const std::vector<engine::SceneObject*>& objects) {
    ObjGo->SetObj(objects);
    return *this;
}
GuideTarget& GuideTarget::SetObjClassData(const std::vector<rt::Object>& objects) {
    ObjGo->SetObj(objects);
    return *this;
}

// ---- GuideTarget queries ----------------------------------------------------------------

float GuideTarget::GetMaskSide() const {
    // A side that was set wins, and a transparent mask takes the stored value even when it is 0.
    if (isTransparentMask || MaskSide != 0) return MaskSide;
    if (const RectTransform* r = rect.get()) return r->rect().width;
    // For a UI transform 200 wide this gives 146. A transform without a rect falls through to 0,
    // and GuideOnlyClick::SetTarget then draws no hole.
    if (const RectTransform* t = AsRect(tr.get())) return 0.73f * t->rect().width;
    return MaskSide;
}

float GuideTarget::GetMaskBlurSide() const {
    if (isTransparentMask || MaskBlurSide != 0) return MaskBlurSide;
    // Here the rect is scaled as well: a rect 200 wide has a mask side of 200 and a blur side of
    // 146.
    if (const RectTransform* r = rect.get()) return 0.73f * r->rect().width;
    if (const RectTransform* t = AsRect(tr.get())) return 0.73f * t->rect().width;
    return MaskBlurSide;
}

// Despite its name it answers a point local to the canvas, with posOff added. The world point goes
// to the screen through the target's camera and from there into the canvas through the canvas's
// camera; the two may differ when the target stands in the 3D scene.
Vector2 GuideTarget::WorldToScreenPoint(const engine::Canvas* canvas, Vector3 world) const {
    if (!engine::IsAlive(canvas)) {
        Log::Error("GuideTarget.Center: no canvas for " + GetTargetName());
        return posOff;
    }
    const Vector2 screen = engine::RectTransformUtility::WorldToScreenPoint(camera.get(), world);
    // A nested canvas may have no camera of its own, so its root is asked next and the UI's top
    // camera last.
    engine::Camera* ui = canvas->worldCamera();
    if (!ui) {
        const engine::Canvas* root = canvas->rootCanvas();
        ui = root ? root->worldCamera() : nullptr;
    }
    if (!ui) ui = TopCamera();
    Vector2 local(0, 0);
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(AsRect(canvas->transform()), screen, ui,
                                                                     local);
    return local + posOff;
}

// For a rect this is its position, that is its pivot, so with a pivot off the middle it differs
// from the overload below, which averages corners. With no source set the world origin is
// converted.
Vector2 GuideTarget::Center(const engine::Canvas* canvas) const {
    Vector3 p(0, 0, 0);
    if (const RectTransform* r = rect.get())
        p = r->position();
    else if (const engine::Transform* t = tr.get())
        p = t->position();
    else if (hasWorldPosition)
        p = worldPosition_;
    return WorldToScreenPoint(canvas, p);
}

Vector2 GuideTarget::Center(const engine::Canvas* canvas, std::array<Vector3, 4>*& corners) {
    // The caller gets a pointer into this target's own array, not a copy. The corners are
    // overwritten in place with canvas points, so they hold until the next corner query.
    corners = &GetWorldCorners();
    for (Vector3& c : *corners) {
        const Vector2 p = WorldToScreenPoint(canvas, c);
        c = Vector3(p.x, p.y, 0);
    }
    // Corners 0 and 2 lie opposite each other, so their mean is the middle: (0, 0) and (100, 40)
    // give (50, 20). Each already carries posOff, so it is not added again.
    const Vector3 mid = ((*corners)[0] + (*corners)[2]) * 0.5f;
    return Vector2(mid.x, mid.y);
}

std::array<Vector3, 4>& GuideTarget::GetWorldCorners() {
    if (const RectTransform* r = rect.get()) {
        fourCornersArray = engine::GetWorldCorners(r);
        return fourCornersArray;
    }
    Vector3 p;
    if (const engine::Transform* t = tr.get())
        p = t->position();
    else if (hasWorldPosition)
        p = worldPosition_;
    else
        return fourCornersArray;
    // A point has no size, so its corners are spread by ClickRang, the same distance the hit test
    // uses as a radius.
    for (size_t i = 0; i < 4; ++i) {
        fourCornersArray[i].x = p.x + FourCornersDirs[i].x * ClickRang;
        fourCornersArray[i].y = p.y + FourCornersDirs[i].y * ClickRang;
    }
    return fourCornersArray;
}

bool GuideTarget::RectangleContainsScreenPoint(Vector2 screenPoint, const engine::Camera* eventCamera) const {
    // The target's own camera goes before the event's, because the rect may be drawn by another
    // camera than the one that caught the pointer.
    if (const RectTransform* r = rect.get())
        return engine::RectTransformUtility::RectangleContainsScreenPoint(
            r, screenPoint, camera ? camera.get() : eventCamera);
    const engine::Camera* c = camera.get();
    // Without a camera the screen point cannot be brought into the world, and the event's camera
    // is no substitute for a target outside the UI.
    if (!c) return false;
    Vector3 p;
    if (const engine::Transform* t = tr.get())
        p = t->position();
    else if (hasWorldPosition)
        p = worldPosition_;
    else
        return false;
    // The offset moves the drawn point, so it is taken off the pointer before the comparison.
    const Vector2 s = screenPoint - posOff;
    const Vector3 w = c->ScreenToWorldPoint(Vector3(s.x, s.y, 0));
    const float dx = w.x - p.x, dy = w.y - p.y;
    // Squares are compared to spare the root, and depth is ignored. With ClickRang 0.5 a distance
    // of (0.3, 0.3) gives 0.18 against 0.25 and is inside; (0.4, 0.4) gives 0.32 and is outside.
    return dx * dx + dy * dy <= ClickRang * ClickRang;
}

bool GuideTarget::Visible() const {
    if (const RectTransform* r = rect.get()) return r->sceneObject()->activeInHierarchy();
    if (const engine::Transform* t = tr.get()) return t->sceneObject()->activeInHierarchy();
    // Reached when there is no living rect or transform, as a destroyed one reads as null. A step
    // with only a handler, or one that needs no click, has nothing to show and still counts as
    // visible.
    return hasWorldPosition || bool(handler) || !IsCanClick;
}

// The world position comes first here, unlike in the geometry queries, and reads like (1.00, 2.50,
// 0.00). A rect is named by wrap box, parent and itself joined with underscores; without a wrap
// box the name starts with the underscore.
std::string GuideTarget::GetTargetName() const {
    if (hasWorldPosition)
        return rt::Format("({0:F2}, {1:F2}, {2:F2})", worldPosition_.x, worldPosition_.y, worldPosition_.z);
    const engine::Transform* box = targetWrapBox.get();
    const std::string W = box ? box->sceneObject()->name() : std::string();
    if (const RectTransform* r = rect.get()) {
        const engine::Transform* parent = r->parent();
        return parent ? W + "_" + parent->sceneObject()->name() + "_" + r->sceneObject()->name()
                      : W + "_" + r->sceneObject()->name();
    }
    if (tr) return W + "_obj";
    if (handler) return "handler";
    return {};
}

// Sets the fields back one by one so that the object can be filled again for another step. A field
// added to the class needs a line here, or its value leaks into the next use.
void GuideTarget::Dispose() {
    storyId = 0;
    storyData = rt::Object();
    posOff = Vector2(0, 0);
    IsAperture = true;
    IsShowHand = true;
    IsObjHand = false;
    IsCanClick = true;
    GuideType = GuideStepType::EMPTY;
    // With hasWorldPosition false the queries ignore the old position, so the vector itself need
    // not be cleared.
    isTransparentMask = IsTween = IsFreeTime = cancelRectMask = hasWorldPosition = false;
    FreeTime = MaskSide = MaskBlurSide = index = acDelayTime = delayTime = maskDelayTime = 0;
    ClickRang = 0.5f;
    handler = nullptr;
    tr = nullptr;
    rect = nullptr;
    camera = nullptr;
    targetTopPanel = nullptr;
    targetWrapBox = nullptr;
    // The holder is emptied, not dropped, because the SetObj calls use it without a null check.
    if (ObjGo) ObjGo->Dispose();
}

// ---- GuideOnlyClick --------------------------------------------------------------------

engine::Material* GuideOnlyClick::MaskMaterial() {
    // The handle reads null if the copy was destroyed, and a new one is then made from the current
    // material.
    if (engine::Material* own = own_.get()) return own;
    // The hole is this mask's own: a shared material (the UI default above
    // all) is copied before its properties are written.
    engine::Material* copy = engine::Material::Create(material());
    // Remembered as owned, so that OnDestroy frees this copy and leaves the shared material alone.
    own_ = copy;
    material(copy);
    return copy;
}

void GuideOnlyClick::SetMaskPosition(Vector2 center) {
    // An unchanged centre is skipped, so repeated calls do not touch the material.
    if (center == _center) return;
    _center = center;
    MaskMaterial()->SetVector("_Center", engine::Vector4(center.x, center.y, 0, 0));
}

// Hiding first resets the hole, so the mask does not come back with the hole of its last target.
void GuideOnlyClick::SetActive(bool isShow) {
    if (!isShow) {
        engine::Material* m = MaskMaterial();
        m->SetFloat("_Slider", 2500);
        m->SetFloat("_EdgeBlur", 2500);
    }
    // activeSelf is kept by OnEnable and OnDisable, which run as a result of this call, so it is
    // not set here.
    if (activeSelf != isShow) sceneObject()->SetActive(isShow);
}

// The mask is switched on before the target is looked at, even for a null target: it then shows in
// its normal colour without a new hole and catches all pointer hits.
void GuideOnlyClick::SetTarget(rt::Ref<GuideTarget> t) {
    target = std::move(t);
    SetActive(true);
    GuideTarget* g = target.get();
    engine::Material* m = MaskMaterial();
    if (g && g->isTransparentMask) {
        // The colour tells which state the mask is in, so the material is written only on the
        // change to transparent.
        if (color() != hideColor) {
            color(hideColor);
            m->SetFloat("_Slider", 0);
            m->SetFloat("_EdgeBlur", 0);
        }
        return;
    }
    if (color() != orgColor) color(orgColor);
    if (!g) return;
    const float S = g->GetMaskSide();
    // Stops at zero, negative and NaN sides. The tween divides by S, so it must not be reached
    // with 0.
    if (!(S > 0)) return;
    SetMaskPosition(g->Center(canvas()));
    // The tween of the last target would keep writing the same two properties, so it ends before
    // the new one starts.
    _tw.Kill();
    const float B = g->GetMaskBlurSide();
    // The running value is shared by getter and setter, as both lambdas live in the tween after
    // this call returns.
    auto value = std::make_shared<float>(1500.0f);
    engine::Handle<GuideOnlyClick> self(this);
    _tw = engine::TweenDriver::To([value] { return *value; },
                                  [value, self, S, B](float x) {
                                      *value = x;
                                      GuideOnlyClick* mask = self.get();
                                      // The mask can be destroyed while the tween runs; the steps
                                      // left then only move the shared value.
                                      if (!mask) return;
                                      engine::Material* mm = mask->MaskMaterial();
                                      mm->SetFloat("_Slider", x);
                                      // The blur shrinks in step with the hole and ends at B. With
                                      // S 200 and B 146 it starts at 1500 / 200 * 146 = 1095 and
                                      // ends at 146.
                                      mm->SetFloat("_EdgeBlur", x / S * B);
                                  },
                                  S, 0.8f)
              .SetEase(engine::Ease::InOutSine)
              .SetTarget(this);
}

// True means the mask takes the hit and what lies below does not get it. Only points inside the
// target answer false and fall through the hole.
bool GuideOnlyClick::IsRaycast(Vector2 screenPoint, engine::Camera* eventCamera) {
    GuideTarget* g = target.get();
    if (!g) return true;
    return !g->RectangleContainsScreenPoint(screenPoint, eventCamera);
}

void GuideOnlyClick::OnEnable() {
    Image::OnEnable();
    activeSelf = true;
}

void GuideOnlyClick::OnDisable() {
    Image::OnDisable();
    activeSelf = false;
}

void GuideOnlyClick::OnDestroy() {
    // Killed before the material goes: a later step would call MaskMaterial, find no copy and
    // create one that nobody frees.
    _tw.Kill();
    if (engine::Material* own = own_.get()) engine::Object::Destroy(own);
    Image::OnDestroy();
}

}  // namespace BF

namespace {
// The setters return a plain reference, while script code needs a counted one to keep the target
// alive during a chain.
rt::Ref<BF::GuideTarget> Self(BF::GuideTarget& g) {
    return rt::Ref<BF::GuideTarget>(&g);
}
}  // namespace

DURU_REGISTER_TYPES(RegisterGuideTargets) {
    using namespace BF;
    rt::Enum<GuideStepType>(m, "BF.GuideStepType")
        .Value("EMPTY", GuideStepType::EMPTY)
        .Value("Weak", GuideStepType::Weak)
        .Value("Strength", GuideStepType::Strength);
    rt::Class<GuideTargetObjCom>(m, "BF.GuideTargetObjCom")
        .Method("HasContent", &GuideTargetObjCom::HasContent)
        .Method(
            "ContainsId", +[](GuideTargetObjCom& o, int32_t id) { return o.ObjIdSet.count(id) > 0; })
        .Method("Dispose", &GuideTargetObjCom::Dispose);
    using G = GuideTarget;
    rt::Class<G>(m, "BF.GuideTarget")
        .Field("storyId", &G::storyId)
        .Field("storyData", &G::storyData)
        .Field("posOff", &G::posOff)
        .Field("IsAperture", &G::IsAperture)
        .Field("IsShowHand", &G::IsShowHand)
        .Field("IsObjHand", &G::IsObjHand)
        .Field("IsCanClick", &G::IsCanClick)
        .Field("GuideType", &G::GuideType)
        .Field("ObjGo", &G::ObjGo)
        .Field("isTransparentMask", &G::isTransparentMask)
        .Field("IsTween", &G::IsTween)
        .Field("index", &G::index)
        .Field("acDelayTime", &G::acDelayTime)
        .Field("delayTime", &G::delayTime)
        .Field("maskDelayTime", &G::maskDelayTime)
        .Field("cancelRectMask", &G::cancelRectMask)
        .Field("FreeTime", &G::FreeTime)
        .Field("IsFreeTime", &G::IsFreeTime)
        .Field("ClickRang", &G::ClickRang)
        .Field("MaskSide", &G::MaskSide)
        .Field("MaskBlurSide", &G::MaskBlurSide)
        .Field("tr", &G::tr)
        .Field("rect", &G::rect)
        .Field("camera", &G::camera)
        .Field("targetTopPanel", &G::targetTopPanel)
        .Field("targetWrapBox", &G::targetWrapBox)
        .Field("hasWorldPosition", &G::hasWorldPosition)
        .Property("worldPosition", rt::Overload<>(&G::worldPosition),
                  rt::Overload<Vector3>(&G::worldPosition))
        .Property("IsStrength", &G::IsStrength)
        .Method("GetMaskSide", &G::GetMaskSide)
        .Method("GetMaskBlurSide", &G::GetMaskBlurSide)
        .Method("HasHand", &G::HasHand)
        .Method("HasWorldPosition", &G::HasWorldPosition)
        .Method("GetTargetName", &G::GetTargetName)
        .Method("Dispose", &G::Dispose)
        .Method("Visible", &G::Visible)
        .Method(
            "Center", +[](G& g, engine::Handle<engine::Canvas> c) { return g.Center(c.get()); })
        .Method(
            "RectangleContainsScreenPoint",
            +[](G& g, Vector2 p, engine::Handle<engine::Camera> c) {
                return g.RectangleContainsScreenPoint(p, c.get());
            })
        // The fluent setters answer the target itself, so that hot code chains them.
        .Method(
            "SetRectData",
            +[](G& g, engine::Handle<RectTransform> r, engine::Handle<UIPanelBase> p) {
                return Self(g.SetRectData(r.get(), p.get()));
            })
        .Method(
            "SetTrData",
            +[](G& g, engine::Handle<engine::Transform> t, engine::Handle<engine::Camera> c,
                engine::Handle<UIPanelBase> p) { return Self(g.SetTrData(t.get(), c.get(), p.get())); })
        .Method(
            "SetPositionData",
            +[](G& g, Vector3 w, engine::Handle<engine::Camera> c, engine::Handle<UIPanelBase> p) {
                return Self(g.SetPositionData(w, c.get(), p.get()));
            })
        .Method(
            "SetWrapBox",
            +[](G& g, engine::Handle<engine::Transform> t) { return Self(g.SetWrapBox(t.get())); })
        .Method(
            "SetCamera", +[](G& g, engine::Handle<engine::Camera> c) { return Self(g.SetCamera(c.get())); })
        .Method(
            "SetData",
            +[](G& g, rt::Ref<rt::Delegate> d) {
                std::function<void()> h;
                // The lambda holds its own reference, so the delegate lives as long as the
                // handler. For a null delegate h stays empty, which Visible and GetTargetName read
                // as no handler.
                if (d) h = [d] { d->Call(); };
                return Self(g.SetData(std::move(h)));
            })
        .Method(
            "SetStoryData", +[](G& g, int32_t id, rt::Object data) { return Self(g.SetStoryData(id, data)); })
        .Method(
            "SetOffData", +[](G& g, float x, float y) { return Self(g.SetOffData(x, y)); })
        .Method(
            "SetStepIndex", +[](G& g, int32_t i) { return Self(g.SetStepIndex(i)); })
        .Method(
            "SetIsStrength", +[](G& g, bool v) { return Self(g.SetIsStrength(v)); })
        .Method(
            "SetHandData", +[](G& g, bool v) { return Self(g.SetHandData(v)); })
        .Method(
            "SetIsObjHand", +[](G& g, bool v) { return Self(g.SetIsObjHand(v)); })
        .Method(
            "SetApertureData", +[](G& g, bool v) { return Self(g.SetApertureData(v)); })
        .Method(
            "SetCanClick", +[](G& g, bool v) { return Self(g.SetCanClick(v)); })
        .Method(
            "SetIsTween", +[](G& g, bool v) { return Self(g.SetIsTween(v)); })
        .Method(
            "SetIsFreeTime", +[](G& g, bool v) { return Self(g.SetIsFreeTime(v)); })
        .Method(
            "SetIsTransparentMask", +[](G& g, bool v) { return Self(g.SetIsTransparentMask(v)); })
        .Method(
            "SetCancelRectMask", +[](G& g, bool v) { return Self(g.SetCancelRectMask(v)); })
        .Method(
            "SetFreeTime", +[](G& g, float v) { return Self(g.SetFreeTime(v)); })
        .Method(
            "SetAcDelayTime", +[](G& g, float v) { return Self(g.SetAcDelayTime(v)); })
        .Method(
            "SetDelayTime", +[](G& g, float v) { return Self(g.SetDelayTime(v)); })
        .Method(
            "SetMaskDelayTime", +[](G& g, float v) { return Self(g.SetMaskDelayTime(v)); })
        .Method(
            "SetMaskSide", +[](G& g, float v) { return Self(g.SetMaskSide(v)); })
        .Method(
            "SetMaskBlurSide", +[](G& g, float v) { return Self(g.SetMaskBlurSide(v)); })
        .Method(
            "SetClickRang", +[](G& g, float v) { return Self(g.SetClickRang(v)); })
        .Method(
            "SetObjGoData",
            +[](G& g, rt::ArrayOf<engine::Handle<engine::SceneObject>> objects) {
                std::vector<engine::SceneObject*> v;
                // Handles to destroyed objects come through as null and keep their place in the
                // list; SetObj gives them no id.
                for (size_t i = 0; i < objects.Count(); ++i) v.push_back(objects[i].get());
                return Self(g.SetObjGoData(v));
            })
        .Method(
            "SetObjClassData", +[](G& g, rt::ArrayOf<rt::Object> objects) {
                std::vector<rt::Object> v;
                for (size_t i = 0; i < objects.Count(); ++i) v.push_back(objects[i]);
                return Self(g.SetObjClassData(v));
            });
    engine::ComponentClass<GuideOnlyClick>(m, "BF.GuideOnlyClick")
        .Base<engine::Image>()
        .Method("SetActive", &GuideOnlyClick::SetActive)
        .Method("SetMaskPosition", &GuideOnlyClick::SetMaskPosition)
        .Method(
            "SetTarget", +[](GuideOnlyClick& c, rt::Ref<GuideTarget> t) { c.SetTarget(std::move(t)); });
}
