/*
 * Draws a camera picture blurred through a mask, working at a reduced size to save pixels. Awake
 * hooks the component into a bloom effect on the same object, the enable callbacks pass on its
 * switching, and RenderImage does the drawing with two temporary textures that it gives back
 * before returning.
 */
#include "ui/panels/BlurMaskTexture.h"

#include <cmath>
#include <exception>

#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "ui/panels/ScalableBlur.h"

namespace BF {

void BlurMaskTexture::Awake() {
    // A slot that is already filled is left alone, so an assigned mask wins over this one.
    if (engine::BloomEffect* b = GetComponent<engine::BloomEffect>(); b && !b->blurMask.get())
        b->blurMask = this;
}

void BlurMaskTexture::OnEnable() {
    if (onEnable) onEnable(true);
}

void BlurMaskTexture::OnDisable() {
    if (onEnable) onEnable(false);
}

void BlurMaskTexture::RenderImage(engine::RenderTexture* source, engine::RenderTexture* destination) {
    engine::Material* mask = maskMaterial.get();
    engine::Material* blur = blurMaterial.get();
    if (!mask || !blur || !source) return;
    // With scale 0.5 a 1920x1080 source gives 960x540, while a source one pixel wide gives 0 and
    // takes the error path below.
    const int32_t w = int32_t(std::trunc(scale * float(source->width())));
    const int32_t h = int32_t(std::trunc(scale * float(source->height())));
    if (w < 1 || h < 1) {
        Log::Error("BlurMaskTexture:{0} scale {1} leaves no pixels; the picture passes unblurred", name(),
                   scale);
        engine::RenderPass::Blit(source, destination, nullptr);
        return;
    }
    engine::RenderTexture* first =
        engine::RenderTexture::GetTemporary(w, h, 0, engine::RenderTextureFormat::ARGB32);
    engine::RenderTexture* second =
        engine::RenderTexture::GetTemporary(w, h, 0, engine::RenderTextureFormat::ARGB32);
    // An exception is logged here instead of leaving the function, so the releases below still
    // run.
    try {
        if (first && second) {
            engine::RenderPass::Blit(source, first, nullptr);
            ScalableBlur::Blur(first, second, iteration, radius, blur, nullptr);
            mask->SetTexture("_BaseTexture", source);
            engine::RenderPass::Blit(second, destination, mask);
        }
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    // Each texture is checked by itself, because one request may succeed when the other fails.
    if (first) engine::RenderTexture::ReleaseTemporary(first);
    if (second) engine::RenderTexture::ReleaseTemporary(second);
}

}  // namespace BF
