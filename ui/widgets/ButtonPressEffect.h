#pragma once
// Button behaviours.
//
// ButtonPressEffect gives a pressed look: the target shrinks by scale_size,
// an object shows and a state root switches to 1, and a raycast box under
// the button grows by the inverse factor so the hit area keeps its size on
// screen. A greyed button (isDisableByGrey) shows no press, but every
// release still raises onPointerDeselect. Two presses without a release keep
// the look from before the first.
//
// ButtonEx drops a left-button click when the pointer slid 4 pixels or more
// between press and release.
//
// ButtonDelay locks a button for a visible countdown, or presses it by itself
// at the end of one.
#include <optional>
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Event.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Routine.h"
#include "ui/states/StateRoot.h"

namespace BF {

class ButtonPressEffect : public engine::Behaviour,
                          public engine::IPointerDownHandler,
                          public engine::IPointerUpHandler {
public:
    static inline engine::Vector3 defaultScaleSize{0.95f, 0.95f, 0.95f};

    bool useScale = true;
    engine::Vector3 scale_size = defaultScaleSize;
    bool useShow = false;
    engine::Handle<engine::SceneObject> obj_show;
    engine::Handle<StateRoot> stateSelect;
    bool isDisableByGrey = true;
    bool ignoreExRaycast = false;
    engine::Event<> onPointerSelect, onPointerDeselect;
    engine::Vector3 originalScale{0, 0, 0};
    engine::Vector2 RaycastBox_OriginalSize{0, 0};

    engine::RectTransform* ScaleTarget();
    void ScaleTarget(engine::RectTransform* t) { scaleTarget = t; }
    engine::RectTransform* Self() const;
    // The raycast box, found or made.
    engine::RectTransform* RaycastBox();
    // Forgets the cached graphic and material.
    void SetGraphicDirty();
    bool IsGrey();

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDisable() override;

private:
    void Recover();

    engine::Handle<engine::RectTransform> scaleTarget;
    engine::Handle<engine::RectTransform> m_RaycastBox;
    engine::Handle<engine::Graphic> graphic;
    engine::Handle<engine::Material> material;
    bool graphicLooked_ = false;
    bool selfIsTarget = false;
    std::optional<bool> obj_show_state;
    std::optional<int32_t> stateSelect_state;
};

class ButtonEx : public engine::Button {
public:
    void OnPointerClick(engine::PointerEventData& e) override;
};

class ButtonDelay : public engine::Behaviour {
public:
    engine::Handle<engine::Button> button;
    engine::Handle<engine::Text> buttonText;
    engine::Handle<StateRoot> sr;
    std::string originalText;

    // Locked (state 1) for `delay` seconds with a counting label.
    void SetDelayToDisabled(float delay);
    // Usable (state 0); the button's click is raised after `delay` seconds.
    void SetDelayToInvoke(float delay);

protected:
    void Awake() override;
    void OnDisable() override;

private:
    void Begin(int32_t state, float delay, bool autoInvoke);
    void SetState(int32_t s);
    rt::Routine Countdown(std::string label, float delayTime, bool autoInvoke);
};

}  // namespace BF
