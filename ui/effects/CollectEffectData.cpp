/*
 * Holds one request for flying icons and turns its two end points into positions local to the
 * manager's rect. The Set calls store values, a later call replacing what an earlier one left. An
 * end point is worked out again at each position call, so a moving transform can be followed.
 * SetFrom and SetTarget write the same NeedUpdatePosition flag, so their order matters.
 */
#include "ui/effects/CollectEffectData.h"

#include <cmath>

#include "app/host/App.h"
#include "camera/ICamera.h"
#include "core/log/Log.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/canvas/RectTransformUtility.h"

namespace BF {

using engine::Vector3;

CollectEffectData::Target::Target(engine::Transform* t, Vector3 offset_, TransType type)
    : offset(offset_), transType(type), transform_(t), hasTransform_(t != nullptr) {}

CollectEffectData::Target::Target(Vector3 pos, TransType type) : transType(type), targetPos(pos) {}

engine::Transform* CollectEffectData::Target::transform() const {
    return transform_.get();
}

engine::RectTransform* CollectEffectData::Target::Rect() {
    // The flag is set before the cast, so a transform that is no RectTransform is not cast again
    // on later calls.
    if (!rectLooked_) {
        rectLooked_ = true;
        rect_ = dynamic_cast<engine::RectTransform*>(transform_.get());
    }
    return rect_.get();
}

Vector3 CollectEffectData::Target::position(const engine::RectTransform* managerRect,
                                            const engine::Object* top) {
    // A fixed point is returned as given, with no camera step, so it has to be in the rect's local
    // space already.
    if (!hasTransform_) return targetPos;
    engine::Transform* t = transform_.get();
    // hasTransform_ stays true after the transform dies, which tells a destroyed one from one
    // never given.
    if (!t) {
        if (!goneLogged_) {
            goneLogged_ = true;
            Log::Warning("CollectEffectData: an end point's transform was destroyed; its last point stands");
        }
        return last_;
    }
    const engine::Camera* cam = nullptr;
    if (transType == TransType::UI) {
        if (auto* canvas = t->sceneObject()->GetComponentInParent<engine::Canvas>(true))
            cam = canvas->rootCanvas() ? canvas->rootCanvas()->worldCamera() : canvas->worldCamera();
    } else if (transType == TransType::World) {
        App* app = App::my();
        ICamera* c = app ? app->currentCamera() : nullptr;
        cam = c ? c->mainCamera() : nullptr;
    }
    // This also overwrites last_, so a transform destroyed right after a call without a camera
    // stands at (0, 0, 0).
    if (!cam) return last_ = Vector3(0, 0, 0);
    // Screen space is the link between the two cameras: one sees the transform, the other maps the
    // screen point into the rect.
    const Vector3 screen = cam->WorldToScreenPoint(t->position());
    engine::Vector2 local;
    engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        managerRect, {screen.x, screen.y}, dynamic_cast<const engine::Camera*>(top), local);
    return last_ = Vector3(local.x, local.y, 0);
}

void CollectEffectData::SetFrom(engine::Transform* f, TransType transType, Vector3 offset, bool needFollow) {
    from.emplace(f, offset, transType);
    // The last writer wins: true here followed by a transform SetTarget with false leaves
    // following off.
    NeedUpdatePosition = needFollow;
}

void CollectEffectData::SetFrom(Vector3 f, TransType transType) {
    from.emplace(f, transType);
    // A fixed start turns following off even if an earlier SetTarget asked for it.
    NeedUpdatePosition = false;
}

void CollectEffectData::SetTarget(engine::Transform* t, TransType transType, Vector3 offset,
                                  bool needFollow) {
    target.emplace(t, offset, transType);
    HaveSetTarget = true;
    NeedUpdatePosition = needFollow;
}

void CollectEffectData::SetTarget(Vector3 t, TransType transType) {
    target.emplace(t, transType);
    // NeedUpdatePosition is left alone here, unlike in the transform overload.
    HaveSetTarget = true;
}

void CollectEffectData::SetCustomIcon(const std::string& iconPath, int64_t amount) {
    CustomIconPath = iconPath;
    ShowRewardTexture = true;
    FlyAmount = amount;
}

void CollectEffectData::SetFlyType(int32_t amount) {
    ShowRewardTexture = false;
    FlyAmount = amount;
}

void CollectEffectData::SetSize(int32_t startSize, int32_t endSize) {
    StartSize = startSize;
    EndSize = endSize;
}

void CollectEffectData::SetRoate(EffectRoateType roateType, float speed) {
    RoateType = roateType;
    RoateSpeed = speed;
}

void CollectEffectData::SetShakenType(ShakeTranType type) {
    ShakenType = type;
}
void CollectEffectData::SetPathType(CollectEffectPathTools::PathType pathType) {
    PathType = pathType;
}
void CollectEffectData::SetCallBack(std::function<void()> callBack) {
    CallBack = std::move(callBack);
}

void CollectEffectData::SetMove(float moveTime, PathMoveType moveType) {
    MoveType = moveType;
    // An infinite time passes this test; CollectEffectUnit::CalculatePath replaces it later.
    MoveTime = moveTime > 0 ? moveTime : 2.0f;
}

}  // namespace BF
