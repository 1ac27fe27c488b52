#pragma once
// What one guide step points at, and the darkening mask with a hole over it.
//   GuideTarget        a UI rectangle, a scene transform, a world position or
//                      only a callback (tried in that order everywhere), with
//                      the step's presentation options; answers where the
//                      target is on a canvas, how large the hole is and
//                      whether a screen point hits it.
//   GuideTargetObjCom  the objects named for a step, with their ids.
//   GuideOnlyClick     the mask image: a hole tweened from 1500 onto the
//                      target's size; pointer events pass only inside the
//                      target (the IRaycast test the UI raycasters ask).
// Main thread only.
#include <array>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/uitools/UISeams.h"
#include "core/util/UtilityRandom.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/tween/Tween.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Object.h"

namespace engine {
class Camera;
class Canvas;
class Material;
class RectTransform;
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

class UIPanelBase;

enum class GuideStepType { EMPTY = 0, Weak = 1, Strength = 2 };

class GuideTargetObjCom : public rt::Instance {
public:
    std::vector<engine::Handle<engine::SceneObject>> ObjGo;
    std::vector<rt::Object> ObjClass;
    // Instance ids of ObjGo's objects and hash codes of ObjClass's.
    std::unordered_set<int> ObjIdSet;

    // Earlier ids stay in the set until Dispose.
    void SetObj(const std::vector<engine::SceneObject*>& objects);
    void SetObj(const std::vector<rt::Object>& objects);
    bool HasContent() const { return !ObjIdSet.empty(); }
    void Dispose();
};

class GuideTarget : public rt::Instance, public AnyObject {
public:
    GuideTarget();

    int storyId = 0;
    rt::Object storyData;
    engine::Vector2 posOff{0, 0};
    bool IsAperture = true;
    bool IsShowHand = true;
    bool IsObjHand = true;
    bool IsCanClick = true;
    GuideStepType GuideType = GuideStepType::EMPTY;
    rt::Ref<GuideTargetObjCom> ObjGo;
    bool isTransparentMask = false;
    bool IsTween = false;
    float index = 0;
    float acDelayTime = 0;
    float delayTime = 0;
    float maskDelayTime = 0;
    bool cancelRectMask = false;
    float FreeTime = 0;
    bool IsFreeTime = false;
    float ClickRang = 0.5f;
    float MaskSide = 0;
    float MaskBlurSide = 0;
    std::function<void()> handler;
    engine::Handle<engine::Transform> tr;
    engine::Handle<engine::RectTransform> rect;
    engine::Handle<engine::Camera> camera;
    engine::Handle<UIPanelBase> targetTopPanel;
    engine::Handle<engine::Transform> targetWrapBox;
    std::array<engine::Vector3, 4> fourCornersArray{};
    bool hasWorldPosition = false;

    // Bottom-left, top-left, top-right, bottom-right.
    static constexpr std::array<engine::Vector2, 4> FourCornersDirs{
        engine::Vector2{-1, -1}, engine::Vector2{-1, 1}, engine::Vector2{1, 1}, engine::Vector2{1, -1}};

    engine::Vector3 worldPosition() const { return worldPosition_; }
    // Also sets hasWorldPosition.
    void worldPosition(engine::Vector3 p) {
        worldPosition_ = p;
        hasWorldPosition = true;
    }

