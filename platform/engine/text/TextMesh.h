#pragma once
// A 3D text mesh: text placed in the scene, beside a mesh renderer that
// draws it with the font's material. This build keeps its settings (text,
// font, size, colour) for the code that sets them; it builds no glyph
// geometry of its own.
#include <cstdint>
#include <string>

#include "engine/math/Color.h"
#include "engine/objects/Component.h"
#include "engine/text/Font.h"

namespace engine {

class TextMesh : public Component {
public:
    Color color() const noexcept { return m_Color; }
    void color(Color c) noexcept { m_Color = c; }
    const std::string& text() const noexcept { return m_Text; }
    void text(std::string t) { m_Text = std::move(t); }
    Font* font() const noexcept { return m_Font.get(); }
    void font(Font* f) noexcept { m_Font = f; }

    // Stored.
    std::string m_Text;
    Handle<Font> m_Font;
    int32_t m_FontSize = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    Color m_Color = Color::white();
};

}  // namespace engine
