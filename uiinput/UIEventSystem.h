#pragma once
// The framework's event system, input module and raycasters.
//
// EventSystem never updates on its own: ManualUpdate (once per application
// frame) and UpdateNow step it. StandaloneInputModule is the engine's
// standard module with every delivery passing the hook layer
// (EventHandler). GraphicRaycaster finds the graphics of its canvas under
// the pointer with the framework's mask test; UI::Physics2DRaycaster finds
// graphics through 2D colliders; HotRaycaster's behaviour comes from
// callbacks. Main thread only.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/InputModules.h"
#include "engine/ui/events/ScreenBoxes.h"

namespace engine {
class Canvas;
class Graphic;
}  // namespace engine

namespace BF {

class EventSystem : public engine::EventSystem {
public:
    void ManualUpdate() { Tick(); }
    void UpdateNow() { Tick(); }

protected:
    void Update() override {}
};

class StandaloneInputModule : public engine::StandaloneInputModule {
public:
    bool ExecuteOn(engine::SceneObject* target, engine::BaseEventData& data,
                   const engine::EventFunctionBase& f) override;
    engine::SceneObject* ExecuteUp(engine::SceneObject* root, engine::BaseEventData& data,
                                   const engine::EventFunctionBase& f) override;

    // The object the pointer last entered, or null when the id is unknown.
    engine::SceneObject* PointerOverGameObject(int32_t pointerId) const;
    engine::SceneObject* PointerOverScenelet(int32_t pointerId) const { return PointerOverGameObject(pointerId); }
    bool IsPointerOverGameObject(int32_t pointerId, const engine::SceneObject* obj) const;
    using engine::StandaloneInputModule::IsPointerOverGameObject;
    engine::PointerEventData* LastPointerEventData(int32_t pointerId) const { return GetLastPointerEventData(pointerId); }
    // An empty line, then "Pointer:" and the id and the pointer's dump, per pointer.
    std::string toString() const;
    static std::string ToString(const engine::PointerEventData& data);
    static std::string ToName(const engine::SceneObject* go);
};

class GraphicRaycaster : public engine::BaseRaycaster {
public:
    engine::Handle<engine::Canvas> mCanvas;

    void Raycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) override;
    engine::Camera* eventCamera() const override;
    int32_t sortOrderPriority() const override;
    int32_t renderOrderPriority() const override;

protected:
    void Awake() override;

private:
    static std::vector<engine::Graphic*> m_RaycastResults;
    static std::vector<engine::Graphic*> s_SortedGraphics;
    static std::vector<engine::Graphic*> s_Candidates;
    engine::ScreenBoxes boxes_;  // the canvas's graphics whose screen box holds the pointer are tested
};

class HotRaycaster : public engine::BaseRaycaster {
public:
    std::function<void(engine::PointerEventData&, std::vector<engine::RaycastResult>&)> onRaycast;
    engine::Handle<engine::Camera> EventCamera;
    int32_t SortOrderPriority = INT_MAX;
    int32_t RenderOrderPriority = INT_MAX;
    std::function<void()> onEnable, onDisable, onCanvasHierarchyChanged, onTransformParentChanged;

    void Raycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) override;
    engine::Camera* eventCamera() const override { return EventCamera.get(); }
    int32_t sortOrderPriority() const override { return SortOrderPriority; }
    int32_t renderOrderPriority() const override { return RenderOrderPriority; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasHierarchyChanged() override;
    void OnTransformParentChanged() override;
};

// Fills the UI tools' raycaster slots with the framework's GraphicRaycaster,
// and the effect-sorting slot with UIFxRQGraphic.
void InstallRaycasterSlots();

}  // namespace BF

namespace UI {

// One hit of the planar ray query.
struct RaycastHit2D {
    engine::Handle<engine::SceneObject> collider;  // the collider's object
    engine::Vector2 point;
    engine::Vector2 normal;
    float distance = 0;
};

class Physics2DRaycaster : public engine::BaseRaycaster {
public:
    static constexpr int kMaxHits = 10;
    static constexpr float kRayLength = 100;
    // The 2D ray query the physics fills: hits in order into `hits` (at most
    // `maxHits`), the count returned. A zero direction gives the colliders
    // holding the origin.
    using Query = std::function<int(engine::Vector2 origin, engine::Vector2 direction, float length, int32_t layerMask,
                                    RaycastHit2D* hits, int maxHits)>;
    static Query& raycast2D();

    engine::Handle<engine::Camera> m_EventCamera;

    void Raycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) override;
    engine::Camera* eventCamera() const override { return m_EventCamera.get(); }
    // The camera's depth as an int, 16777215 without a camera.
    int32_t depth() const;
    int32_t finalEventMask() const;

protected:
    void Awake() override;

private:
    static RaycastHit2D s_hits[kMaxHits];
};

}  // namespace UI
