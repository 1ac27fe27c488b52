#pragma once
// The framework's camera targets and its hook-driven map range. Targets are
// engine objects (the camera holds them through ObjectRef, null once
// destroyed); hot code makes them and hands them to the camera.
#include <functional>

#include "camera/ICameraTarget.h"
#include "camera/IMapRange.h"
#include <memory>
#include <utility>

#include "engine/objects/Object.h"
#include "engine/objects/World.h"

namespace engine {
class Transform;
}

namespace BF {

class ICamera;

// Makes a target or range owned by the engine (destroyed with
// engine::Object::DestroyImmediate, or at the world's end).
template <class T, class... A>
T* MakeCameraObject(A&&... args) {
    return static_cast<T*>(engine::detail::World::Get().AdoptObject(std::make_unique<T>(std::forward<A>(args)...)));
}

// Shared fields of the targets: mode, permissions and hooks.
class CameraTargetBase : public engine::Object, public ICameraTarget {
public:
    MoveMode mode() const override { return mode_; }
    void mode(MoveMode value) override { mode_ = value; }
    bool canDragCamera() const override { return canDragCamera_; }
    void canDragCamera(bool value) override { canDragCamera_ = value; }
    bool canScaleCamer() const override { return canScaleCamer_; }
    void canScaleCamer(bool value) override { canScaleCamer_ = value; }
    bool isCheckRayClick() const override { return isCheckRayClick_; }
    void isCheckRayClick(bool value) override { isCheckRayClick_ = value; }
    float checkOrthographicSize(float value) override { return value; }
    std::function<void(bool)> onDragCamera() const override { return onDragCamera_; }
    void onDragCamera(std::function<void(bool)> value) override { onDragCamera_ = std::move(value); }
    std::function<void()> onClick() const override { return onClick_; }
    void onClick(std::function<void()> value) override { onClick_ = std::move(value); }

protected:
    explicit CameraTargetBase(bool canScale) : engine::Object("CameraTarget"), canScaleCamer_(canScale) {}
    MoveMode mode_ = MoveMode::Smooth;
    bool canDragCamera_ = false;
    bool canScaleCamer_ = false;
    bool isCheckRayClick_ = false;
    std::function<void(bool)> onDragCamera_;
    std::function<void()> onClick_;
};

// A position held in the object; dragging also asks `canDrag`.
class CameraTarget : public CameraTargetBase {
public:
    CameraTarget(std::function<bool()> canDrag = nullptr, std::function<float(float)> onCheckOrthographicSize = nullptr)
        : CameraTargetBase(false), canDrag(std::move(canDrag)), onCheckOrthographicSize(std::move(onCheckOrthographicSize)) {}
    engine::Vector2 targetPosition() const override { return position_; }
    void targetPosition(engine::Vector2 value) override { position_ = value; }
    using CameraTargetBase::canDragCamera;
    bool canDragCamera() const override { return canDragCamera_ && (!canDrag || canDrag()); }
    float checkOrthographicSize(float value) override {
        return onCheckOrthographicSize ? onCheckOrthographicSize(value) : value;
    }
    engine::Vector2 position_;
    std::function<bool()> canDrag;
    std::function<float(float)> onCheckOrthographicSize;
};

// A position read and written through the two actions.
class CameraTargetAction : public CameraTargetBase {
public:
    CameraTargetAction(std::function<engine::Vector2()> get, std::function<void(engine::Vector2)> set)
        : CameraTargetBase(true), set(std::move(set)), get(std::move(get)) {}
    engine::Vector2 targetPosition() const override { return get ? get() : engine::Vector2{}; }
    void targetPosition(engine::Vector2 value) override {
        if (set) set(value);
    }
    float checkOrthographicSize(float value) override {
        return onCheckOrthographicSize ? onCheckOrthographicSize(value) : value;
    }
    std::function<void(engine::Vector2)> set;
    std::function<engine::Vector2()> get;
    std::function<float(float)> onCheckOrthographicSize;
};

// The transform's world x, y; writing puts it at (x, y, 0). Any asked size
// answers 100.
class TransformCameraTarget : public CameraTargetBase {
public:
    explicit TransformCameraTarget(engine::Transform* transform) : CameraTargetBase(false), transform(transform) {}
    engine::Vector2 targetPosition() const override;
    void targetPosition(engine::Vector2 value) override;
    float checkOrthographicSize(float) override { return 100; }
    engine::Transform* transform;
};

// The root's world x, y; writing puts it at (x, y, 0).
class TransTarget : public CameraTargetBase {
public:
    explicit TransTarget(engine::Transform* root) : CameraTargetBase(false), root(root) {}
    engine::Vector2 targetPosition() const override;
    void targetPosition(engine::Vector2 value) override;
    engine::Transform* root;
};

// A diamond map: lower corner (0, 0), upper (0, height), widest at half
// height. With isCheckTP a written x is clamped into the diamond's row; sizes
// stay within the scales of 0.005 x the camera's pixel height.
class IsoCameraTarget : public CameraTargetBase {
public:
    IsoCameraTarget(float width, float height, ICamera* camera)
        : CameraTargetBase(true), width(width), height(height), camera(camera) {}
    engine::Vector2 targetPosition() const override { return position_; }
    void targetPosition(engine::Vector2 value) override;
    float checkOrthographicSize(float value) override;
    float width, height;
    ICamera* camera;
    bool isCheckTP = false;
    engine::Vector2 position_;
    float minCameraScale = 0.8f;
    float maxCameraScale = 1.25f;
};

// A map range whose operations call hooks; the owner fills sceneRect in place.
class MapRangeAction : public engine::Object, public IMapRange {
public:
    MapRangeAction() : engine::Object("MapRangeAction") {}
    engine::Transform* root() override { return root_; }
    void root(engine::Transform* value) { root_ = value; }
    void ShowPosition(engine::Vector2 pos) override {
        if (onShowPosition) onShowPosition(pos);
    }
    void ShowAll() override {
        if (onShowAll) onShowAll();
    }
    bool isLoaded() override { return isLoaded_; }
    void isLoaded(bool value) { isLoaded_ = value; }
    void BeginBattle() override {
        if (onBeginBattle) onBeginBattle();
    }
    void EndBattle() override {
        if (onEndBattle) onEndBattle();
    }
    xRect& scene_rect() override { return sceneRect; }

    std::function<void(engine::Vector2)> onShowPosition;
    std::function<void()> onShowAll, onBeginBattle, onEndBattle;
    xRect sceneRect{0, 0, 0, 0};

private:
    engine::Transform* root_ = nullptr;
    bool isLoaded_ = false;
};

}  // namespace BF
