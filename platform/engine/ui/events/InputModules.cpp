/*
 * Turns mouse, touch, axis and button input into UI events. The event system ticks UpdateModule,
 * asks ShouldActivateModule and then calls Process on the active module, which sends the update
 * event to the selection, handles touches or else the mouse, and finally sends move, submit and
 * cancel. Each pointer has its own PointerEventData in m_PointerData, which carries press, drag
 * and hover state from one frame to the next. Handlers can disable the module or clear that state
 * at any delivery, so the code rechecks StillRunning and holds references to the data it is using.
 */
#include "engine/ui/events/InputModules.h"

#include <cmath>
#include <exception>

#include "engine/content/EngineTypes.h"
#include "engine/log/Report.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/objects/Transform.h"
#include "runtime/Builder.h"

namespace engine {

// ---- base input ----

std::string BaseInput::compositionString() { return Input::compositionString(); }
// These methods hand straight on to the static Input. Modules read through input() instead of
// calling Input themselves, so inputOverride can supply other values.
IMECompositionMode BaseInput::imeCompositionMode() { return Input::imeCompositionMode(); }
void BaseInput::imeCompositionMode(IMECompositionMode mode) { Input::imeCompositionMode(mode); }
Vector2 BaseInput::compositionCursorPos() { return Input::compositionCursorPos(); }
void BaseInput::compositionCursorPos(Vector2 p) { Input::compositionCursorPos(p); }
bool BaseInput::mousePresent() { return Input::mousePresent(); }
bool BaseInput::GetMouseButtonDown(int32_t b) { return Input::GetMouseButtonDown(b); }
bool BaseInput::GetMouseButtonUp(int32_t b) { return Input::GetMouseButtonUp(b); }
bool BaseInput::GetMouseButton(int32_t b) { return Input::GetMouseButton(b); }
Vector2 BaseInput::mousePosition() { return Vector2(Input::mousePosition()); }
Vector2 BaseInput::mouseScrollDelta() { return Input::mouseScrollDelta(); }
bool BaseInput::touchSupported() { return Input::touchSupported(); }
int32_t BaseInput::touchCount() { return Input::touchCount(); }
Touch BaseInput::GetTouch(int32_t index) { return Input::GetTouch(index); }
float BaseInput::GetAxisRaw(const std::string& axisName) { return Input::GetAxisRaw(axisName); }
bool BaseInput::GetButtonDown(const std::string& buttonName) { return Input::GetButtonDown(buttonName); }

// ---- base input module ----

BaseInput* BaseInputModule::input() {
    // The override wins, then the cached component, then one found on the object, then a newly
    // added one. The override is not cached, so clearing it brings the default back.
    if (BaseInput* o = inputOverride.get()) return o;
    if (BaseInput* d = defaultInput_.get()) return d;
    BaseInput* found = sceneObject()->GetComponent<BaseInput>();
    if (!found) found = sceneObject()->AddComponent<BaseInput>();
    defaultInput_ = Handle<BaseInput>(found);
    return found;
}

// Looked up on every call and null when the object has no event system, which is why callers test
// the result.
EventSystem* BaseInputModule::eventSystem() const { return sceneObject()->GetComponent<EventSystem>(); }

// The event system keeps its own list of modules, so it must read them again whenever one is
// enabled or disabled.
void BaseInputModule::OnEnable() {
    if (EventSystem* es = eventSystem()) es->UpdateModules();
}

void BaseInputModule::OnDisable() {
    if (EventSystem* es = eventSystem()) es->UpdateModules();
}

// A null or dead target is harmless, since Execute returns false for it. Callers rely on this and
// pass pointerPress() or a handle's get() untested.
bool BaseInputModule::ExecuteOn(SceneObject* target, BaseEventData& data, const EventFunctionBase& f) {
    return ExecuteEvents::Execute(target, data, f);
}

SceneObject* BaseInputModule::ExecuteUp(SceneObject* root, BaseEventData& data, const EventFunctionBase& f) {
    return ExecuteEvents::ExecuteHierarchy(root, data, f);
}

RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& candidates) {
    // RaycastAll has sorted the list, so the first entry that still has an object is the topmost
    // hit. With no such entry the result has an empty gameObject, which means the pointer is over
    // nothing.
    for (const RaycastResult& r : candidates)
        if (r.gameObject) return r;
    return RaycastResult{};
}

