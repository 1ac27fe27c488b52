#pragma once
// The immediate-mode GUI pass: OnGUI code draws textures in GUI coordinates
// (pixels from the top left of the screen, y growing downwards). The pass
// keeps this frame's draws in order as plain data; it is emptied when the
// next GUI pass begins. EndPass draws them over the screen, after the
// cameras and overlays, before the frame is presented. Main thread only.
#include <vector>

#include "engine/math/Rect.h"
#include "engine/objects/Object.h"

namespace engine {

class Texture;

struct GuiDraw {
    Rect position;  // GUI coordinates
    Handle<Texture> texture;
};

class GUI {
public:
    // A missing texture draws nothing.
    static void DrawTexture(Rect position, Texture* image);
    static const std::vector<GuiDraw>& draws();
    // Empties the draw list (the frame loop calls it before the OnGUI calls).
    static void BeginPass();
    // Draws the list over the screen in order, blended, without depth or
    // stencil (the frame loop calls it after the OnGUI calls).
    static void EndPass();
};

}  // namespace engine
