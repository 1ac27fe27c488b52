#pragma once
// ScalableBlur: the ping-pong blur of the blurred panel background and of
// the blur-mask post effect. Pass k draws source into destination when k is
// even and destination into source when k is odd, through the material's
// first pass with "_Radius" set; destination then holds the result, drawn
// through the optional colour-adjustment material. Source is scratch space.
// Main thread only.
#include <cstdint>

namespace engine {
class Material;
class RenderTexture;
class Texture;
}  // namespace engine

namespace BF {

class ScalableBlur {
public:
    // The shader property id of "_Radius".
    static int32_t RADIUS();

    // Fewer than one pass or a radius of 0 or less copies source into
    // destination (through hsvMat when given). A material that does not blur
    // is reported once and still drawn with.
    static void Blur(engine::RenderTexture* source, engine::RenderTexture* destination, int32_t iteration,
                     float radius, engine::Material* material, engine::Material* hsvMat);
    // baseRadius × clamp(min(a, b) / 1180, 0.5, 2).
    static float ScaleWithResolution(float baseRadius, float a, float b);
};

}  // namespace BF
