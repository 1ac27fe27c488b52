#pragma once
// LineHeler: dashed guide lines whose dashes march along them. A line is a
// LineStrip named "TeamObject.CreateLine" through two points, one pixel
// wide, with the shared dash texture on a material of its own whose texture
// scale puts five dashes on every world unit and whose texture offset a
// tween moves from 0 to -3000 over 3000 seconds. The handler owns the line,
// its material and the tween. Main thread only.
#include <memory>

#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/LineStrip.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/tween/Tween.h"

namespace BF {

class LineHeler {
public:
    class Handler {
    public:
        engine::Handle<engine::LineStrip> line;
        engine::Tween anim;
        // Kills the tween without completing it, destroys the line and its
        // material; both fields are cleared. A second call does nothing.
        void Destroy();

    private:
        friend class LineHeler;
        engine::Handle<engine::Material> material_;
    };

    // 100 x 10 pixels: columns 21 to 79 opaque white, the rest clear; one
    // dash with a gap on each side. Made on first use, kept for the process
    // (made again if something destroyed it).
    static engine::Texture2D* DefaultTexture();

    // A line from (start, 0) to (end, 0), its object at local (0, 0, z).
    static std::shared_ptr<Handler> CreateLine(engine::Vector2 start, engine::Vector2 end, float z);

    LineHeler() = delete;
};

}  // namespace BF
