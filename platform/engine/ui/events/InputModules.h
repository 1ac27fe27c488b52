#pragma once
// UI input: the base input (what a module reads), the input module base, the
// pointer module and the standard input module.
//
// The standard module reads touches when the input supports them and some
// are present, else the mouse (pointer ids -1, -2, -3 for buttons 0, 1, 2):
// enter and exit along the hovered hierarchy up to the common ancestor;
// press (deselect on a new target, pointer down up the hierarchy else the
// click handler, a click count that grows within 0.3 s); release (up, click
// on the same object, drop, end drag); a drag past the system's threshold
// that releases a different pressed object without a click; scroll; each
// update the selected object's update-selected, then move (with repeat
// delay and rate), submit and cancel unless update-selected used the event.
//
// Every delivery on one object goes through ExecuteOn and every delivery up
// a hierarchy through ExecuteUp, which subclasses may replace.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/objects/Component.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {

// What input modules read; every member forwards to Input unless overridden.
class BaseInput : public Behaviour {
public:
    virtual std::string compositionString();
    virtual IMECompositionMode imeCompositionMode();
    virtual void imeCompositionMode(IMECompositionMode mode);
    virtual Vector2 compositionCursorPos();
    virtual void compositionCursorPos(Vector2 p);
    virtual bool mousePresent();
    virtual bool GetMouseButtonDown(int32_t button);
    virtual bool GetMouseButtonUp(int32_t button);
    virtual bool GetMouseButton(int32_t button);
    virtual Vector2 mousePosition();
    virtual Vector2 mouseScrollDelta();
    virtual bool touchSupported();
    virtual int32_t touchCount();
    virtual Touch GetTouch(int32_t index);
    virtual float GetAxisRaw(const std::string& axisName);
    virtual bool GetButtonDown(const std::string& buttonName);
};

class BaseInputModule : public Behaviour {
public:
    // The override when set, else the first base input on this object (one is
    // added when there is none).
    BaseInput* input();
    Handle<BaseInput> inputOverride;
    EventSystem* eventSystem() const;

    virtual void Process() = 0;
    virtual bool IsModuleSupported() { return true; }
    virtual bool ShouldActivateModule() { return isActiveAndEnabled(); }
    virtual void ActivateModule() {}
    virtual void DeactivateModule() {}
    virtual void UpdateModule() {}
    virtual bool IsPointerOverGameObject(int32_t) { return false; }

    // The two delivery points.
    virtual bool ExecuteOn(SceneObject* target, BaseEventData& data, const EventFunctionBase& f);
    virtual SceneObject* ExecuteUp(SceneObject* root, BaseEventData& data, const EventFunctionBase& f);

    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& candidates);
    static MoveDirection DetermineMoveDirection(float x, float y, float deadZone = 0.6f);
    static SceneObject* FindCommonRoot(SceneObject* a, SceneObject* b);

protected:
    BaseInputModule() = default;
    void OnEnable() override;
    void OnDisable() override;
    void HandlePointerExitAndEnter(PointerEventData& current, SceneObject* newEnterTarget);
    AxisEventData& GetAxisEventData(float x, float y, float moveDeadZone);
    BaseEventData& GetBaseEventData();

    std::vector<RaycastResult> m_RaycastResultCache;

private:
    Handle<BaseInput> defaultInput_;
    rt::Ref<AxisEventData> axis_;
    rt::Ref<BaseEventData> base_;
};

class PointerInputModule : public BaseInputModule {
public:
    static constexpr int32_t kMouseLeftId = -1;
    static constexpr int32_t kMouseRightId = -2;
    static constexpr int32_t kMouseMiddleId = -3;
    static constexpr int32_t kFakeTouchesId = -4;

    bool IsPointerOverGameObject(int32_t pointerId) override;
    // The pointer data of an id, or null.
    PointerEventData* GetLastPointerEventData(int32_t id) const;
    // Every pointer the module tracks, by id.
    const std::map<int32_t, rt::Ref<PointerEventData>>& pointerData() const noexcept { return m_PointerData; }

protected:
    enum class FramePressState { Pressed, Released, PressedAndReleased, NotChanged };
    struct ButtonState {
        PointerEventData::InputButton button;
        FramePressState state;
        PointerEventData* data;
        bool PressedThisFrame() const {
            return state == FramePressState::Pressed || state == FramePressState::PressedAndReleased;
        }
        bool ReleasedThisFrame() const {
            return state == FramePressState::Released || state == FramePressState::PressedAndReleased;
        }
    };

    bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
    void RemovePointerData(PointerEventData* data);
    PointerEventData* GetTouchPointerEventData(const Touch& input, bool& pressed, bool& released);
    // The three mouse buttons' states this frame (left, right, middle).
    void GetMousePointerEventData(ButtonState (&out)[3]);
    FramePressState StateForMouseButton(int32_t buttonId);
    void ProcessMove(PointerEventData& pointerEvent);
    void ProcessDrag(PointerEventData& pointerEvent);
    static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
    void ClearSelection();
    void DeselectIfSelectionChanged(SceneObject* currentOverGo, BaseEventData& pointerEvent);

    std::map<int32_t, rt::Ref<PointerEventData>> m_PointerData;
};

class StandaloneInputModule : public PointerInputModule {
public:
    enum class InputMode : int32_t { Mouse = 0, Buttons = 1 };
    InputMode inputMode() const { return InputMode::Mouse; }

    bool allowActivationOnMobileDevice = false;
    bool forceModuleActive = false;
    float inputActionsPerSecond = 10;
    float repeatDelay = 0.5f;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    std::string submitButton = "Submit";
    std::string cancelButton = "Cancel";

    void UpdateModule() override;
    bool IsModuleSupported() override { return true; }
    bool ShouldActivateModule() override;
    void ActivateModule() override;
    void DeactivateModule() override;
    void Process() override;

    // Time a click pair may be apart to count as a double click.
    static constexpr float kDoubleClickTime = 0.3f;

protected:
    bool SendUpdateEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendSubmitEventToSelectedObject();
    bool ProcessTouchEvents();
    void BeginPress(PointerEventData& pointerEvent);
    void PressOn(PointerEventData& pointerEvent);
    void ReleaseOn(PointerEventData& pointerEvent);
    void ProcessTouchPress(PointerEventData& pointerEvent, bool pressed, bool released);
    void ProcessMouseEvent(int32_t id = 0);
    void ProcessMousePress(const ButtonState& data);
    Vector2 GetRawMoveVector();
    // False once a handler disabled the module or its event system: the
    // rest of the update is dropped.
    bool StillRunning();

private:
    double prevActionTime_ = 0;
    Vector2 lastMoveVector_;
    int32_t consecutiveMoveCount_ = 0;
    Vector2 lastMousePosition_;
    Vector2 mousePosition_;
    Handle<SceneObject> currentFocusedGameObject_;
};

}  // namespace engine