// Compares squared lengths, then lets the larger axis decide, with ties going to the vertical.
// With a dead zone of 0.6, (0.5, 0.3) has 0.34 < 0.36 and gives None, (0.5, 0.4) has 0.41 and
// gives Right, and (0.5, 0.5) gives Up.
MoveDirection BaseInputModule::DetermineMoveDirection(float x, float y, float deadZone) {
    if (Vector2(x, y).sqrMagnitude() < deadZone * deadZone) return MoveDirection::None;
    if (std::fabs(x) > std::fabs(y)) return x > 0 ? MoveDirection::Right : MoveDirection::Left;
    return y > 0 ? MoveDirection::Up : MoveDirection::Down;
}

// The nearest object that is at or above both. If b is a parent of a the answer is b itself;
// objects in separate trees give null.
SceneObject* BaseInputModule::FindCommonRoot(SceneObject* a, SceneObject* b) {
    if (!engine::IsAlive(a) || !engine::IsAlive(b)) return nullptr;
    for (Transform* ta = a->transform(); ta; ta = ta->parent())
        for (Transform* tb = b->transform(); tb; tb = tb->parent())
            if (ta == tb) return ta->sceneObject();
    return nullptr;
}

// Moves the hover from the old target to the new one. An object and its parents are hovered
// together, so going from one button to its neighbour in the same panel sends exit to the first
// and enter to the second, while the panel hears nothing.
void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& current, SceneObject* newEnterTarget) {
    // Nothing under the pointer, or nothing entered before: leave all hovered.
    if (!engine::IsAlive(newEnterTarget) || !current.pointerEnter) {
        std::vector<Handle<SceneObject>> hovered;
        // The list is taken out before any handler runs, so a handler that changes current.hovered
        // cannot disturb this loop.
        hovered.swap(current.hovered);
        for (const auto& h : hovered)
            if (SceneObject* go = h.get()) ExecuteOn(go, current, ExecuteEvents::pointerExitHandler());
        if (!engine::IsAlive(newEnterTarget)) {
            current.pointerEnter.reset();
            return;
        }
    }
    // The pointer is still on the same object, the usual case while it moves, and no event is due.
    if (current.pointerEnter.get() == newEnterTarget) return;

    // Null when nothing was entered before or the trees are separate; the loops below then run up
    // to the top.
    SceneObject* commonRoot = FindCommonRoot(current.pointerEnter.get(), newEnterTarget);
    if (SceneObject* old = current.pointerEnter.get()) {
        for (Transform* t = old->transform(); t; t = t->parent()) {
            SceneObject* go = t->sceneObject();
            // The shared parents from here up stay hovered and remain in the list.
            if (commonRoot && go == commonRoot) break;
            // The handle is taken before the handler is called, so that afterwards it can tell
            // whether the object still exists; t may be followed to its parent only if it does.
            Handle<SceneObject> h(go);
            std::erase(current.hovered, h);
            ExecuteOn(go, current, ExecuteEvents::pointerExitHandler());
            if (!engine::IsAlive(old) || !h) break;  // a handler destroyed the chain
        }
    }
    // Set before the enter handlers run, so they already see the new target in the event data.
    current.pointerEnter = Handle<SceneObject>(newEnterTarget);
    for (Transform* t = newEnterTarget->transform(); t; t = t->parent()) {
        SceneObject* go = t->sceneObject();
        if (go == commonRoot) break;
        Handle<SceneObject> h(go);
        current.hovered.push_back(h);
        ExecuteOn(go, current, ExecuteEvents::pointerEnterHandler());
        if (!engine::IsAlive(newEnterTarget) || !h) break;
    }
}

// Returns one object that the module reuses. The next call resets it, so the caller must read
// used() before asking again.
AxisEventData& BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone) {
    if (!axis_) axis_ = rt::MakeRef<AxisEventData>();
    axis_->Reset();
    axis_->moveVector = {x, y};
    axis_->moveDir = DetermineMoveDirection(x, y, moveDeadZone);
    return *axis_;
}

