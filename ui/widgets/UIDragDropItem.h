#pragma once
// UIDragDropItem: an item of a scrolling list that can be pulled out onto a
// drag layer while motion along the list still scrolls the list (the drag is
// handed to the scroll view through EventHandler). While lifted, the item's
// graphics drop their soft-mask links so the list's mask no longer clips
// them; putting the item back links them again. It also tells clicks and
// long presses apart: a press that moves more than clickEventRange (a squared
// screen distance) is neither.
//
// The item keeps the press event only while the input module owns it (a shared
// event); a press delivered from a temporary event runs no long-press test.
// Main thread only.
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/objects/Event.h"
#include "engine/objects/RectTransform.h"
#include "engine/render/Camera.h"
#include "engine/ui/controls/ScrollRect.h"
#include "runtime/RefCounted.h"
#include "uiinput/EventHandler.h"

namespace BF {

class GraphicMaterial;

namespace dragdrop {
// The camera that converts screen points on `plane` for a raycast: none for a
// plane whose root canvas is a screen overlay, else the raycast's event camera.
const engine::Camera* PlaneCamera(const engine::RectTransform* plane, const engine::RaycastResult& r);
// Whether both coordinates are finite.
bool Finite(engine::Vector2 p);
}  // namespace dragdrop

class UIDragDropItem : public EventMask {
public:
    using DragFn = std::function<void(engine::Vector2)>;
    using BeginFn = std::function<void()>;

    float longTriger = 0.5f;
    engine::Handle<engine::RectTransform> m_DraggingPlane;
    float clickEventRange = 2;
    bool onlyVerticalDrag = false;
    float verticalDragTrrigerRate = 1;
    bool useLongPress = false;

    engine::Event<> onClick, onLongPress, onPointDown, onPointUp, onBeginDrag, onEndDrag;
    DragFn onDrag;
    BeginFn onBeginUIDrag;

    bool isPress = false, isLongPress = false, hadLongPress = false, isDrag = false;
    float pressTime = 0;
    engine::Handle<engine::RectTransform> rt;
    engine::Handle<engine::Transform> cacheParent;
    engine::Vector2 cachePosition{0, 0};
    engine::Handle<engine::ScrollRect> scrollRect;
    engine::Vector2 pointerPosition{0, 0};
    rt::Ref<engine::PointerEventData> downPointerEventData;

    // Scratch list for the soft-mask walk (main thread only).
    static std::vector<GraphicMaterial*> s_AlphaMaskMaterial;

    bool ignoreCurrentDrag() const noexcept { return ignoreCurrentDrag_; }
    void ignoreCurrentDrag(bool v) noexcept { ignoreCurrentDrag_ = v; }

    // Ends the press and, after a drag, puts the item back under its list
    // parent at the anchored position it had, with its soft masks linked again.
    void ResetPointEvent();

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

protected:
    void Awake() override;
    void OnDisable() override;
    void Update() override;

private:
    // Gives a drag event to the scroll view's object, when there is one.
    void HandToScroll(engine::PointerEventData& e, const engine::EventFunctionBase& kind);
    void Unmask();
    void Relink();
    void PutBack();

    bool ignoreCurrentDrag_ = false;
    bool releasedLongPress_ = false;  // the press just released had a long press
};

}  // namespace BF
