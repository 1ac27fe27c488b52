/*
 * Shows a model's texture in a raw image, with a faded mirror strip and an effect under it, and
 * turns pointer events into rotation or playback. BeginRT ends the previous model, takes a new
 * serial and starts the load; OnTexture fills the images, and a timer callback then reveals the
 * view image. EndRT raises the serial again, which cancels both waiting steps, and it also runs
 * when the component is disabled. The strip and effect are built once, on demand, and are hidden
 * rather than destroyed between models. Init must have delivered the effect template before a
 * strip can be built.
 */
#include "camera/RTInterface.h"

#include <algorithm>
#include <cmath>

#include "camera/CameraInput.h"
#include "core/log/Log.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UISeams.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RawImage.h"
#include "engine/ui/events/EventData.h"
#include "resources/assets/IAsset.h"
#include "resources/assets/RALoad.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// trunc(value x 255), held to the byte range (no number: 0).
uint8_t AlphaByte(float value) {
    // 0.5 gives 127.5 and so 127. The test is written as a negation so that NaN falls into the
    // zero branch, and the upper bound is checked before the cast because converting an
    // out-of-range float to a byte is undefined.
    const float v = value * 255.0f;
    if (!(v > 0)) return 0;
    return v >= 255.0f ? uint8_t(255) : uint8_t(v);
}

engine::RectTransform* RectOf(const engine::Behaviour* b) {
    return b ? dynamic_cast<engine::RectTransform*>(b->transform()) : nullptr;
}

}  // namespace

void RTInterface::Init() {
    RALoad::LoadMatAsset("UIReflection", [](IAsset* a) {
        if (!a || !a->asset()) return;
        // The added reference keeps the asset loaded while the static pointer refers to it.
        a->AddRef();
        reflectionMaterialAsset = a;
        defaultReflectionMaterial = dynamic_cast<engine::Material*>(a->asset());
    });
    RALoad::LoadPrefab("UI_bowen_01", [](IAsset* a) {
        if (!a || !a->asset()) return;
        a->AddRef();
        reflectionEffectAsset = a;
    });
}

void RTInterface::Awake() {
    if (engine::RawImage* r = rawImage.get()) {
        r->enabled(false);
        r->raycastTarget(false);
    }
    if (engine::Graphic* g = inputGraphic.get()) g->raycastTarget(useDrag && usePointerClick);
}

void RTInterface::OnEnable() {
    if (engine::Canvas* c = rawImageCanvas.get()) c->overrideSorting(true);
    if (engine::Canvas* c = reflectionCanvas.get()) c->overrideSorting(true);
}

void RTInterface::OnDisable() {
    EndRT();
}

engine::RawImage* RTInterface::Reflection() const {
    return reflection_.get();
}

void RTInterface::BeginRT(std::shared_ptr<IRT> model, float delta) {
    // A null model passes this test and goes on to EndRT, so BeginRT(nullptr) clears the view.
    if (model && model == rtc_) return;
    // Runs before the active check, so a call on a disabled view still lets go of the previous
    // model.
    EndRT();
    if (!isActiveAndEnabled() || !model) return;
    if (isOpenReflection && !reflection_) CreateReflection();
    // Model and serial are stored before Load is called, so a completion that arrives inside Load
    // already matches them. On a fresh view EndRT makes the serial 1 and this makes it 2; a later
    // EndRT makes it 3, and a completion carrying 2 is dropped.
    rtc_ = model;
    const uint64_t serial = ++loadSerial_;
    // The completion holds only a handle and a weak pointer, so a slow load keeps neither the view
    // nor the model alive.
    engine::Handle<RTInterface> self(this);
    std::weak_ptr<IRT> weak = model;
    model->Load([self, serial, weak, delta](engine::Texture* texture) {
        RTInterface* view = self.get();
        std::shared_ptr<IRT> m = weak.lock();
        if (!view || !m) return;
        view->OnTexture(serial, m, texture, delta);
    });
}