BaseEventData& BaseInputModule::GetBaseEventData() {
    if (!base_) base_ = rt::MakeRef<BaseEventData>();
    // Also one shared object: data from an earlier call loses its state here.
    base_->Reset();
    return *base_;
}

// ---- pointer module ----

bool PointerInputModule::GetPointerData(int32_t id, PointerEventData*& data, bool create) {
    // Returns true just when a new entry was made, which callers use to recognise a pointer's
    // first appearance. Without create, an unknown id gives null data and false.
    auto it = m_PointerData.find(id);
    if (it == m_PointerData.end() && create) {
        auto d = rt::MakeRef<PointerEventData>();
        d->pointerId = id;
        // Read before the reference is moved into the map; the entry there keeps the object alive.
        data = d.get();
        m_PointerData.emplace(id, std::move(d));
        return true;
    }
    data = it == m_PointerData.end() ? nullptr : it->second.get();
    return false;
}

void PointerInputModule::RemovePointerData(PointerEventData* data) {
    // Drops the map's reference. A caller that goes on using the data must hold one of its own.
    if (data) m_PointerData.erase(data->pointerId);
}

PointerEventData* PointerInputModule::GetLastPointerEventData(int32_t id) const {
    auto it = m_PointerData.find(id);
    return it == m_PointerData.end() ? nullptr : it->second.get();
}

bool PointerInputModule::IsPointerOverGameObject(int32_t pointerId) {
    PointerEventData* d = GetLastPointerEventData(pointerId);
    // Answers from the hover state of the last processed input; it does no raycast.
    return d && d->pointerEnter;
}

namespace {
// Pointer positions from outside may be anything: a non-finite one is taken
// as far off screen, where no raycaster finds anything.
Vector2 Sane(Vector2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {-1e9f, -1e9f};
    return p;
}
}  // namespace

PointerEventData* PointerInputModule::GetTouchPointerEventData(const Touch& touch, bool& pressed, bool& released) {
    PointerEventData* data = nullptr;
    bool created = GetPointerData(touch.fingerId, data, true);
    data->Reset();
    Vector2 pos = Sane(touch.position);
    // A finger seen for the first time counts as pressed even if its phase is no longer Began, so
    // a touch picked up midway still gets a full press.
    pressed = created || touch.phase == TouchPhase::Began;
    released = touch.phase == TouchPhase::Canceled || touch.phase == TouchPhase::Ended;
    if (created) data->position = pos;
    // Must come before the position is overwritten. A finger going from (100, 200) to (103, 196)
    // gives (3, -4); on a press the delta is zero.
    data->delta = pressed ? Vector2{} : pos - data->position;
    data->position = pos;
    data->button = PointerEventData::InputButton::Left;
    if (touch.phase == TouchPhase::Canceled) {
        // With nothing under it, a cancelled touch still gets its pointer-up in ReleaseOn, but
        // finds no click handler and no drop target.
        data->pointerCurrentRaycast = RaycastResult{};
    } else {
        if (EventSystem* es = eventSystem()) es->RaycastAll(*data, m_RaycastResultCache);
        data->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
        // Emptied after each use, so with no event system FindFirstRaycast sees an empty list and
        // not old hits.
        m_RaycastResultCache.clear();
    }
    return data;
}

PointerInputModule::FramePressState PointerInputModule::StateForMouseButton(int32_t buttonId) {
    BaseInput* in = input();
    bool pressed = in->GetMouseButtonDown(buttonId);
    bool released = in->GetMouseButtonUp(buttonId);
    // Both edges can fall within one frame. Tested first, as otherwise the release would be lost
    // and the button would seem held.
    if (pressed && released) return FramePressState::PressedAndReleased;
    if (pressed) return FramePressState::Pressed;
    if (released) return FramePressState::Released;
    return FramePressState::NotChanged;
}

