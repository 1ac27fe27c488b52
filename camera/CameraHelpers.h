#pragma once
// Small parts that follow the scene camera: an object that drives the camera
// target, a background camera that mirrors the camera's place in the map, a
// shader keyword switched by size, a perspective camera placed for a view
// height, the name plates' size window, moves onto depth cameras, map points
// reported as they enter and leave the view, direction conversion between
// the role and main cameras, and objects parked while out of view.
// Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "camera/ICamera.h"
#include "core/containers/BestList.h"
#include "core/timers/CustomMonoUpdate.h"
#include "core/timers/MonoActiveList.h"
#include "core/timers/TimerFrame.h"
#include "scene/TitleSystem.h"

namespace engine {
class Camera;
class Transform;
}

namespace BF {

// While enabled and the flag set, the followed target of the current camera
// takes this object's world x and y each frame (late group 2).
class SetCameraTarget : public CustomMonoLateUpdate {
public:
    bool setTargetPosition = false;

protected:
    void CustomLateUpdate() override;
};

// A background camera crossing its own range in step with the scene camera
// crossing the map (late group 2).
class CameraTargetBG : public CustomMonoLateUpdate {
public:
    engine::Camera* mainCamera = nullptr;
    float z = -990;
    float orthographicSize = 0.8f;
    std::optional<xRect> scene_rect;
    engine::Vector2 scale{1, 1};
    float left = 0, right = 0, bottom = 0, top = 0;

    // The centre bounds of an orthographic camera of that size on the
    // current screen inside `rect`.
    static void UpdateShowRect(const engine::Camera& camera, const xRect& rect, float& left, float& right, float& top,
                               float& bottom);
    void UpdateRectImp();
    void ClampCameraPoistion(engine::Vector3& pos);
    void SetCameraPoistion(engine::Vector3 pos);

protected:
    void Awake() override;
    void CustomLateUpdate() override;
};

// Turns a global shader keyword on while the camera is zoomed out beyond
// `cameraSize` (late group 1).
class CameraSizeLOD : public CustomMonoLateUpdate {
public:
    float cameraSize = 5;
    engine::Camera* camera = nullptr;
    std::string lod = "_SPINE_LOD2";
    bool currentOpen = false;
    int late_update_group() const override { return 1; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void CustomLateUpdate() override;

private:
    engine::Camera* used_ = nullptr;
};

// Places a perspective camera so that the plane at its parent's origin fills
// `height` units vertically.
class CameraSizeSetParam : public engine::Behaviour {
public:
    engine::Camera* camera = nullptr;
    float width = 0;
    float height = 0;
    float fieldOfView() const;
    void fieldOfView(float value);
};

// The camera-size window of a name plate: the plate keeps its size up to
// `minSize` and hides past `maxSize` (0: no upper bound).
class FollowCameraSize final : public IFollowCameraSize {
public:
    FollowCameraSize() = default;
    FollowCameraSize(float minSize, float maxSize) : min_(minSize), max_(maxSize) {}
    float minSize() const override { return min_; }
    float maxSize() const override { return max_; }
    void minSize(float value) { min_ = value; }
    void maxSize(float value) { max_ = value; }

private:
    float min_ = 0;
    float max_ = 0;
};

// Moves an object onto a depth camera of the current camera, and back.
class MoveToCamera {
public:
    class Behaviour : public engine::Behaviour {
    public:
        struct TopCamera {
            int32_t layer = 0;
            int32_t topCameraDepth = 0;
        };
        std::optional<TopCamera> topCamera;
        void MoveToTopCamera(int32_t depth);
        void RecoverCamera();

    protected:
        void OnDestroy() override { RecoverCamera(); }
    };
    static void MoveToTopCamera(engine::SceneObject* go, int32_t depth);
    static void RecoverCamera(engine::SceneObject* go);
};

// Reports which points lie in the shown area (scaled 1.2) whenever that area
// changes (late group 1 between Begin and End).
class ListenCameraPoints {
public:
    using OnShow = std::function<void(BestList<int32_t>& shown, BestList<int32_t>& hidden)>;
    ListenCameraPoints(ICamera* mainCamera, std::vector<engine::Vector2>* AllPoints, OnShow onShow);
    ~ListenCameraPoints();
    ListenCameraPoints(const ListenCameraPoints&) = delete;
    ListenCameraPoints& operator=(const ListenCameraPoints&) = delete;

    void Begin();
    void End();
    bool CheckNow();
    void OnlyReFlashShow();

    ICamera* mainCamera;
    std::vector<engine::Vector2>* AllPoints;
    OnShow onShow;
    xRect cameraShowRect;
    std::optional<xRect> last_cameraShowRect;
    BestList<int32_t> showPoints;
    BestList<int32_t> hidePoints;

private:
    TimerFrame::Handle frame_ = nullptr;
};

// Sets a direction given relative to the role camera, as the same direction
// relative to the main camera.
class SceneCamera : public engine::Behaviour {
public:
    engine::Camera* mainCamera = nullptr;
    engine::Camera* roleCamera = nullptr;
    engine::Transform* TempR = nullptr;
    engine::Transform* TempT = nullptr;
    bool isInit = false;

    static engine::Transform* SetTemp(engine::Transform* parent, const std::string& name);
    engine::Vector3 ToObjectDir(engine::Vector2 eulerAngles);
    void SetAngle(engine::Transform* transform, float angle);
    void Init();

protected:
    void Awake() override {
        if (mainCamera && roleCamera) Init();
    }
    virtual void OnAwake() {}
};

// Parks the object far away while its place lies outside the shown area
// (scaled 1.2), and puts it back once it comes into view.
class CameraDisplayRange : public MonoActiveList<CameraDisplayRange>, public IActive {
public:
    static inline float scale_size = 1.2f;
    static inline xRect sCurrentCamera;
    static inline engine::Vector3 HidePosition{2000, 2000, -2000};
    engine::Vector3 sourcePosition;
    engine::Transform* self = nullptr;
    bool currentHide = false;

    // Hooks the shared list's begin-check and removal steps (once).
    static void Install();
    void OnCheck() override;

protected:
    void Awake() override;
    void OnEnable() override;
};

}  // namespace BF
