#pragma once
// The immediate-mode GUI pass: OnGUI code draws textures, boxes, buttons
// and labels in GUI coordinates (pixels from the top left of the screen, y
// growing downwards). The pass keeps this frame's draws in order as plain
// data; it is emptied when the next GUI pass begins. EndPass draws them over
// the screen, after the cameras and overlays, before the frame is presented.
// Main thread only.
//
//   void OnGUI() override {
//       if (engine::GUI::Button({800, 40, 120, 60}, "Clear")) lines.clear();
//       engine::GUI::color = engine::Color::black();
//       scroll = engine::GUILayout::BeginScrollView(scroll);
//       for (auto& line : lines) engine::GUILayout::Label(line, engine::Screen::width() - 20);
//       engine::GUILayout::EndScrollView();
//   }
//
// Buttons answer to the pointer (the mouse, or touch 0 through the input
// source): true on the frame the left button is released inside the button's
// rectangle after it was pressed inside it. Labels are laid out with the
// built-in font (engine/text/Font.h) at kFontSize pixels, wrapped at their
// width.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"

namespace engine {

class Texture;

enum class GuiDrawKind : int32_t { Texture, Box, Label };

struct GuiDraw {
    GuiDrawKind kind = GuiDrawKind::Texture;
    Rect position;  // GUI coordinates
    Handle<Texture> texture;  // Texture
    std::string text;         // Label (a button is a Box and a centred Label)
    Color color = Color::white();  // Label: the text colour; Box: its fill
    bool centred = false;          // Label: centred in its rectangle (button labels)
    // Scroll views clip what lies inside them: the visible rectangle.
    bool clipped = false;
    Rect clip;
};

class GUI {
public:
    static constexpr int32_t kFontSize = 14;
    // The text colour of the labels drawn from now on (white at start).
    static Color color;

    // A missing texture draws nothing.
    static void DrawTexture(Rect position, Texture* image);
    // A filled rectangle (the buttons' background colour).
    static void Box(Rect position);
    static bool Button(Rect position, std::string_view text);
    static void Label(Rect position, std::string_view text);
    // A view of `position` whose content is moved up and left by `scroll`
    // and clipped to it; answers the scroll position (never below 0).
    // Every begin needs its end; an end without a begin is ignored.
    static Vector2 BeginScrollView(Rect position, Vector2 scroll);
    static void EndScrollView();

    static const std::vector<GuiDraw>& draws();
    // Empties the draw list and the layout (the frame loop calls it before
    // the OnGUI calls); reads this frame's pointer press.
    static void BeginPass();
    // Draws the list over the screen in order, blended, without depth or
    // stencil (the frame loop calls it after the OnGUI calls).
    static void EndPass();
};

// Automatic layout: elements one below the other from the top left of the
// screen (or of the scroll view they are in).
class GUILayout {
public:
    // A label `width` pixels wide, as high as its text wrapped at that width.
    static void Label(std::string_view text, float width);
    // A scroll view over the rest of the screen below the layout so far.
    static Vector2 BeginScrollView(Vector2 scroll);
    static void EndScrollView();
};

}  // namespace engine