// Reads the mouse once into the left pointer, raycasts once and copies the outcome to the other
// two buttons. Press and drag fields are not copied, so each button keeps its own press, drag
// target and click count.
void PointerInputModule::GetMousePointerEventData(ButtonState (&out)[3]) {
    PointerEventData* left = nullptr;
    bool created = GetPointerData(kMouseLeftId, left, true);
    left->Reset();
    BaseInput* in = input();
    Vector2 pos = Sane(in->mousePosition());
    // A new pointer starts where the mouse is, so its first delta is zero and not a jump from the
    // origin.
    if (created) left->position = pos;
    left->delta = pos - left->position;
    left->position = pos;
    Vector2 scroll = in->mouseScrollDelta();
    left->scrollDelta = std::isfinite(scroll.x) && std::isfinite(scroll.y) ? scroll : Vector2{};
    left->button = PointerEventData::InputButton::Left;
    if (EventSystem* es = eventSystem()) es->RaycastAll(*left, m_RaycastResultCache);
    left->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
    m_RaycastResultCache.clear();

    auto copy = [&](int32_t id, PointerEventData::InputButton b) {
        PointerEventData* d = nullptr;
        GetPointerData(id, d, true);
        d->Reset();
        d->position = left->position;
        d->delta = left->delta;
        d->scrollDelta = left->scrollDelta;
        d->pointerCurrentRaycast = left->pointerCurrentRaycast;
        d->pointerEnter = left->pointerEnter;
        d->button = b;
        return d;
    };
    // The copies must follow the raycast above, because they take its result from the left
    // pointer.
    PointerEventData* right = copy(kMouseRightId, PointerEventData::InputButton::Right);
    PointerEventData* middle = copy(kMouseMiddleId, PointerEventData::InputButton::Middle);
    out[0] = {PointerEventData::InputButton::Left, StateForMouseButton(0), left};
    out[1] = {PointerEventData::InputButton::Right, StateForMouseButton(1), right};
    out[2] = {PointerEventData::InputButton::Middle, StateForMouseButton(2), middle};
}

void PointerInputModule::ProcessMove(PointerEventData& pointerEvent) {
    // Uses the hit stored by the last raycast; with none, the pointer leaves everything it
    // hovered.
    HandlePointerExitAndEnter(pointerEvent, pointerEvent.pointerCurrentRaycast.gameObject.get());
}

bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold,
                                         bool useDragThreshold) {
    if (!useDragThreshold) return true;
    // Squared lengths again. With a threshold of 10, a move of (6, 8) gives 100 >= 100 and starts
    // the drag, while (6, 7) gives 85 and does not.
    return (pressPos - currentPos).sqrMagnitude() >= threshold * threshold;
}

// Begins a drag once the pointer has moved far enough, then sends a drag event in each frame in
// which the pointer moves. The begin and the first drag event come in the same call.
void PointerInputModule::ProcessDrag(PointerEventData& pointerEvent) {
    if (!pointerEvent.IsPointerMoving() || !pointerEvent.pointerDrag) return;
    EventSystem* es = eventSystem();
    float threshold = es ? float(es->pixelDragThreshold) : 10.0f;
    if (!pointerEvent.dragging &&
        ShouldStartDrag(pointerEvent.pressPosition, pointerEvent.position, threshold, pointerEvent.useDragThreshold)) {
        ExecuteOn(pointerEvent.pointerDrag.get(), pointerEvent, ExecuteEvents::beginDragHandler());
        pointerEvent.dragging = true;
    }
    if (pointerEvent.dragging) {
        // A drag of another object than the pressed one releases the press, without a click.
        if (pointerEvent.pointerPress() != pointerEvent.pointerDrag.get()) {
            // The pressed object gets its pointer-up before it is forgotten. With the press
            // cleared, ReleaseOn later sends it neither a second up nor a click: a button inside a
            // dragged scroll area is let go this way.
            ExecuteOn(pointerEvent.pointerPress(), pointerEvent, ExecuteEvents::pointerUpHandler());
            pointerEvent.eligibleForClick = false;
            pointerEvent.pointerPress(nullptr);
            pointerEvent.rawPointerPress.reset();
        }
        ExecuteOn(pointerEvent.pointerDrag.get(), pointerEvent, ExecuteEvents::dragHandler());
    }
}

void PointerInputModule::ClearSelection() {
    BaseEventData& data = GetBaseEventData();
    // Hover is ended before the map is emptied, since the exit events need each pointer's hovered
    // list.
    for (auto& [id, d] : m_PointerData) HandlePointerExitAndEnter(*d, nullptr);
    m_PointerData.clear();
    if (EventSystem* es = eventSystem()) es->SetSelectedGameObject(nullptr, data);
}