void RTInterface::OnTexture(uint64_t serial, const std::shared_ptr<IRT>& model, engine::Texture* texture,
                            float delta) {
    // A completion for a model no longer held (an EndRT or a newer BeginRT
    // came first) changes nothing; so does a second one for the same load.
    if (serial != loadSerial_ || model != rtc_) return;
    // answeredSerial_ starts at 0, while a load started by BeginRT has a serial above 0, so the
    // first answer is not mistaken for a repeat.
    if (answeredSerial_ == serial) {
        Log::Warning("RTInterface: a second texture from the same load is ignored");
        return;
    }
    answeredSerial_ = serial;
    // isOpenReflection is read again here: switching it off after the strip was built leaves the
    // strip hidden for the next model.
    if (engine::RawImage* r = reflection_.get(); r && isOpenReflection) {
        r->SetTexture(texture);
        r->enabled(true);
        if (engine::SceneObject* fx = reflectionEffect.get()) fx->SetActive(true);
    }
    if (engine::RawImage* img = rawImage.get()) img->SetTexture(texture);
    // The delta becomes the model's starting angle, from which OnDrag then subtracts.
    model->angle(delta);
    model->animSpeed(animSpeed);
    // The image appears a frame later, once the texture's first frame is drawn.
    if (TimerMgrObj* mgr = TimerMgrObj::Instance().get()) {
        engine::Handle<RTInterface> self(this);
        mgr->AddUpdate([self, serial] {
            RTInterface* view = self.get();
            // The serial is compared once more because EndRT may have run during the wait;
            // enabling the image then would show a view without a model.
            if (!view || view->loadSerial_ != serial) return;
            if (engine::RawImage* img = view->rawImage.get()) img->enabled(true);
        });
    } else if (engine::RawImage* img = rawImage.get()) {
        img->enabled(true);
    }
}

void RTInterface::EndRT() {
    // Raised even when no model is held, so that a pending load or reveal is void from here on.
    ++loadSerial_;
    // The model is moved out before Release, so code that Release calls back into finds rtc_ empty
    // and cannot release the model twice.
    if (std::shared_ptr<IRT> held = std::move(rtc_)) {
        rtc_ = nullptr;
        held->Release();
    }
    // The strip object stays for the next model; clearing its texture drops the reference to the
    // released model's picture.
    if (engine::RawImage* r = reflection_.get()) {
        r->enabled(false);
        r->SetTexture(nullptr);
        if (engine::SceneObject* fx = reflectionEffect.get()) fx->SetActive(false);
    }
    if (engine::RawImage* img = rawImage.get()) {
        img->enabled(false);
        img->SetTexture(nullptr);
    }
}

// Builds the strip, its canvas and the effect under the view image. The early returns leave
// reflection_ empty, so the next BeginRT tries again.
void RTInterface::CreateReflection() {
    engine::RawImage* view = rawImage.get();
    if (!view) return;
    if (!reflectionEffectAsset || !reflectionEffectAsset->asset()) {
        Log::Error("reflectionEffectAsset == null");
        return;
    }
    const float W = ViewWidth(), H = ViewHeight();
    engine::SceneObject* go = UITools::AddChild(view->sceneObject());
    go->name("Reflection");
    auto* rt = go->AddComponent<engine::RectTransform>();
    auto* r = go->AddComponent<engine::RawImage>();
    auto* canvas = go->AddComponent<engine::Canvas>();
    canvas->overrideSorting(true);
    reflectionCanvas = canvas;
    // Anchored along the view's bottom edge with the pivot at the strip's own top centre, so it
    // hangs down from that edge. A view 500 high gets a strip 100 high.
    rt->anchorMin(engine::Vector2(0, 0));
    rt->anchorMax(engine::Vector2(1, 0));
    rt->localScale(engine::Vector3::one());
    rt->pivot(engine::Vector2(0.5f, 1));
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, W);
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, 0.2f * H);
    rt->anchoredPosition(engine::Vector2(0, 0));
    r->enabled(false);
    r->uvRect(engine::Rect(0, -1, 1, 0.2f));
    r->material(reflectionMat ? reflectionMat.get() : defaultReflectionMaterial.get());
    reflection_ = r;

    // The strip fades from opaque at its top to clear at its bottom. Without a host no gradient is
    // stored, and the alpha properties then read 0 and ignore writes.
    if (CameraHost* host = CameraInput::host())
        if (engine::Behaviour* g = host->GetOrAddGradient(r)) {
            gradient = g;
            host->SetGradient(g, {255, 255, 255, 255}, {255, 255, 255, 0});
        }

    // The view image needs a canvas of its own so that the strip can be sorted relative to it. An
    // existing canvas on the object is taken as it is, with its order unchanged.
    if (!rawImageCanvas) {
        engine::SceneObject* vgo = view->sceneObject();
        if (auto* own = vgo->GetComponent<engine::Canvas>()) {
            rawImageCanvas = own;
        } else {
            // Read before the new canvas is added, so that the order comes from the canvas the
            // image was drawn on until now. With that at 10, the image gets 13 and the strip 11.
            engine::Canvas* parent = view->canvas();
            const int32_t s = parent ? parent->sortingOrder() : 0;
            auto* c = vgo->AddComponent<engine::Canvas>();
            c->overrideSorting(true);
            c->sortingOrder(s + 3);
            rawImageCanvas = c;
            const UIToolSlots& slots = UIToolSlots::current();
            if (!slots.FindRaycaster || !slots.IsGraphicRaycaster || !slots.AddGraphicRaycaster) {
                UIToolSlots::Missing("GraphicRaycaster");
            } else {
                // The object that received a new canvas also gets a graphic raycaster, unless the
                // one found on it already is of that kind.
                engine::Behaviour* found = slots.FindRaycaster(vgo);
                if (!found || !slots.IsGraphicRaycaster(found)) slots.AddGraphicRaycaster(vgo);
            }
        }
    }
    if (engine::Canvas* c = rawImageCanvas.get()) canvas->sortingOrder(c->sortingOrder() - 2);

    engine::SceneObject* fx = reflectionEffectAsset->Instantiate();
    // reflection_ is already set here, so a failed instantiation leaves a working strip without an
    // effect; the other methods check the effect handle before using it.
    if (!engine::IsAlive(fx)) return;
    reflectionEffect = fx;
    if (auto fn = UIToolSlots::current().SetEffectSorting)
        fn(fx, canvas, 0);
    else
        UIToolSlots::Missing("SetEffectSorting");
    // Stays inactive until OnTexture has a picture to show.
    fx->SetActive(false);
    engine::Transform* t = fx->transform();
    t->SetParent(view->transform(), false);
    t->localPosition(engine::Vector3::zero());
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3::one());
}

