/*
 * Blurs one texture into another by drawing back and forth between the two with the blur material,
 * so no extra texture is needed for the passes themselves. Blur handles unusable input first, sets
 * the radius once and runs the passes. Finish then brings the picture into destination and applies
 * the colour adjustment, whichever texture the last pass wrote.
 */
#include "ui/panels/ScalableBlur.h"

#include <algorithm>
#include <set>

#include "core/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace BF {

int32_t ScalableBlur::RADIUS() {
    static const int32_t id = engine::Shader::PropertyToID("_Radius");
    return id;
}

namespace {

// Copies `from` into `to` through `hsvMat` (or plainly). The same texture on
// both sides goes through a temporary, so no draw reads what it writes.
void Finish(engine::RenderTexture* from, engine::RenderTexture* to, engine::Material* hsvMat) {
    if (from != to) {
        engine::RenderPass::Blit(from, to, hsvMat);
        return;
    }
    // With the same texture on both sides and no adjustment, the result is already in place.
    if (!hsvMat) return;
    engine::RenderTexture* temp = engine::RenderTexture::GetTemporary(to->width(), to->height(), 0,
                                                                      engine::RenderTextureFormat::ARGB32);
    if (!temp) return;
    engine::RenderPass::Blit(from, temp, nullptr);
    engine::RenderPass::Blit(temp, to, hsvMat);
    engine::RenderTexture::ReleaseTemporary(temp);
}

// Material instance ids are kept for the whole run, so drawing with the same material on each
// capture logs a single line.
void CheckBlurs(const engine::Material* material) {
    static std::set<int32_t> reported;
    const engine::Shader* shader = material->shader();
    if (shader && shader->programName() == "Blur") return;
    if (!reported.insert(material->GetInstanceID()).second) return;
    Log::Error("ScalableBlur material:{0} does not read _Radius (program {1})", material->name(),
               shader ? shader->programName() : std::string("none"));
}

}  // namespace

void ScalableBlur::Blur(engine::RenderTexture* source, engine::RenderTexture* destination, int32_t iteration,
                        float radius, engine::Material* material, engine::Material* hsvMat) {
    if (!engine::IsAlive(source) || !engine::IsAlive(destination)) {
        Log::Error("ScalableBlur.Blur: source or destination missing");
        return;
    }
    // A destroyed adjustment material counts as none, so the picture still arrives, unadjusted.
    if (hsvMat && !engine::IsAlive(hsvMat)) hsvMat = nullptr;
    if (iteration < 1 || radius <= 0 || !engine::IsAlive(material)) {
        Finish(source, destination, hsvMat);
        return;
    }
    CheckBlurs(material);
    material->SetFloat(RADIUS(), radius);
    // With 3 passes the writes go to destination, source, destination, and Finish gets destination
    // on both sides. With 6 the last write (k = 5) goes to source, and Finish copies it over.
    for (int32_t k = 0; k < iteration; ++k) {
        if (k % 2 == 0)
            engine::RenderPass::Blit(source, destination, material);
        else
            engine::RenderPass::Blit(destination, source, material);
    }
    // An odd count leaves the result in destination already.
    Finish(iteration % 2 == 0 ? source : destination, destination, hsvMat);
}

float ScalableBlur::ScaleWithResolution(float baseRadius, float a, float b) {
    // For 1920 x 1080 the factor is 1080 / 1180, about 0.915, so a radius of 0.3 becomes about
    // 0.275. A shorter side under 590 stays at 0.5, one over 2360 at 2.
    return baseRadius * std::clamp(std::min(a, b) / 1180.0f, 0.5f, 2.0f);
}

}  // namespace BF