// Drops the selection when the press lands elsewhere, but selects nothing new. A press on a label
// inside the selected field climbs to that field, finds it already selected and leaves it alone.
void PointerInputModule::DeselectIfSelectionChanged(SceneObject* currentOverGo, BaseEventData& pointerEvent) {
    SceneObject* handler = ExecuteEvents::GetEventHandler(currentOverGo, ExecuteEvents::selectHandler());
    EventSystem* es = eventSystem();
    if (es && handler != es->currentSelectedGameObject()) es->SetSelectedGameObject(nullptr, pointerEvent);
}

// ---- standard module ----

void StandaloneInputModule::UpdateModule() {
    // Keeps the two latest positions, whose difference ShouldActivateModule reads as mouse
    // movement.
    lastMousePosition_ = mousePosition_;
    mousePosition_ = Sane(input()->mousePosition());
}

// Any one sign of input is enough: a submit or cancel button, an axis away from zero, mouse
// movement, the left button, a touch or the force flag.
bool StandaloneInputModule::ShouldActivateModule() {
    if (!BaseInputModule::ShouldActivateModule()) return false;
    BaseInput* in = input();
    bool should = forceModuleActive;
    should |= in->GetButtonDown(submitButton);
    should |= in->GetButtonDown(cancelButton);
    should |= !Mathf::Approximately(in->GetAxisRaw(horizontalAxis), 0.0f);
    should |= !Mathf::Approximately(in->GetAxisRaw(verticalAxis), 0.0f);
    should |= (mousePosition_ - lastMousePosition_).sqrMagnitude() > 0.0f;
    should |= in->GetMouseButtonDown(0);
    if (in->touchCount() > 0) should = true;
    return should;
}

void StandaloneInputModule::ActivateModule() {
    // Both positions are set alike, so movement from before the activation is not seen as new.
    mousePosition_ = lastMousePosition_ = Sane(input()->mousePosition());
    EventSystem* es = eventSystem();
    if (!es) return;
    // An existing selection is kept; firstSelectedGameObject serves just when there is none.
    SceneObject* toSelect = es->currentSelectedGameObject();
    if (!toSelect) toSelect = es->firstSelectedGameObject.get();
    es->SetSelectedGameObject(toSelect, GetBaseEventData());
}

void StandaloneInputModule::DeactivateModule() { ClearSelection(); }

// True while this module is the active one of an enabled event system. Asked again after
// deliveries, because a handler may switch off the module, its object or the system.
bool StandaloneInputModule::StillRunning() {
    EventSystem* es = eventSystem();
    return isActiveAndEnabled() && es && es->isActiveAndEnabled() && es->currentInputModule() == this;
}

void StandaloneInputModule::Process() {
    // Sent before the pointer and navigation events. If a handler uses it, no move, submit or
    // cancel follows in this update, so a field that takes the keys itself keeps the selection
    // from wandering.
    bool usedEvent = SendUpdateEventToSelectedObject();
    if (!StillRunning()) return;
    // The mouse is read just when no touch was handled, so one finger does not act twice as touch
    // and mouse.
    if (!ProcessTouchEvents() && StillRunning() && input()->mousePresent()) ProcessMouseEvent();
    if (!StillRunning()) return;
    EventSystem* es = eventSystem();
    if (es && es->sendNavigationEvents) {
        // A used move event in turn holds back submit and cancel.
        if (!usedEvent) usedEvent |= SendMoveEventToSelectedObject();
        if (!usedEvent) SendSubmitEventToSelectedObject();
    }
}

