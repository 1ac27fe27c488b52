#pragma once
// BlurMaskTexture: a post effect that blurs a camera's picture through a
// mask. It sits in the blur-mask slot of the camera's bloom effect, which
// draws the picture through RenderImage each frame while this component is
// enabled and learns of its switching through onEnable. Main thread only.
#include <cstdint>
#include <functional>

#include "engine/objects/Component.h"
#include "engine/render/BloomEffect.h"

namespace engine {
class Material;
class RenderTexture;
}  // namespace engine

namespace BF {

class BlurMaskTexture : public engine::Behaviour, public engine::IBlurMaskEffect {
public:
    engine::Handle<engine::Material> maskMaterial;
    engine::Handle<engine::Material> blurMaterial;
    int32_t iteration = 5;
    float radius = 3;
    float scale = 0.5f;
    std::function<void(bool)> onEnable;

    // Nothing without both materials. Otherwise the picture is copied into a
    // reduced temporary, blurred into a second one, and drawn into
    // destination through the mask material with "_BaseTexture" = source.
    void RenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) override;

protected:
    // Fills an empty blur-mask slot of a bloom effect on the same object.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace BF
