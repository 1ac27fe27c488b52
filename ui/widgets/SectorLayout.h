#pragma once
// A layout group that places its children on an arc (Sector) or spread
// evenly over a full circle (Hypodispersion), `_radius` from its centre,
// starting at `_initAngle` degrees (0 to the right, counter-clockwise).
// Children are centred on their anchor and pivot (their size kept) and
// driven by the group's tracker. Its minimum size is `_radius` on both
// axes; its preferred size the box around the placed children.
//
// Values that are no numbers (radius, angles, arc length), and an arc
// length kept over a radius of 0, place nothing or stack the children, with
// one logged error. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/ui/layout/LayoutGroup.h"
#include "ui/widgets/LayoutChildren.h"

namespace BF {

class SectorLayout : public engine::LayoutGroup {
public:
    enum class LayoutMode : int32_t { Sector = 0, Hypodispersion = 1 };

    // Stored.
    LayoutMode _mode = LayoutMode::Sector;
    float _radius = 200.0f;
    float _initAngle = 180.0f;
    bool _keepRadLen = false;
    float _keepRadLenVal = 200.0f;
    float _sectorAngle = 100.0f;
    bool _sectorAlignCenter = false;
    bool _sectorClockwise = false;

    LayoutMode Mode() const noexcept { return _mode; }
    void Mode(LayoutMode v);
    float Radius() const noexcept { return _radius; }
    void Radius(float v);
    float InitAngle() const noexcept { return _initAngle; }
    void InitAngle(float v);
    float SectorAngle() const noexcept { return _sectorAngle; }
    void SectorAngle(float v);

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    // Collects the children afresh and places them.
    void CalculateRadial();

    static constexpr float kDeg2Rad = 0.017453292f;

protected:
    void OnEnable() override;

private:
    void Sector();
    void Hypodispersion();
    void Place(float start, float step);
    // The box around the placed children (x: width, y: height).
    engine::Vector2 ChildBox() const;

    // Whether the tracker drives exactly the collected children, in order.
    bool TrackerHolds() const;

    std::vector<int32_t> trackedIds_;  // the children the tracker drives, in order
    bool track_ = true;
    LogOnce logged_;
};

}  // namespace BF