bool StandaloneInputModule::ProcessTouchEvents() {
    BaseInput* in = input();
    if (!in->touchSupported()) return false;
    int32_t count = in->touchCount();
    for (int32_t i = 0; i < count; ++i) {
        Touch touch = in->GetTouch(i);
        bool pressed = false, released = false;
        PointerEventData* pointer = GetTouchPointerEventData(touch, pressed, released);
        rt::Ref<PointerEventData> keep(pointer);  // a handler may clear the module's data
        ProcessTouchPress(*pointer, pressed, released);
        // Returning true here stops the rest of the touches and also keeps the mouse from being
        // processed.
        if (!StillRunning()) return true;
        if (!released) {
            ProcessMove(*pointer);
            ProcessDrag(*pointer);
        } else {
            // ReleaseOn and the hover exit have already run. If the same finger id comes again, it
            // gets new data and counts as a press.
            RemovePointerData(pointer);
        }
    }
    return count > 0;
}

// A press starts the same for touches and the mouse: the drag state is
// reset and a selection elsewhere is dropped.
void StandaloneInputModule::BeginPress(PointerEventData& pe) {
    pe.eligibleForClick = true;
    pe.delta = {};
    pe.dragging = false;
    // Set back to true for every press; a handler of the potential-drag event sent in PressOn can
    // turn it off for this press.
    pe.useDragThreshold = true;
    // The distance that ShouldStartDrag measures runs from this point, not from the last frame.
    pe.pressPosition = pe.position;
    pe.pointerPressRaycast = pe.pointerCurrentRaycast;
    // Comes before pointer-down, so an object that selects itself in its down handler stays
    // selected.
    DeselectIfSelectionChanged(pe.pointerCurrentRaycast.gameObject.get(), pe);
}

// The rest of a press: pointer-down up the hierarchy (else the click
// handler), the click count, the drag candidate.
void StandaloneInputModule::PressOn(PointerEventData& pe) {
    SceneObject* currentOverGo = pe.pointerCurrentRaycast.gameObject.get();
    SceneObject* newPressed = ExecuteUp(currentOverGo, pe, ExecuteEvents::pointerDownHandler());
    // An object with just a click handler still becomes the pressed one; otherwise ReleaseOn would
    // have nothing to match and no click would be sent.
    if (!newPressed) newPressed = ExecuteEvents::GetEventHandler(currentOverGo, ExecuteEvents::pointerClickHandler());
    float time = Time::unscaledTime();
    if (newPressed && newPressed == pe.lastPress.get()) {
        // clickTime still holds the time of the previous press here. A quick third press on the
        // same object raises the count from 2 to 3; a late one, or one on another object, starts
        // again at 1.
        float diff = time - pe.clickTime;
        pe.clickCount = diff < kDoubleClickTime ? pe.clickCount + 1 : 1;
    } else {
        pe.clickCount = 1;
    }
    pe.pointerPress(newPressed);
    pe.rawPointerPress = Handle<SceneObject>(currentOverGo);
    pe.clickTime = time;
    // Looked up on its own, so it may differ from the pressed object: a press on a button in a
    // scroll area can have the area as its drag target. ProcessDrag settles which of the two wins.
    pe.pointerDrag = Handle<SceneObject>(ExecuteEvents::GetEventHandler(currentOverGo, ExecuteEvents::dragHandler()));
    // Sent at the press itself, before any movement, and whether or not a drag follows.
    if (pe.pointerDrag) ExecuteOn(pe.pointerDrag.get(), pe, ExecuteEvents::initializePotentialDrag());
}

// A release: pointer-up on the pressed object, a click when it is released
// over the same handler, else a drop; then the drag ends.
void StandaloneInputModule::ReleaseOn(PointerEventData& pe) {
    SceneObject* currentOverGo = pe.pointerCurrentRaycast.gameObject.get();
    // Goes to the object that was pressed, even if the pointer has since moved off it.
    ExecuteOn(pe.pointerPress(), pe, ExecuteEvents::pointerUpHandler());
    SceneObject* upHandler = ExecuteEvents::GetEventHandler(currentOverGo, ExecuteEvents::pointerClickHandler());
    // A click needs the same handler under the pointer as at the press and a press that no drag
    // has cancelled. A drop is tried just when no click is sent.
    if (pe.pointerPress() && pe.pointerPress() == upHandler && pe.eligibleForClick)
        ExecuteOn(pe.pointerPress(), pe, ExecuteEvents::pointerClickHandler());
    else if (pe.pointerDrag && pe.dragging)
        ExecuteUp(currentOverGo, pe, ExecuteEvents::dropHandler());
    // Cleared after the click and drop events, so their handlers can still read what was pressed.
    pe.eligibleForClick = false;
    pe.pointerPress(nullptr);
    pe.rawPointerPress.reset();
    // The drag target hears of the end after the drop target has received its drop.
    if (pe.pointerDrag && pe.dragging) ExecuteOn(pe.pointerDrag.get(), pe, ExecuteEvents::endDragHandler());
    pe.dragging = false;
    pe.pointerDrag.reset();
}

