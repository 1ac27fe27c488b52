#pragma once
// LineStrip: a line through points drawn as a strip of quads through the
// rasteriser, rebuilt from its current points, transform and camera every
// time it is drawn (so it stays current without being told). The width is
// in pixels of the target, whatever the camera's zoom. Continuous lines join
// each point to the next; otherwise the points pair up as separate
// segments. The u coordinate runs 0 to 1 along the whole line, v 0 to 1
// across it, so a material's texture scale sets how often the texture
// repeats. Points are in the object's local space. Main thread only.
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/render/Renderer.h"

namespace engine {

class Material;
class Texture;

class LineStrip : public Renderer {
public:
    // A new object `name` with a line through `points`.
    static LineStrip* Create(std::string name, std::vector<Vector3> points, Texture* texture, float width,
                             bool continuous);
    // Destroys the line's object now; the pointer is cleared.
    static void Destroy(LineStrip*& line);

    std::vector<Vector3> points;
    bool continuous = true;
    Color color = Color::white();

    Texture* texture() const { return texture_.get(); }
    void texture(Texture* t) { texture_ = t; }
    float width() const noexcept { return width_; }
    // In pixels; a width that is no positive number is refused (logged).
    void width(float pixels);
    // The total length of the drawn segments in local units.
    float length() const;

    Bounds bounds() const override;
    void CollectDraws(const Camera& camera, DrawCollector& out) override;

private:
    Handle<Texture> texture_;
    float width_ = 1.0f;
    float lastHalfWidth_ = 0.05f;  // in world units, from the last draw (bounds pad)
    struct Scratch {
        std::vector<Vector3> positions;
        std::vector<Vector2> uvs;
        std::vector<Color> colors;
        std::vector<uint32_t> indices;
    } scratch_;
};

}  // namespace engine
