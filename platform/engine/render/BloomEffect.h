#pragma once
// The bloom image effect of a camera: a behaviour on the camera's object that
// takes part in its image-effect chain. While it is enabled and the render
// settings' bloom switch is on it draws its effect; otherwise it passes the
// picture on unchanged. With onlyBlurMask set and a blur-mask effect in its
// slot (enabled), the picture goes through that effect alone.
//
// The effect itself: pixels brighter than `threshold` add `intensity` times
// their excess, blurred over `radius` texels, onto the picture.
#include <span>

#include "engine/objects/Component.h"

namespace engine {

class RenderTexture;

// What a blur-mask post effect implements to sit in a bloom effect's slot.
class IBlurMaskEffect {
public:
    virtual ~IBlurMaskEffect() = default;
    virtual void RenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

class BloomEffect : public Behaviour {
public:
    bool onlyBlurMask = false;
    float threshold = 0.8f;
    float intensity = 1.0f;
    float radius = 2.0f;
    // The blur-mask effect (a behaviour implementing IBlurMaskEffect), or null.
    Handle<Behaviour> blurMask;

    // The blur-mask effect when set, alive and enabled.
    IBlurMaskEffect* activeBlurMask() const;
    // One step of the camera's image-effect chain.
    void OnRenderImage(RenderTexture* source, RenderTexture* destination);

    const MessageTable* messageTable() const override;

private:
    void RenderImageMessage(std::span<const rt::Object> args);
};

}  // namespace engine
