#pragma once
// The UI event system: raycasters, the event system and its selection.
//
// Raycasters register while enabled (and again when their parent or canvas
// hierarchy changes). EventSystem::RaycastAll asks every registered one and
// sorts the hits: higher event-camera depth first across raycasters, then
// higher sort-order and render-order priority, then higher sorting layer,
// sorting order and depth, then smaller distance, then smaller index.
//
// Of the enabled event systems the first enabled one is current and only it
// processes: each Update ticks its input modules, activates the first
// supported module that wants to be active (a change of module takes that
// update), then lets the active module process input. Main thread only.
#include <climits>
#include <cstdint>
#include <vector>

#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/ui/events/EventData.h"

namespace engine {

class Camera;
class BaseInputModule;

class BaseRaycaster : public Behaviour {
public:
    virtual void Raycast(PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
    virtual Camera* eventCamera() const = 0;
    // Both the lowest int unless a raycaster says otherwise.
    virtual int32_t sortOrderPriority() const { return INT_MIN; }
    virtual int32_t renderOrderPriority() const { return INT_MIN; }
    // The topmost raycaster above this one's object (itself when none).
    BaseRaycaster* rootRaycaster() const;

    // The registered raycasters, in registration order (destroyed ones skipped).
    static std::vector<BaseRaycaster*> GetRaycasters();

protected:
    BaseRaycaster() = default;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    const MessageTable* messageTable() const override;
    virtual void OnCanvasHierarchyChanged();
    virtual void OnTransformParentChanged();
    void Reregister();
};

// Orders two hits the way RaycastAll does (true: a before b).
bool RaycastComparer(const RaycastResult& a, const RaycastResult& b);

class EventSystem : public Behaviour {
public:
    // The first enabled event system, or null.
    static EventSystem* current();
    static const std::vector<Handle<EventSystem>>& systems();

    // Pixels a pointer must move from its press before a drag begins.
    int32_t pixelDragThreshold = 10;
    bool sendNavigationEvents = true;
    Handle<SceneObject> firstSelectedGameObject;

    SceneObject* currentSelectedGameObject() const { return selected_.get(); }
    BaseInputModule* currentInputModule() const { return module_.get(); }
    bool alreadySelecting() const noexcept { return selecting_; }
    // Deselects the old object, then selects the new one; a call made while
    // a selection runs is refused (reported).
    void SetSelectedGameObject(SceneObject* selected, BaseEventData& pointer);
    void SetSelectedGameObject(SceneObject* selected);

    void RaycastAll(PointerEventData& eventData, std::vector<RaycastResult>& raycastResults);
    bool IsPointerOverGameObject(int32_t pointerId = -1);
    // Re-reads the input modules on this object.
    void UpdateModules();

    // One update now (what Update does for the current system).
    void Tick();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    friend class BaseInputModule;
    void ChangeEventModule(BaseInputModule* module);
    std::vector<Handle<BaseInputModule>> modules_;
    Handle<BaseInputModule> module_;
    Handle<SceneObject> selected_;
    bool selecting_ = false;
};

}  // namespace engine
