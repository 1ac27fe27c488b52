#pragma once
// Name plates pinned to scene objects. Title2DSystem moves plates on one
// screen-space canvas to their targets' projected points each late frame
// (group 2), scaling them with the zoom and parking them off screen while a
// target is hidden, out of the clip range or zoomed out too far;
// Title3DSystem gives each plate a world-space canvas at its target. Targets
// are reached through ITarget; the hot-update code may supply its own. Each
// system's `active` flag is a vote (the panel manager vetoes both under a
// full-screen panel, and on request): a veto hides the 2D canvas's camera,
// and takes the plates' layer from the scene camera and stops the 3D step.
// Registered "BF.Title2DSystem" and "BF.Title3DSystem". Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/containers/BoolValue.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "grids/diamond/IPanelDepth.h"

namespace engine {
class Camera;
class Canvas;
class RectTransform;
class Transform;
class SceneObject;
}  // namespace engine

namespace BF {

class IVirtualZ;

enum class btState : int32_t { Normal = 0, Hide = 1, Destroy = 2 };

// What a plate follows. Hide parks the plate, Destroy unpins it.
class ITarget {
public:
    virtual ~ITarget() = default;
    virtual btState state() = 0;
    // World position of the plate's anchor point.
    virtual engine::Vector3 position() = 0;
    // The key the plate is pinned under; 0 is never pinned.
    virtual int32_t GetInstanceID() = 0;
    // The target's depth-sort object, or null.
    virtual IVirtualZ* z() = 0;
};

// The zoom window of a plate: full size up to `minSize`, smaller beyond it,
// parked from `maxSize` on (0: no window).
class IFollowCameraSize {
public:
    virtual ~IFollowCameraSize() = default;
    virtual float minSize() const = 0;
    virtual float maxSize() const = 0;
};

// The common face of both systems. `activeVote` is the `active` flag,
// `trans` the parent of every plate.
class IBindSys {
public:
    virtual ~IBindSys() = default;
    virtual int32_t Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title,
                         std::shared_ptr<const IFollowCameraSize> followSize) = 0;
    virtual int32_t Bind(engine::Transform* target, engine::RectTransform* title, engine::Vector3 offset) = 0;
    virtual int32_t Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title) = 0;
    virtual bool Remove(int32_t id) = 0;
    virtual BoolValue& activeVote() = 0;
    virtual engine::Transform* trans() = 0;
};

class TitleTarget;

// Follows a transform's world point of `offset`; its state reads the marker
// it puts on the followed object.
class TitleTarget : public ITarget {
public:
    // Added to the followed object; reports the object's life to its target.
    class TT : public engine::Behaviour {
    public:
        TitleTarget* tt() const;

    protected:
        void OnEnable() override;
        void OnDisable() override;
        void OnDestroy() override;

    private:
        friend class TitleTarget;
        // Shared with the target, which clears it when it goes.
        std::shared_ptr<TitleTarget*> link_;
    };

    TitleTarget(int32_t instanceId, engine::Transform* transform, engine::Vector3 offset);
    ~TitleTarget() override;
    TitleTarget(const TitleTarget&) = delete;
    TitleTarget& operator=(const TitleTarget&) = delete;

    void Reset(int32_t instanceId, engine::Transform* transform, engine::Vector3 offset);
    // Final: Destroy, and the marker goes at once.
    void Destroy();

    btState state() override { return state_; }
    engine::Vector3 position() override;
    int32_t GetInstanceID() override { return instanceId; }
    IVirtualZ* z() override { return z_; }
    void z(IVirtualZ* value) { z_ = value; }
    TT* tt() const { return tt_.get(); }

    int32_t instanceId = 0;
    engine::Handle<engine::Transform> transform;
    engine::Vector3 offset;

private:
    friend class TT;
    engine::Handle<TT> tt_;
    btState state_ = btState::Normal;
    IVirtualZ* z_ = nullptr;
    std::shared_ptr<TitleTarget*> link_ = std::make_shared<TitleTarget*>(this);
};

// Follows a transform's world point of `offset` under the transform's id.
class TransformTarget : public ITarget {
public:
    TransformTarget(engine::Transform* t, engine::Vector3 offset);
    btState state() override;
    engine::Vector3 position() override;
    int32_t GetInstanceID() override { return id_; }
    IVirtualZ* z() override { return nullptr; }

    engine::Handle<engine::SceneObject> go;
    engine::Handle<engine::Transform> trans;
    engine::Vector3 offset;

private:
    int32_t id_ = 0;
};