// Both flags may be set for one touch, and then the full press and release run in a single call.
void StandaloneInputModule::ProcessTouchPress(PointerEventData& pe, bool pressed, bool released) {
    if (pressed) {
        BeginPress(pe);
        SceneObject* currentOverGo = pe.pointerCurrentRaycast.gameObject.get();
        if (pe.pointerEnter.get() != currentOverGo) {
            // A finger does not hover before it touches, so the enter events are sent here, ahead
            // of pointer-down.
            HandlePointerExitAndEnter(pe, currentOverGo);
            pe.pointerEnter = Handle<SceneObject>(currentOverGo);
        }
        PressOn(pe);
    }
    if (released) {
        ReleaseOn(pe);
        // The finger is gone: it leaves everything it hovered.
        HandlePointerExitAndEnter(pe, nullptr);
    }
}

void StandaloneInputModule::ProcessMouseEvent(int32_t) {
    ButtonState buttons[3];
    GetMousePointerEventData(buttons);
    // A handler may lead to ClearSelection, which empties the pointer map; these references keep
    // the three objects valid until the end.
    rt::Ref<PointerEventData> keep[3] = {rt::Ref<PointerEventData>(buttons[0].data),
                                         rt::Ref<PointerEventData>(buttons[1].data),
                                         rt::Ref<PointerEventData>(buttons[2].data)};
    PointerEventData& left = *buttons[0].data;
    currentFocusedGameObject_ = left.pointerCurrentRaycast.gameObject;
    ProcessMousePress(buttons[0]);
    if (!StillRunning()) return;
    ProcessMove(left);
    ProcessDrag(left);
    // The right and middle buttons get presses and drags but no ProcessMove: hover follows the
    // left pointer alone.
    for (int b = 1; b < 3; ++b) {
        if (!StillRunning()) return;
        ProcessMousePress(buttons[b]);
        ProcessDrag(*buttons[b].data);
    }
    if (!StillRunning()) return;
    // Skips the handler search in frames in which the wheel did not turn.
    if (!Mathf::Approximately(left.scrollDelta.sqrMagnitude(), 0.0f)) {
        SceneObject* scrollHandler =
            ExecuteEvents::GetEventHandler(left.pointerCurrentRaycast.gameObject.get(), ExecuteEvents::scrollHandler());
        ExecuteUp(scrollHandler, left, ExecuteEvents::scrollHandler());
    }
}

void StandaloneInputModule::ProcessMousePress(const ButtonState& data) {
    PointerEventData& pe = *data.data;
    // The press is handled before the release, so a button pressed and released within one frame
    // still gives a complete click.
    if (data.PressedThisFrame()) {
        BeginPress(pe);
        PressOn(pe);
    }
    if (data.ReleasedThisFrame()) {
        ReleaseOn(pe);
        // What the pointer is over now may have changed while it was held.
        SceneObject* currentOverGo = pe.pointerCurrentRaycast.gameObject.get();
        if (currentOverGo != pe.pointerEnter.get()) {
            // Two steps on purpose: the first leaves everything hovered, shared parents included,
            // and the second enters the whole new chain afresh.
            HandlePointerExitAndEnter(pe, nullptr);
            HandlePointerExitAndEnter(pe, currentOverGo);
        }
    }
}

bool StandaloneInputModule::SendUpdateEventToSelectedObject() {
    EventSystem* es = eventSystem();
    if (!es || !es->currentSelectedGameObject()) return false;
    BaseEventData& data = GetBaseEventData();
    ExecuteOn(es->currentSelectedGameObject(), data, ExecuteEvents::updateSelectedHandler());
    return data.used();
}

