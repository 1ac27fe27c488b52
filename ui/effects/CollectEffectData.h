#pragma once
// A request of the collect effect: where the icons leave from and land, how
// many fly (from the reward amount), their look, timing and path kind, and
// the callback on arrival. The caller builds it; the manager's unit keeps it
// while the icons fly. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "ui/effects/CollectEffectPath.h"

namespace engine {
class RectTransform;
class Transform;
}  // namespace engine

namespace BF {

class CollectEffectData {
public:
    enum class PathMoveType : int32_t { FromToTarget = 0, TargetToFrom = 1 };
    enum class TransType : int32_t { World = 0, UI = 1 };
    enum class EffectRoateType : int32_t { None = 0, RoateZ = 1, RoateY = 2 };
    enum class ShakeTranType : int32_t { UnShake = 0, Shake = 1 };
    static constexpr int32_t DefaultEffectSize = 55;

    // One end point: a transform seen through a camera, or a fixed position.
    class Target {
    public:
        Target(engine::Transform* t, engine::Vector3 offset_, TransType type);
        Target(engine::Vector3 pos, TransType type);

        engine::Transform* transform() const;
        // A transform was given (it may have been destroyed since).
        bool hasTransform() const noexcept { return hasTransform_; }
        // The rect transform of the transform, looked up once; null when none.
        engine::RectTransform* Rect();
        // The point in the local space of `managerRect`: the transform's
        // screen point through its camera (the world camera of its canvas for
        // UI, the scene camera for World), then a local point of the rect
        // through `topCamera`. No camera gives (0, 0, 0); a destroyed
        // transform keeps its last point (logged once).
        engine::Vector3 position(const engine::RectTransform* managerRect, const engine::Object* topCamera);

        engine::Vector3 offset;  // kept; the point does not use it
        TransType transType = TransType::World;
        engine::Vector3 targetPos;

    private:
        engine::Handle<engine::Transform> transform_;
        engine::Handle<engine::RectTransform> rect_;
        bool hasTransform_ = false;
        bool rectLooked_ = false;
        bool goneLogged_ = false;
        engine::Vector3 last_;
    };

    void SetFrom(engine::Transform* from, TransType transType, engine::Vector3 offset, bool needFollow);
    void SetFrom(engine::Vector3 from, TransType transType);
    void SetTarget(engine::Transform* target, TransType transType, engine::Vector3 offset, bool needFollow);
    void SetTarget(engine::Vector3 target, TransType transType);
    void SetCustomIcon(const std::string& iconPath, int64_t amount);
    void SetFlyType(int32_t amount);
    void SetSize(int32_t startSize, int32_t endSize);
    void SetRoate(EffectRoateType roateType, float speed);
    void SetShakenType(ShakeTranType type);
    void SetPathType(CollectEffectPathTools::PathType pathType);
    void SetCallBack(std::function<void()> callBack);
    // moveTime <= 0 (or NaN) gives 2 s.
    void SetMove(float moveTime, PathMoveType moveType);

    bool NeedUpdatePosition = false;
    std::optional<Target> from;
    std::optional<Target> target;
    bool HaveSetTarget = false;
    std::string CustomIconPath;
    int32_t StartSize = DefaultEffectSize;
    int32_t EndSize = DefaultEffectSize;
    float MoveTime = 2.0f;
    PathMoveType MoveType = PathMoveType::FromToTarget;
    CollectEffectPathTools::PathType PathType = CollectEffectPathTools::PathType::None;
    EffectRoateType RoateType = EffectRoateType::None;
    float RoateSpeed = 0;
    bool ShowEffect = true;
    ShakeTranType ShakenType = ShakeTranType::Shake;
    int64_t FlyAmount = 0;
    bool ShowRewardTexture = false;
    std::function<void()> CallBack;
};

}  // namespace BF
