/*
 * Switches a button between its normal and pressed look, filters slid clicks and runs timed
 * countdowns. Awake records the unpressed scales, and press and release both compute from them, so
 * it has to run before the first press. A press saves the shown object's and the state root's
 * states before changing them; release and disabling share Recover, which puts them back. The
 * countdown is a routine on the button's object that outlives the call starting it, so it reaches
 * its owner through a handle.
 */
#include "ui/widgets/ButtonPressEffect.h"

#include <vector>

#include "core/log/Log.h"
#include "core/tasks/CoroutineClassExtension.h"
#include "core/tasks/WaitForSeconds.h"
#include "core/timers/TimeReal.h"
#include "engine/content/EngineTypes.h"
#include "engine/ui/layout/LayoutElement.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "uiinput/EmptyGraphic.h"
#include "uiinput/GraphicMaterial.h"

namespace BF {

namespace {
engine::Vector3 Mul(engine::Vector3 a, engine::Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
}  // namespace

// ---- ButtonPressEffect

engine::RectTransform* ButtonPressEffect::Self() const {
    return dynamic_cast<engine::RectTransform*>(transform());
}

// Falls back to the button's own rectangle when no target is set or the old one has gone, and
// stores that choice for Recover, which reads the handle directly.
engine::RectTransform* ButtonPressEffect::ScaleTarget() {
    if (!scaleTarget.get()) scaleTarget = Self();
    return scaleTarget.get();
}

void ButtonPressEffect::SetGraphicDirty() {
    graphic = {};
    material = {};
    graphicLooked_ = false;
}

// The look-up runs on the target, but the grey flag is read from the button's own object. The
// graphic is searched again once its handle is empty, so a destroyed graphic does not stay cached.
bool ButtonPressEffect::IsGrey() {
    engine::RectTransform* target = ScaleTarget();
    if (!target) return false;
    if (!graphicLooked_ || !graphic.get()) {
        graphicLooked_ = true;
        graphic = target->sceneObject()->GetComponent<engine::Graphic>();
        if (!graphic.get()) {
            // Something must catch the press: an invisible hit area.
            graphic = target->sceneObject()->AddComponent<EmptyGraphic>();
            material = {};
            return false;
        }
        material = graphic->material();
    }
    const GraphicMaterial* gm = sceneObject()->GetComponent<GraphicMaterial>();
    return gm && gm->isGrey();
}

// Tries the cached box, then an active child named "RaycastBox" that carries an EmptyGraphic, and
// only then builds one. The search comes first so that a box already in the layout is reused
// instead of doubled. Returns null only if the button has no rectangle transform.
engine::RectTransform* ButtonPressEffect::RaycastBox() {
    if (engine::RectTransform* box = m_RaycastBox.get()) return box;
    engine::RectTransform* self = Self();
    if (!self) return nullptr;
    std::vector<EmptyGraphic*> found;
    sceneObject()->GetComponentsInChildren(found, false);
    for (EmptyGraphic* g : found)
        if (g->sceneObject() != sceneObject() && g->sceneObject()->name() == "RaycastBox" &&
            g->sceneObject()->activeInHierarchy()) {
            m_RaycastBox = dynamic_cast<engine::RectTransform*>(g->transform());
            if (m_RaycastBox.get()) return m_RaycastBox.get();
        }
    engine::SceneObject* go = engine::SceneObject::CreateUI("RaycastBox");
    go->layer(sceneObject()->layer());
    // Without this a layout group on the button would give the box a slot among the real children.
    go->AddComponent<engine::LayoutElement>()->ignoreLayout(true);
    go->transform()->SetParent(self, false);
    go->transform()->SetAsFirstSibling();
    go->AddComponent<EmptyGraphic>();
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    // Anchors at the parent's corners with zero sizeDelta make the box follow the button's size
    // with no further code.
    rt->anchorMin = engine::Vector2{0, 0};
    rt->anchorMax = engine::Vector2{1, 1};
    rt->anchoredPosition = engine::Vector2{0, 0};
    rt->sizeDelta = engine::Vector2{0, 0};
    rt->localScale(self->localScale());
    if (sceneObject()->GetComponent<GraphicMaterial>()) go->AddComponent<GraphicMaterial>();
    m_RaycastBox = rt;
    return rt;
}

// With ignoreExRaycast off this also finds or creates the box, so the child exists before the
// first press. Despite its name, RaycastBox_OriginalSize holds the box's local x and y scale, not
// a size in pixels.
void ButtonPressEffect::Awake() {
    if (engine::RectTransform* t = ScaleTarget()) originalScale = t->localScale();
    if (!ignoreExRaycast)
        if (engine::RectTransform* box = RaycastBox()) {
            const engine::Vector3 s = box->localScale();
            RaycastBox_OriginalSize = engine::Vector2{s.x, s.y};
        }
}

void ButtonPressEffect::Start() {
    engine::RectTransform* self = Self();
    engine::RectTransform* target = ScaleTarget();
    // True when the button is the target or sits below it. Shrinking the target then shrinks the
    // raycast box too, and only in that case is the inverse scale needed.
    selfIsTarget = self && target && (self == target || self->IsChildOf(target));
}

void ButtonPressEffect::OnPointerDown(engine::PointerEventData&) {
    if (isDisableByGrey && IsGrey()) return;
    // A listener may destroy this component, so the members are not touched again until the handle
    // confirms it is still there.
    engine::Handle<ButtonPressEffect> alive(this);
    onPointerSelect.Invoke();
    if (!alive.get()) return;
    if (useScale) {
        // Multiplies the recorded scale, not the current one, so a second press without a release
        // stays at 0.95 instead of going to 0.95 × 0.95 = 0.9025.
        if (engine::RectTransform* t = ScaleTarget()) t->localScale(Mul(originalScale, scale_size));
        // Zero factors are kept out because the next step divides by them. With 0.95 the box is
        // set to 1 / 0.95, about 1.053 times its scale, and the two cancel out to 1.
        if (selfIsTarget && !ignoreExRaycast && scale_size.x != 0 && scale_size.y != 0)
            if (engine::RectTransform* box = RaycastBox())
                box->localScale(
                    {RaycastBox_OriginalSize.x / scale_size.x, RaycastBox_OriginalSize.y / scale_size.y, 0});
    }
    if (useShow) {
        if (engine::SceneObject* o = obj_show.get()) {
            // Tests whether a state has been saved, not its value: a saved false still counts, and
            // a second press does not overwrite it with the pressed state.
            if (!obj_show_state) obj_show_state = o->activeSelf();
            o->SetActive(true);
        }
        if (StateRoot* s = stateSelect.get()) {
            if (!stateSelect_state) stateSelect_state = s->CurrentState();
            s->CurrentState(1);
        }
    }
}

void ButtonPressEffect::OnPointerUp(engine::PointerEventData&) {
    Recover();
}

// Undoes a press and can also run without one: the scales are then just written again, and the
// object and state root are left alone because nothing was saved. Listeners are called before the
// look is restored.
void ButtonPressEffect::Recover() {
    engine::Handle<ButtonPressEffect> alive(this);
    onPointerDeselect.Invoke();
    if (!alive.get()) return;
    if (useScale) {
        // Reads the handles directly, here and for the box below. ScaleTarget() and RaycastBox()
        // could look up or create objects, which must not happen while the button is being
        // disabled.
        if (engine::RectTransform* t = scaleTarget.get()) t->localScale(originalScale);
        if (selfIsTarget && !ignoreExRaycast)
            if (engine::RectTransform* box = m_RaycastBox.get())
                box->localScale({RaycastBox_OriginalSize.x, RaycastBox_OriginalSize.y, 0});
    }
    if (useShow) {
        if (obj_show_state) {
            if (engine::SceneObject* o = obj_show.get()) o->SetActive(*obj_show_state);
            // Cleared even if the object has gone, so that the next press saves a fresh state.
            obj_show_state.reset();
        }
        if (stateSelect_state) {
            if (StateRoot* s = stateSelect.get()) s->CurrentState(*stateSelect_state);
            stateSelect_state.reset();
        }
    }
}

// A button disabled while held would otherwise come back still pressed. This raises
// onPointerDeselect even when no press came before, so listeners must accept an unpaired call.
void ButtonPressEffect::OnDisable() {
    Recover();
    SetGraphicDirty();
}

// ---- ButtonEx

void ButtonEx::OnPointerClick(engine::PointerEventData& e) {
    if (e.button != engine::PointerEventData::InputButton::Left) {
        // Other buttons click however far they slid (the engine button
        // itself answers the left button only).
        Press();
        return;
    }
    // Compares squared lengths, which needs no square root: a slide of (3, 2) gives 13 and clicks,
    // while (4, 0) gives 16 and does not.
    const engine::Vector2 d = e.position - e.pressPosition;
    // A NaN slide compares false: such a click is dropped too.
    if (!(d.sqrMagnitude() < 16.0f)) return;
    engine::Button::OnPointerClick(e);
}

// ---- ButtonDelay

void ButtonDelay::Awake() {
    // Recorded once, before a countdown changes the text. Restarting halfway therefore builds
    // "OK(5)" from "OK", not from a label that already has a number.
    if (engine::Text* t = buttonText.get()) originalText = t->GetText();
}

void ButtonDelay::SetState(int32_t s) {
    if (StateRoot* r = sr.get()) r->CurrentState(s);
}

// Both checks come before SetState, so a refused call changes neither the state nor a running
// countdown. An infinite delay would never count down to zero.
void ButtonDelay::Begin(int32_t state, float delay, bool autoInvoke) {
    if (!std::isfinite(delay)) {
        Log::Error("ButtonDelay: delay must be finite");
        return;
    }
    engine::Button* b = button.get();
    if (!b) {
        Log::Error("ButtonDelay: no button");
        return;
    }
    SetState(state);
    CoroutineClassExtension::EndAllAndBeginCoroutine(b->sceneObject(),
                                                     Countdown(originalText, delay, autoInvoke));
}

void ButtonDelay::SetDelayToDisabled(float delay) {
    Begin(1, delay, false);
}
void ButtonDelay::SetDelayToInvoke(float delay) {
    Begin(0, delay, true);
}

// The label is taken by value because the routine outlives the caller's string. A delay of zero or
// less skips the waiting loop and goes straight to the final steps.
rt::Routine ButtonDelay::Countdown(std::string label, float delayTime, bool autoInvoke) {
    engine::Handle<ButtonDelay> self(this);
    if (!buttonText.get()) {
        co_yield WaitForSeconds::Create(delayTime);
    } else {
        float remaining = delayTime;
        auto show = [&] {
            // The owner and its text are looked up again on each update, since either can be
            // destroyed between two frames.
            if (ButtonDelay* d = self.get())
                if (engine::Text* t = d->buttonText.get())
                    t->SetText(rt::Format("{0}({1})", label, rt::ToString(remaining, "0")));
        };
        show();
        while (remaining > 0) {
            co_yield nullptr;
            remaining -= TimeReal::deltaTime();
            show();
        }
        if (ButtonDelay* d = self.get())
            if (engine::Text* t = d->buttonText.get()) t->SetText(label);
    }
    // The text is restored and the state is back at 0 before the click is raised, so listeners
    // find the button usable and may start a new countdown.
    ButtonDelay* d = self.get();
    if (!d) co_return;
    d->SetState(0);
    // Straight to the listeners: the button's own checks do not apply.
    if (autoInvoke)
        if (engine::Button* b = d->button.get()) b->onClick.Invoke();
}

// Ends the routine on the button's object, so a pending automatic click is not raised. The
// routine's own last steps will not run then, which is why the state and label are reset here.
void ButtonDelay::OnDisable() {
    if (engine::Button* b = button.get()) CoroutineClassExtension::EndAllCoroutine(b->sceneObject());
    SetState(0);
    if (engine::Text* t = buttonText.get()) t->SetText(originalText);
}

}  // namespace BF

// Makes the behaviours known by name. originalScale and RaycastBox_OriginalSize are left out
// because Awake fills them at run time.
DURU_REGISTER_TYPES(RegisterButtonBehaviours) {
    using namespace BF;
    using P = ButtonPressEffect;
    engine::ComponentClass<P>(m, "BF.ButtonPressEffect")
        .Base<engine::Behaviour>()
        .Field("useScale", &P::useScale)
        .Field("scale_size", &P::scale_size)
        .Field("useShow", &P::useShow)
        .Field("obj_show", &P::obj_show)
        .Field("stateSelect", &P::stateSelect)
        .Field("isDisableByGrey", &P::isDisableByGrey)
        .Field("ignoreExRaycast", &P::ignoreExRaycast)
        .Field("onPointerSelect", &P::onPointerSelect)
        .Field("onPointerDeselect", &P::onPointerDeselect)
        .Method("SetGraphicDirty", &P::SetGraphicDirty);
    engine::ComponentClass<ButtonEx>(m, "BF.ButtonEx").Base<engine::Button>();
    engine::ComponentClass<ButtonDelay>(m, "BF.ButtonDelay")
        .Base<engine::Behaviour>()
        .Field("button", &ButtonDelay::button)
        .Field("buttonText", &ButtonDelay::buttonText)
        .Field("sr", &ButtonDelay::sr)
        .Method("SetDelayToDisabled", &ButtonDelay::SetDelayToDisabled)
        .Method("SetDelayToInvoke", &ButtonDelay::SetDelayToInvoke);
}
