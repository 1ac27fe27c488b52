#pragma once
// The UI side of a model view: a model (IRT, supplied by hot modules)
// renders itself into a texture that a raw image shows, with an optional
// mirrored reflection below it fading out and a ripple effect beneath;
// horizontal drags turn the model and a click plays it. Panels end their
// views when hidden (IRTInterface). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "camera/IRT.h"
#include "camera/IRTInterface.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/ui/events/ExecuteEvents.h"

namespace engine {
class Canvas;
class Graphic;
class Material;
class RawImage;
class SceneObject;
}  // namespace engine

namespace BF {

class IAsset;

class RTInterface : public engine::Behaviour,
                    public IRTInterface,
                    public engine::IPointerClickHandler,
                    public engine::IBeginDragHandler,
                    public engine::IDragHandler,
                    public engine::IEndDragHandler,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler {
public:
    static inline engine::Handle<engine::Material> defaultReflectionMaterial;
    static inline IAsset* reflectionMaterialAsset = nullptr;
    static inline IAsset* reflectionEffectAsset = nullptr;

    float _scale_ = 1;
    std::optional<engine::Vector3> _startScale_;
    bool useDrag = true;
    bool usePointerClick = true;
    engine::Handle<engine::Material> reflectionMat;
    bool isOpenReflection = true;
    engine::Handle<engine::RawImage> rawImage;     // shows the model's texture
    engine::Handle<engine::Graphic> inputGraphic;  // takes clicks and drags
    float animSpeed = 1;
    engine::Handle<engine::Canvas> rawImageCanvas;
    engine::Handle<engine::Canvas> reflectionCanvas;
    engine::Handle<engine::SceneObject> reflectionEffect;
    engine::Handle<engine::Behaviour> gradient;
    std::function<bool()> OnClick;
    bool isDraging = false;
    engine::Vector3 inputPos;
    std::function<void(float)> onDrag;

    // Loads the reflection material "UIReflection" and the effect template
    // "UI_bowen_01", both kept for the life of the process.
    static void Init();

    // Shows the model: its Load completion puts the texture into the images
    // and the view image appears one frame later. The model already shown:
    // nothing; on a disabled view no model is held.
    void BeginRT(std::shared_ptr<IRT> rtc, float delta = 0);
    void EndRT() override;

    const std::shared_ptr<IRT>& rtc() const noexcept { return rtc_; }
    engine::RawImage* Reflection() const;

    float scale() const noexcept { return _scale_; }
    void scale(float value);
    engine::Vector3 startScale();
    float smooth() const noexcept { return smooth_; }
    void smooth(float value) noexcept { smooth_ = value; }
    float uvScale() const noexcept { return uvScale_; }
    void uvScale(float value) noexcept { uvScale_ = value; }
    float reflectionPositionY() const;
    void reflectionPositionY(float value);
    float refreshSizeY() const;
    void SetRefreshSizeY(float y);
    engine::Vector2 effectPosition() const;
    void SetEffectPosition(float x, float y);
    float refreshTopAlpha() const;
    void refreshTopAlpha(float value);
    float refreshBottomAlpha() const;
    void refreshBottomAlpha(float value);

    void OnPointerClick(engine::PointerEventData& eventData) override;
    void OnBeginDrag(engine::PointerEventData& eventData) override;
    void OnDrag(engine::PointerEventData& eventData) override;
    void OnEndDrag(engine::PointerEventData& eventData) override;
    void OnPointerDown(engine::PointerEventData&) override {}
    void OnPointerUp(engine::PointerEventData&) override {}

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void CreateReflection();
    void OnTexture(uint64_t serial, const std::shared_ptr<IRT>& model, engine::Texture* texture, float delta);
    float ViewWidth() const;
    float ViewHeight() const;

    std::shared_ptr<IRT> rtc_;
    uint64_t loadSerial_ = 0;      // counts up at every BeginRT and EndRT
    uint64_t answeredSerial_ = 0;  // the load whose texture arrived
    float smooth_ = 0.5f;
    float uvScale_ = 1;
    engine::Handle<engine::RawImage> reflection_;
};

}  // namespace BF