Vector2 StandaloneInputModule::GetRawMoveVector() {
    BaseInput* in = input();
    Vector2 move{in->GetAxisRaw(horizontalAxis), in->GetAxisRaw(verticalAxis)};
    // A non-finite axis counts as not pushed, so it cannot upset the direction and timing tests.
    if (!std::isfinite(move.x)) move.x = 0;
    if (!std::isfinite(move.y)) move.y = 0;
    return move;
}

// Sends a move to the selection when one is due and says whether it was used. Suppose repeatDelay
// is 0.5 and inputActionsPerSecond is 10: a stick held from time 0 moves at 0, 0.5, 0.6 and 0.7.
bool StandaloneInputModule::SendMoveEventToSelectedObject() {
    double time = Time::unscaledTimeAsDouble();
    Vector2 movement = GetRawMoveVector();
    if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f)) {
        // Letting go resets the count, so the next push moves at once without any wait.
        consecutiveMoveCount_ = 0;
        return false;
    }
    // A new press moves at once; held in the same direction the second move
    // waits repeatDelay, later ones 1 / inputActionsPerSecond. A step is due
    // when its time has come to within a microsecond.
    constexpr double kSlack = 1e-6;
    // Directions less than 90 degrees apart count as the same.
    bool similarDir = Vector2::Dot(movement, lastMoveVector_) > 0;
    if (consecutiveMoveCount_ > 0) {
        // The long delay applies just to the second move in one direction. A turn waits the short
        // interval, and a rate of zero or less means no wait.
        double wait = similarDir && consecutiveMoveCount_ == 1
                          ? double(repeatDelay)
                          : (inputActionsPerSecond > 0 ? 1.0 / double(inputActionsPerSecond) : 0.0);
        if (time + kSlack < prevActionTime_ + wait) return false;
    }
    AxisEventData& axis = GetAxisEventData(movement.x, movement.y, 0.6f);
    if (axis.moveDir != MoveDirection::None) {
        EventSystem* es = eventSystem();
        if (es) ExecuteOn(es->currentSelectedGameObject(), axis, ExecuteEvents::moveHandler());
        // A turn starts the count again at 1, so the next move in the new direction waits the full
        // repeatDelay.
        if (!similarDir) consecutiveMoveCount_ = 0;
        ++consecutiveMoveCount_;
        // Recorded even when nothing is selected, so the rhythm of repeats does not depend on the
        // selection.
        prevActionTime_ = time;
        lastMoveVector_ = movement;
    } else {
        // A push inside the dead zone of 0.6 counts as a release for the timing.
        consecutiveMoveCount_ = 0;
    }
    return axis.used();
}

bool StandaloneInputModule::SendSubmitEventToSelectedObject() {
    EventSystem* es = eventSystem();
    if (!es || !es->currentSelectedGameObject()) return false;
    BaseEventData& data = GetBaseEventData();
    BaseInput* in = input();
    if (in->GetButtonDown(submitButton)) ExecuteOn(es->currentSelectedGameObject(), data, ExecuteEvents::submitHandler());
    // Sent even if submit was used in the same frame. The selection is read again, as the submit
    // handler may have changed it.
    if (in->GetButtonDown(cancelButton)) ExecuteOn(es->currentSelectedGameObject(), data, ExecuteEvents::cancelHandler());
    return data.used();
}

}  // namespace engine

DURU_REGISTER_TYPES(RegisterEngineInputModules) {
    using namespace engine;
    // Listed from base to derived. BaseRaycaster is registered here too, while GraphicRaycaster,
    // which names it as its base, registers beside its own code.
    ComponentClass<BaseInput>(m, "OrrinEngine.EventSystems.BaseInput").Base<Behaviour>();
    ComponentClass<BaseInputModule>(m, "OrrinEngine.EventSystems.BaseInputModule").Base<Behaviour>();
    ComponentClass<PointerInputModule>(m, "OrrinEngine.EventSystems.PointerInputModule").Base<BaseInputModule>();
    ComponentClass<StandaloneInputModule>(m, "OrrinEngine.EventSystems.StandaloneInputModule")
        .Base<PointerInputModule>();
    ComponentClass<BaseRaycaster>(m, "OrrinEngine.EventSystems.BaseRaycaster").Base<Behaviour>();
}
