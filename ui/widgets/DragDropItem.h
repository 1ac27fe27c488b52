#pragma once
// A piece dragged with the point where it was grabbed kept under the pointer.
// While it moves and when it is dropped it reports the drop target under its
// pivot: the first 2D collider (in raycast order, at most 10 hits seen) whose
// object carries a hosted hot component of type "TQ.DeployItem", never the
// piece itself. MoveToPos glides it to a position. Like UIDragDropItem it
// keeps the press event only while the input module owns it. Main thread only.
#include <array>
#include <functional>

#include "engine/physics/Physics.h"
#include "engine/ui/canvas/Graphic.h"
#include "ui/widgets/UIDragDropItem.h"

namespace BF {

class DragDropItem : public EventMask {
public:
    using TargetFn = std::function<void(engine::SceneObject*)>;

    float longTriger = 0.5f;
    engine::Handle<engine::RectTransform> m_DraggingPlane;
    engine::Handle<engine::Graphic> graphic;
    TargetFn MoveCallBack, EndCallBack;
    engine::Event<> onClick, onLongPress, onPointUp;

    bool isPress = false, isLongPress = false, hadLongPress = false;
    float pressTime = 0;
    engine::Vector3 temp{0, 0, 0};
    engine::Handle<engine::Transform> modelPivot;
    static std::array<engine::RaycastHit2D, 10> s_hits;  // scratch (main thread only)
    engine::Vector2 pointerPosition{0, 0};
    rt::Ref<engine::PointerEventData> downPointerEventData;

    // The first collider object under `scenePosition` (a screen point) whose
    // hosted hot component is a "TQ.DeployItem", never the piece itself.
    engine::SceneObject* FindColliderScenelet(engine::Vector3 scenePosition);
    engine::SceneObject* FindColliderGameObject(engine::Vector3 scenePosition) {
        return FindColliderScenelet(scenePosition);
    }
    // Stops the transform's tweens and glides its local position to
    // `targetPos` in `moveTime` seconds; `moveEndCallBack` runs at the end.
    void MoveToPos(engine::Vector3 targetPos, float moveTime, std::function<void()> moveEndCallBack);

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

protected:
    void Update() override;

private:
    // The drop target under the pivot, or null.
    engine::SceneObject* TargetUnderPivot();
    const engine::Camera* GraphicCamera() const;
    void Report(const TargetFn& fn, const char* what);
};

}  // namespace BF