// A fixed point with a state set by its owner.
class FixPosition : public ITarget {
public:
    explicit FixPosition(int32_t id) : instanceId(id) {}
    btState state() override { return state_; }
    void state(btState s) { state_ = s; }
    engine::Vector3 position() override { return position_; }
    void position(engine::Vector3 p) { position_ = p; }
    int32_t GetInstanceID() override { return instanceId; }
    IVirtualZ* z() override { return nullptr; }

    int32_t instanceId = 0;

private:
    btState state_ = btState::Normal;
    engine::Vector3 position_;
};

class Title2DSystem : public CustomMonoLateUpdate, public IBindSys {
public:
    struct Data {
        int32_t id = 0;
        std::shared_ptr<ITarget> target;
        engine::Handle<engine::RectTransform> title;
        std::shared_ptr<const IFollowCameraSize> followSize;
        bool last_show = false;
        bool windowLogged = false;  // the window turned unusable; logged once
    };
    static inline const engine::Vector3 HidePosition{-10000, -10000, -10000};

    Title2DSystem();

    // The camera to project with; when none, the scene camera's tile camera.
    engine::Handle<engine::Camera> mainCamera;
    BoolValue active;

    using IBindSys::Bind;
    int32_t Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title,
                 std::shared_ptr<const IFollowCameraSize> followSize) override;
    int32_t Bind(engine::Transform* target, engine::RectTransform* title, engine::Vector3 offset) override;
    int32_t Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title) override;
    bool Remove(int32_t id) override;
    bool Remove(engine::Transform* target);
    BoolValue& activeVote() override { return active; }
    engine::Transform* trans() override;
    engine::Canvas* canvas() const { return canvas_.get(); }
    engine::Camera* canvasCamera() const { return canvasCamera_.get(); }

    // Pinned ids, and list entries including empty slots.
    size_t pinnedCount() const { return mMaps.size(); }
    size_t listCount() const { return mList.size(); }

protected:
    void Awake() override;
    void CustomLateUpdate() override;

private:
    void Park(Data& d);
    engine::Handle<engine::Canvas> canvas_;
    engine::Handle<engine::Camera> canvasCamera_;
    std::unordered_map<int32_t, Data*> mMaps;
    std::vector<std::unique_ptr<Data>> mList;  // null: an empty slot
    bool loggedNoCamera_ = false;
};

// Each plate on a world-space canvas of its own at the target's position
// (z moved by `zOffset`); with `isSorted`, the plate's canvases take the
// order just above the target's depth-sorted order.
class Title3DSystem : public CustomMonoLateUpdate, public IBindSys {
public:
    // Makes the depth keeper of a plate's canvases (the UI fills it with its
    // panel depths); when empty, the plate's canvases keep their offsets
    // from its first canvas's order.
    using DepthFactory = std::function<std::unique_ptr<IPanelDepth>(engine::SceneObject* plate)>;
    static inline DepthFactory createPanelDepth;

    // Pooled; freeing clears every field.
    struct Data {
        int32_t id = 0;
        std::shared_ptr<ITarget> target;
        engine::Handle<engine::RectTransform> title;
        engine::Handle<engine::Canvas> canvas;
        std::unique_ptr<IPanelDepth> panelDepth;
        std::vector<engine::Handle<engine::Canvas>> childCanvases;  // with a panel depth
        // The canvas's enabled state (true without a canvas); setting it
        // switches the canvas and, with a panel depth, every child canvas.
        bool active() const;
        void active(bool value);
        void Clear();
    };

    Title3DSystem();

    BoolValue active;
    engine::Handle<engine::Camera> worldCamera;
    float zOffset = 0;
    bool isSorted = false;
    bool last_isSorted = false;

    using IBindSys::Bind;
    int32_t Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title,
                 std::shared_ptr<const IFollowCameraSize> followSize) override;
    int32_t Bind(engine::Transform* target, engine::RectTransform* title, engine::Vector3 offset) override;
    int32_t Bind(std::shared_ptr<ITarget> target, engine::RectTransform* title) override;
    bool Remove(int32_t id) override;
    bool Remove(engine::Transform* target);
    BoolValue& activeVote() override { return active; }
    engine::Transform* trans() override;

    size_t pinnedCount() const { return mMaps.size(); }
    size_t listCount() const { return mList.size(); }
    size_t poolCount() const { return pool_.size(); }

protected:
    void CustomLateUpdate() override;

private:
    void Free(std::unique_ptr<Data> d);
    std::unordered_map<int32_t, Data*> mMaps;
    std::vector<std::unique_ptr<Data>> mList;  // null: an empty slot
    std::vector<std::unique_ptr<Data>> pool_;
};

}  // namespace BF
