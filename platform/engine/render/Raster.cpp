#include "engine/render/Raster.h"

#include "engine/render/RenderTexture.h"

namespace engine {

namespace {
bool gPixelWork = true;
}

DrawResult Raster::DrawMesh(const RasterTarget&, const Mesh&, int32_t, const Matrix4x4&, const DrawState&) { return {}; }
DrawResult Raster::DrawPrimitives(const RasterTarget&, std::span<const RasterVertex>, std::span<const uint32_t>,
                                  MeshTopology, const DrawState&) {
    return {};
}
void Raster::Clear(const RasterTarget&, bool, bool, Color, float) {}
bool Raster::Blit(const Texture*, RenderTexture*) { return false; }
bool Raster::BlitQuad(RenderTexture*, const DrawState&) { return false; }
Vector2Int Raster::TargetSize(const RenderTexture* t) noexcept { return t ? Vector2Int(t->width(), t->height()) : Vector2Int(); }
RasterSurface& Raster::Surface(RenderTexture* target) {
    static RasterSurface screen;
    return target ? target->surface() : screen;
}
bool Raster::pixelWork() noexcept { return gPixelWork; }
void Raster::pixelWork(bool on) noexcept { gPixelWork = on; }
void Raster::PresentScreen() {}
const RasterSurface& Raster::LastScreenFrame() noexcept {
    static RasterSurface last;
    return last;
}
void Raster::Reset() { gPixelWork = true; }

}  // namespace engine
