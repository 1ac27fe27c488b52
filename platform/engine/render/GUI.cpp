/*
 * Collects textured rectangles during a GUI pass and draws them over the screen as quads when it
 * ends. DrawTexture appends to one shared list, which EndPass walks in order. Only BeginPass
 * empties it, so draws() still returns the entries after EndPass.
 */
#include "engine/render/GUI.h"

#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
std::vector<GuiDraw>& List() {
    static std::vector<GuiDraw> list;
    return list;
}
}  // namespace

void GUI::DrawTexture(Rect position, Texture* image) {
    if (!image) return;
    List().push_back({position, Handle<Texture>(image)});
}
const std::vector<GuiDraw>& GUI::draws() { return List(); }
void GUI::BeginPass() { List().clear(); }

void GUI::EndPass() {
    if (List().empty()) return;
    const Vector2Int size = Raster::TargetSize(nullptr);
    if (size.x <= 0 || size.y <= 0) return;
    const float w = float(size.x), h = float(size.y);
    // GUI y grows downwards from the top; clip space y grows upwards.
    auto clip = [&](float x, float y) {
        // On a 200 x 100 screen, the GUI point (50, 25) becomes (-0.5, 0.5).
        return Vector4(2.0f * x / w - 1.0f, 1.0f - 2.0f * y / h, 0.0f, 1.0f);
    };
    DrawState state = DrawState::For(RasterProgram::Transparent);
    state.blend = true;
    state.depthTest = false;
    state.depthWrite = false;
    RenderTexture* previous = RenderTexture::active();
    for (const GuiDraw& d : List()) {
        const Texture* tex = d.texture.get();
        const Rect& r = d.position;
        // The negated comparisons also skip a rectangle whose width or height is NaN.
        if (!tex || !(r.width > 0) || !(r.height > 0)) continue;
        state.mainTexture = tex;
        // v = 0 goes with the rectangle's lower edge, because pixel rows are stored bottom first.
        const RasterVertex quad[4] = {
            {clip(r.x, r.y + r.height), {0, 0}, Color::white()},
            {clip(r.x + r.width, r.y + r.height), {1, 0}, Color::white()},
            {clip(r.x + r.width, r.y), {1, 1}, Color::white()},
            {clip(r.x, r.y), {0, 1}, Color::white()},
        };
        Raster::DrawPrimitives(RasterTarget{nullptr, {}}, quad, {}, MeshTopology::Quads, state);
    }
    RenderTexture::active(previous);
}

}  // namespace engine
