#pragma once
// Waypoint paths. Path turns a progress from 0 to 1 into a point along
// straight segments (Linear, already at constant speed) or a Catmull-Rom
// spline (CatmullRom; ConvertToConstantPathPerc maps a progress to constant
// speed through a length table). A closed path runs on from the last
// waypoint back to the first without repeating it in `points`; evaluation
// reads it as one more waypoint (the list itself is never edited).
//
// Caches: a linear path rebuilds its fraction table on every Check, so it
// always follows its waypoints; a Catmull-Rom path keeps its tables until
// SetDirty. Lists too short for an operation raise
// rt::IndexOutOfRangeException (an empty linear path, one waypoint on an
// open linear path inside 0..1, a closed linear path of one waypoint, any
// Catmull-Rom refresh below 2 waypoints); a NaN progress raises
// rt::ArgumentException. A negative Catmull-Rom progress takes segment 0.
// Main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "anim/AnimatorSet.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "runtime/Collections.h"

namespace zel::Animator {

struct ControlPoint {
    engine::Vector3 a;
    engine::Vector3 b;
    ControlPoint(engine::Vector3 a_, engine::Vector3 b_) : a(a_), b(b_) {}
    friend ControlPoint operator+(const ControlPoint& c, engine::Vector3 v) { return {c.a + v, c.b + v}; }
    std::string ToString() const;
};

class Path final : public rt::Instance {
public:
    // Samples of the length table are capped at this many (with the
    // subdivisions lowered to fit).
    static constexpr int64_t MaxSamples = 1 << 22;

    rt::ListOf<engine::Vector3> points = rt::ListOf<engine::Vector3>::New();
    PathType pathType = PathType::Linear;
    bool isClosed = false;
    int32_t subdivisionsXSegment = 10;
    // Catmull-Rom: length of each segment (entry 0 is 0), 10 samples each.
    std::vector<float> wpLengths;

    engine::Vector3 GetPoint(float perc);
    float ConvertToConstantPathPerc(float perc);
    // The waypoints changed: rebuild the caches.
    void SetDirty() { RefreshCache(); }
    // Rebuilds the caches when they look missing.
    void Check();
    // Appends the outline's x and y: Catmull-Rom n x subdivisions + 1 points
    // by raw progress, linear the waypoints once.
    void GetAllPoints(std::vector<engine::Vector2>& out);
    rt::Ref<Path> Clone() const;
    float Length() const noexcept { return length_; }

    // One Catmull-Rom segment from wps[0] to wps[1] with the points before and after.
    static engine::Vector3 GetPoint2(float t, const engine::Vector3 (&wps)[2], const engine::Vector3 (&controlPoints)[2]);
    static engine::Vector3 CatmullRom(const engine::Vector3& p0, const engine::Vector3& p1, const engine::Vector3& p2,
                                      const engine::Vector3& p3, float t);
    // The progress whose sample length first exceeds `target`: by binary
    // search over the (never decreasing) length table, and by the plain walk
    // from the start; both answer the same. 1 when no entry is larger.
    static float LookUpConstantPerc(std::span<const float> times, std::span<const float> lengths, float target);
    static float WalkConstantPerc(std::span<const float> times, std::span<const float> lengths, float target);

    // The caches, read-only (tests and benchmarks).
    const std::vector<float>* percs() const noexcept { return percs_ ? &*percs_ : nullptr; }
    const std::vector<float>& timesTable() const noexcept { return timesTable_; }
    const std::vector<float>& lengthsTable() const noexcept { return lengthsTable_; }
    std::span<const engine::Vector3> controlPoints() const noexcept { return controlPoints_; }

private:
    void RefreshCache();
    void ResetPercs();
    void ResetControlPoint();
    void ResetWPLengths();
    void RefreshLength();
    int32_t Subdivisions();
    size_t Count() const noexcept { return points ? points.Count() : 0; }
    // Waypoints with the closing one counted when closed.
    size_t ClosedCount() const noexcept;
    engine::Vector3 At(size_t i) const;  // the closing index reads waypoint 0
    engine::Vector3 LinearPoint(float perc);
    engine::Vector3 CatmullRomPoint(float perc);
    [[noreturn]] void TooShort(const char* what) const;

    float length_ = 0.0f;
    std::vector<engine::Vector3> controlPoints_;
    std::vector<float> timesTable_;
    std::vector<float> lengthsTable_;
    std::optional<std::vector<float>> percs_;
};

class TweenPath final : public engine::Behaviour {
public:
    rt::Ref<Path> path = rt::New<Path>();

    // A point in the path's own coordinates; constant speed for a
    // Catmull-Rom path when lengthPerc.
    engine::Vector3 GetPoint(float perc, bool lengthPerc);
    int32_t pointCount() const noexcept { return path ? static_cast<int32_t>(path->points.Count()) : 0; }
    bool isClosedPath() const noexcept { return path && path->isClosed; }
    rt::ListOf<engine::Vector3> wps() const { return path ? path->points : rt::ListOf<engine::Vector3>(); }
    PathType pathType() const noexcept { return path ? path->pathType : PathType::Linear; }

    engine::Vector3 localPointToWorld(engine::Vector3 local) const;
    engine::Vector3 worldPointToLocal(engine::Vector3 world) const;
    std::vector<engine::Vector3> toWorldPoint(bool isClosed) const;
    void toWorldPoint(bool isClosed, std::vector<engine::Vector3>& out) const;
    void toWorldPoint(bool isClosed, std::vector<engine::Vector2>& out) const;
    void SaveToWorldPosition();

private:
    Path& Live() const;
};

class PathMoveStep : public StepBase {
public:
    engine::Handle<TweenPath> path;
    bool isLengthPerc = true;

    void ResetToStart(Target& target, int32_t i, int32_t n) override;
    void ResetToEnd(Target& target, int32_t i, int32_t n) override;
    void SetProgress(Target& target, int32_t i, float progress, int32_t n) override;

protected:
    virtual void Place(Target& target, const engine::Vector3& p);
    engine::Vector3 PointAt(float perc);
};

// The same along the target's rect transform (3D anchored position).
class RTPathMoveStep final : public PathMoveStep {
protected:
    void Place(Target& target, const engine::Vector3& p) override;
};

class TargetMoveStep final : public StepBase {
public:
    class Data final : public rt::Instance {
    public:
        engine::Handle<engine::Transform> from;
        engine::Handle<engine::Transform> to;
        bool isFixedZ = false;
        float fixedZ = 0.0f;
        bool isCurve = false;
        rt::Ref<engine::AnimationCurve> curve;
        std::optional<engine::Vector3> runingFromPoint;

        void ResetToStart(Target& target);
        void ResetToEnd(Target& target);
        void SetProgress(Target& target, float progress);
        void CheckZ(Target& target) const;
    };
    rt::ArrayOf<rt::Ref<Data>> datas;
    bool isSetStart = true;

    void ResetToStart(Target& target, int32_t i, int32_t n) override;
    void ResetToEnd(Target& target, int32_t i, int32_t n) override;
    void SetProgress(Target& target, int32_t i, float progress, int32_t n) override;

private:
    rt::Ref<Data> DataAt(int32_t i) const;
};

}  // namespace zel::Animator