float RTInterface::ViewWidth() const {
    engine::RectTransform* rt = RectOf(rawImage.get());
    return rt ? rt->rect().width : 0.0f;
}

float RTInterface::ViewHeight() const {
    engine::RectTransform* rt = RectOf(rawImage.get());
    return rt ? rt->rect().height : 0.0f;
}

// [SECTION] properties ------------------------------------------------------------

engine::Vector3 RTInterface::startScale() {
    // Captured once, on first use, and not updated afterwards, so factors do not pile up: scale(2)
    // followed by scale(3) gives three times the starting size, not six.
    if (!_startScale_) _startScale_ = transform()->localScale();
    return *_startScale_;
}

void RTInterface::scale(float value) {
    if (value == _scale_) return;
    _scale_ = value;
    transform()->localScale(startScale() * value);
}

// The position is a fraction of the view height, shifted by 0.2. With a height of 500, setting 0
// places the strip at y 100, and reading gives 100 / 500 - 0.2 = 0. A newly built strip sits at y
// 0 and reads -0.2.
float RTInterface::reflectionPositionY() const {
    engine::RectTransform* rt = RectOf(reflection_.get());
    const float H = ViewHeight();
    if (!rt || H == 0) return 0;
    return rt->anchoredPosition().y / H - 0.2f;
}

void RTInterface::reflectionPositionY(float value) {
    if (engine::RectTransform* rt = RectOf(reflection_.get()))
        rt->anchoredPosition(engine::Vector2(0, (value + 0.2f) * ViewHeight()));
}

// Uses the same 0.2 shift, so a newly built strip, 0.2 of the view height, reads 0. A zero view
// height returns 0 instead of dividing by it.
float RTInterface::refreshSizeY() const {
    engine::RectTransform* rt = RectOf(reflection_.get());
    const float H = ViewHeight();
    if (!rt || H == 0) return 0;
    return rt->rect().height / H - 0.2f;
}

// With y 0.3, a view height of 500 and uvScale 1, the strip becomes 250 high and its picture runs
// from v 0.3 down to 0. A changed uvScale takes effect only at the next call, since its setter
// just stores the number.
void RTInterface::SetRefreshSizeY(float y) {
    engine::RawImage* r = reflection_.get();
    engine::RectTransform* rt = RectOf(r);
    if (!rt) return;
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, ViewWidth());
    rt->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, (y + 0.2f) * ViewHeight());
    // From (0, y x uvScale) to (1, 0): a negative height mirrors the picture.
    const float top = y * uvScale_;
    r->uvRect(engine::Rect(0, top, 1, -top));
}