    // Fluent setters.
    GuideTarget& SetRectData(engine::RectTransform* rect, UIPanelBase* targetTopPanel = nullptr);
    GuideTarget& SetTrData(engine::Transform* tr, engine::Camera* camera,
                           UIPanelBase* targetTopPanel = nullptr);
    GuideTarget& SetPositionData(engine::Vector3 worldPosition, engine::Camera* camera,
                                 UIPanelBase* targetTopPanel = nullptr);
    GuideTarget& SetWrapBox(engine::Transform* targetWrapBox);
    GuideTarget& SetCamera(engine::Camera* c);
    GuideTarget& SetData(std::function<void()> h);
    GuideTarget& SetStoryData(int id, rt::Object data);
    GuideTarget& SetOffData(float rectX, float rectY);
    GuideTarget& SetHandData(bool v) { return Put(IsShowHand, v); }
    GuideTarget& SetIsObjHand(bool v) { return Put(IsObjHand, v); }
    GuideTarget& SetApertureData(bool v) { return Put(IsAperture, v); }
    GuideTarget& SetMaskSide(float v) { return Put(MaskSide, v); }
    GuideTarget& SetMaskBlurSide(float v) { return Put(MaskBlurSide, v); }
    GuideTarget& SetCanClick(bool v) { return Put(IsCanClick, v); }
    GuideTarget& SetIsTween(bool v) { return Put(IsTween, v); }
    GuideTarget& SetIsFreeTime(bool v) { return Put(IsFreeTime, v); }
    GuideTarget& SetFreeTime(float v) { return Put(FreeTime, v); }
    GuideTarget& SetIsTransparentMask(bool v) { return Put(isTransparentMask, v); }
    GuideTarget& SetAcDelayTime(float v) { return Put(acDelayTime, v); }
    GuideTarget& SetDelayTime(float v) { return Put(delayTime, v); }
    GuideTarget& SetMaskDelayTime(float v) { return Put(maskDelayTime, v); }
    GuideTarget& SetCancelRectMask(bool v) { return Put(cancelRectMask, v); }
    GuideTarget& SetClickRang(float v) { return Put(ClickRang, v); }
    GuideTarget& SetIsStrength(bool isStrength);
    bool IsStrength() const { return GuideType == GuideStepType::Strength; }
    // Restarts the step's accumulated delay; the index itself is not kept.
    GuideTarget& SetStepIndex(int index);
    GuideTarget& SetObjGoData(const std::vector<engine::SceneObject*>& objects);
    GuideTarget& SetObjClassData(const std::vector<rt::Object>& objects);

    // Queries.
    float GetMaskSide() const;
    float GetMaskBlurSide() const;
    bool HasMaskBlur() const { return GetMaskSide() > 0; }
    engine::Vector2 Center(const engine::Canvas* canvas) const;
    // corners: the world corners turned into canvas points (z 0); the result
    // is the midpoint of corners 0 and 2.
    engine::Vector2 Center(const engine::Canvas* canvas, std::array<engine::Vector3, 4>*& corners);
    // The same array every time.
    std::array<engine::Vector3, 4>& GetWorldCorners();
    bool RectangleContainsScreenPoint(engine::Vector2 screenPoint, const engine::Camera* eventCamera) const;
    bool Visible() const;
    bool HasHand() const { return rect || tr || hasWorldPosition; }
    bool HasWorldPosition() const { return hasWorldPosition; }
    std::string GetTargetName() const;
    // Back to a reusable blank; worldPosition keeps its value (ignored while
    // hasWorldPosition is false).
    void Dispose();

private:
    template <class T>
    GuideTarget& Put(T& field, T v) {
        field = v;
        return *this;
    }
    // The canvas point of a world position: through the target's camera to
    // the screen, then into the canvas's rectangle, plus posOff.
    engine::Vector2 WorldToScreenPoint(const engine::Canvas* canvas, engine::Vector3 world) const;
    void PanelData(UIPanelBase* panel);

    engine::Vector3 worldPosition_{0, 0, 0};
};

class GuideOnlyClick : public engine::Image, public IRaycast {
public:
    engine::Color orgColor{0, 0, 0, 0.703125f};
    engine::Color hideColor{0, 0, 0, 0.00390625f};
    bool activeSelf = false;

    void SetTarget(rt::Ref<GuideTarget> target);
    GuideTarget* Target() const { return target.get(); }
    void SetActive(bool isShow);
    void SetMaskPosition(engine::Vector2 center);
    // True (the mask takes the event) unless the point hits the target.
    bool IsRaycast(engine::Vector2 screenPoint, engine::Camera* eventCamera) override;
    // The mask's own material: "_Center", "_Slider", "_EdgeBlur".
    engine::Material* MaskMaterial();

protected:
    rt::Ref<GuideTarget> target;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    engine::Tween _tw;
    engine::Vector2 _center{0, 0};
    engine::Handle<engine::Material> own_;
};

}  // namespace BF
