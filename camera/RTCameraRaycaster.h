#pragma once
// A UI raycaster on the image that shows a camera's render texture: a
// pointer on the image is mapped into the pixel space of that camera and
// handed to further raycasters there, so UI drawn inside the texture can be
// pressed. Hits those raycasters append are reported as this raycaster's,
// at the image canvas's sorting. Main thread only.
#include <array>
#include <functional>
#include <vector>

#include "engine/math/Vector.h"
#include "engine/ui/events/EventSystem.h"
#include "runtime/Collections.h"

namespace engine {
class Camera;
class Graphic;
class RectTransform;
}  // namespace engine

namespace BF {

class RTCameraRaycaster : public engine::BaseRaycaster {
public:
    engine::Handle<engine::Graphic> mGraphic;
    static inline std::array<engine::Vector3, 4> fourCornersArray{};
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    engine::Handle<engine::Camera> rtCamera;
    rt::ListOf<engine::Handle<engine::BaseRaycaster>> baseRaycasters;  // may be null
    // Filled by the view that owns the image; held but not consulted here.
    std::function<bool(engine::Vector3)> isCanRaycast;
    bool useTargetTexture = true;

    // The screen pixels of the rectangle's bottom-left (xMin, yMin) and
    // top-right (xMax, yMax) world corners through `worldCamera` (null for
    // an overlay canvas: world x and y are pixels). Zero for a null rectangle.
    static void GetRectScreen(const engine::RectTransform* rect, const engine::Camera* worldCamera,
                              float& xMin, float& yMin, float& xMax, float& yMax);

    void Raycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) override;
    // A fresh pointer event at `position` through every inner raycaster: no
    // mapping, no rewriting.
    void Raycast(engine::Vector2 position, std::vector<engine::RaycastResult>& results);
    // The world camera of the graphic's canvas.
    engine::Camera* eventCamera() const override;

    // Maps a screen position into the texture camera's pixels with the
    // rectangle last computed; false when it lies outside (edges inside)
    // or the rectangle is empty.
    bool MapToTexture(engine::Vector2 position, engine::Vector2& mapped) const;

protected:
    void Awake() override;

private:
    bool HasInner() const;
    // Each inner raycaster, from a copy of the list held by handle: they may
    // edit the list or destroy each other.
    void RunInner(engine::PointerEventData& data, std::vector<engine::RaycastResult>& results);
    std::vector<engine::Handle<engine::BaseRaycaster>> scratch_;  // the running walk's copy
    bool running_ = false;
};

}  // namespace BF