// Gives the effect's local position as fractions of the view size, the inverse of
// SetEffectPosition; a missing effect or an empty view gives zero.
engine::Vector2 RTInterface::effectPosition() const {
    engine::SceneObject* fx = reflectionEffect.get();
    const float W = ViewWidth(), H = ViewHeight();
    if (!fx || W == 0 || H == 0) return {};
    const engine::Vector3 p = fx->transform()->localPosition();
    return {p.x / W, p.y / H};
}

void RTInterface::SetEffectPosition(float x, float y) {
    engine::SceneObject* fx = reflectionEffect.get();
    if (!fx) return;
    engine::Transform* t = fx->transform();
    // Read first to keep z, which the fractions do not cover.
    const engine::Vector3 p = t->localPosition();
    t->localPosition({ViewWidth() * x, ViewHeight() * y, p.z});
}

float RTInterface::refreshTopAlpha() const {
    engine::Color32 top, bottom;
    CameraHost* host = CameraInput::host();
    if (!host || !gradient || !host->GetGradient(gradient.get(), top, bottom)) return 0;
    return float(top.a) / 255.0f;
}

void RTInterface::refreshTopAlpha(float value) {
    engine::Color32 top, bottom;
    CameraHost* host = CameraInput::host();
    // SetGradient takes both colours, so the current pair is read first and only the top alpha is
    // replaced. Writing 0.5 stores 127, which reads back as about 0.498.
    if (!host || !gradient || !host->GetGradient(gradient.get(), top, bottom)) return;
    top.a = AlphaByte(value);
    host->SetGradient(gradient.get(), top, bottom);
}

float RTInterface::refreshBottomAlpha() const {
    engine::Color32 top, bottom;
    CameraHost* host = CameraInput::host();
    if (!host || !gradient || !host->GetGradient(gradient.get(), top, bottom)) return 0;
    return float(bottom.a) / 255.0f;
}

void RTInterface::refreshBottomAlpha(float value) {
    engine::Color32 top, bottom;
    CameraHost* host = CameraInput::host();
    if (!host || !gradient || !host->GetGradient(gradient.get(), top, bottom)) return;
    host->SetGradient(gradient.get(), top, {top.r, top.g, top.b, AlphaByte(value)});
}

// [SECTION] input -----------------------------------------------------------------

void RTInterface::OnPointerClick(engine::PointerEventData&) {
    if (isDraging || !usePointerClick) return;
    // A callback that returns true has consumed the click, and the model does not play.
    if (OnClick && OnClick()) return;
    // The local copy keeps the model alive through Play, even if that ends the view.
    if (std::shared_ptr<IRT> m = rtc_) m->Play();
}

void RTInterface::OnBeginDrag(engine::PointerEventData& eventData) {
    inputPos = {eventData.position.x, eventData.position.y, 0};
    isDraging = true;
}

void RTInterface::OnDrag(engine::PointerEventData& eventData) {
    // Measured from the previous event, not from the drag's start. With smooth at 0.5, moving 20
    // pixels right gives 10 and lowers the angle by 10.
    const float dx = (eventData.position.x - inputPos.x) * smooth_;
    // Stored before the finite check, so one bad position costs two steps: its own and the next,
    // which is measured from it. The one after that works again.
    inputPos = {eventData.position.x, eventData.position.y, 0};
    if (!std::isfinite(dx)) return;  // a position that is no number turns nothing
    if (useDrag) {
        if (std::shared_ptr<IRT> m = rtc_) m->angle(m->angle() - dx);
    } else if (onDrag) {
        // Reached only with useDrag off: the owner then gets the scaled distance and the model is
        // not turned here.
        onDrag(dx);
    }
}

void RTInterface::OnEndDrag(engine::PointerEventData&) {
    isDraging = false;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterRTInterface) {
    using namespace BF;
    engine::ComponentClass<RTInterface>(m, "BF.RTInterface")
        .Base<engine::Behaviour>()
        .Field("useDrag", &RTInterface::useDrag)
        .Field("usePointerClick", &RTInterface::usePointerClick)
        .Field("reflectionMat", &RTInterface::reflectionMat)
        .Field("isOpenReflection", &RTInterface::isOpenReflection)
        .Field("rawImage", &RTInterface::rawImage)
        .Field("inputGraphic", &RTInterface::inputGraphic)
        .Field("animSpeed", &RTInterface::animSpeed)
        .StaticMethod("Init", &RTInterface::Init)
        .Method("EndRT", &RTInterface::EndRT)
        .Method("SetRefreshSizeY", &RTInterface::SetRefreshSizeY)
        .Method("SetEffectPosition", &RTInterface::SetEffectPosition);
}
