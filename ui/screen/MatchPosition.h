#pragma once
// Placement of popups and of border markers.
//   MatchPosition  puts a popup beside the point the player pressed (its
//                  top-left corner there), kept inside the screen, or beside
//                  the previous popup.
//   TowardTarget   an arrow at the screen border pointing at a scene
//                  position out of view, with the distance beside it; it
//                  avoids the registered rect ranges and reacts only to camera
//                  moves or zooms.
// Positions are canvas units from the screen centre unless named otherwise.
// A canvas scale factor of 0 (or no canvas) leaves the element as it is,
// logged once per component. Main thread only.
#include <optional>
#include <string>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Message.h"
#include "engine/objects/Object.h"
#include "ui/screen/ScreenAdapt.h"

namespace engine {
class Canvas;
class Graphic;
class RectTransform;
class Text;
}  // namespace engine

namespace BF {

// The edges of a placed popup (MatchPosition::Border).
struct MatchPositionBorder {
    MatchPositionBorder() = default;
    explicit MatchPositionBorder(const engine::RectTransform* rect);
    engine::Vector2 Size{0, 0};
    engine::Vector3 Center{0, 0, 0};
    float Left = 0, Right = 0, Top = 0, Bottom = 0;
};

class MatchPosition : public engine::Behaviour {
public:
    using Border = MatchPositionBorder;

    engine::Vector3 m_offset{0, 0, 0};
    bool basedOnLast = false;
    std::optional<engine::Vector3> InputPos;

    static inline Border LastBorder;
    static inline std::optional<engine::Vector3> NextInputMousePosition;
    // Place the next popup beside the previous one, once.
    static inline bool nextOneTimeBasedOnLast = false;

    engine::Vector3 Offset() const { return m_offset; }
    void Offset(engine::Vector3 v) { m_offset = v; }
    // Its rect transform, anchored and pivoted at (0.5, 0.5) on first use.
    engine::RectTransform* TargeTrans();
    engine::Canvas* Canvas() const;

    static void SetNextAnchoredPosition(engine::Vector3 nextPosition) {
        NextInputMousePosition = nextPosition;
    }
    void MatchLocalPosition();
    static void ResetStatics();

protected:
    void OnEnable() override { Place(); }
    void OnDisable() override;
    const engine::MessageTable* messageTable() const override;
    void OnRectTransformDimensionsChange();

private:
    // Out of sight, one frame for the layout, then MatchLocalPosition.
    void Place();
    engine::Handle<engine::RectTransform> m_TargeTrans;
    engine::RoutineHandle task_{};
    detail::LogOnce bad_;
};

class TowardTarget : public CustomMonoUpdate {
public:
    engine::Vector2 worldPosition{0, 0};
    engine::Handle<engine::RectTransform> root;
    engine::Handle<engine::Graphic> toward;
    engine::Handle<engine::Text> distance;
    float zeroAngle = -41.5f;
    engine::Vector2 last_cameraPosition{0, 0};
    engine::Vector2 last_viewPort2SceneSize{0, 0};

    static inline engine::Vector2 HidePosition{-10000, -10000};

    // Degrees in [0, 360) counter-clockwise from +x of a unit vector.
    static float Angle(engine::Vector2 dir);
    // "N2" kilometres with "公里" from 1000 on, else "{0}米" of the integer part.
    static std::string ToDistance(float value);
    static float Tan(float value);

protected:
    void CustomUpdate() override;

private:
    detail::LogOnce bad_;
};

}  // namespace BF
