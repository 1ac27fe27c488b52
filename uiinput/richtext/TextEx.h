#pragma once
// TextEx: the engine's UI text with extra room between characters. The
// spacing is the text's own wordSpacing, or, while that is -1, the font
// spacing table's value for its font (WorldSpacingByFont, installed when the
// table loads; without it -1 itself is used). A spacing of 0, no font set or
// a spacing that is not a number draws the ordinary text mesh.
//
// The spaced mesh works on the generator's quads in pixels: zero-width quads
// (spaces) are dropped, the rest split into lines, each quad moved by the
// text's alignment, then scaled back to canvas units and snapped to the
// pixel grid by the first vertex's rounding offset. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/containers/Buff.h"
#include "core/containers/IFree.h"
#include "engine/ui/layout/Text.h"

namespace BF {

class TextEx : public engine::Text {
public:
    // One line of kept quads: the first quad's index and the number of quads.
    struct LineInfo final : IFree {
        int32_t startCharIdx = 0;
        int32_t count = 0;
        void Free() override { startCharIdx = count = 0; }
    };

    // The kept quads of one build (positions in pixels) and their lines.
    class Verts {
    public:
        Verts() = default;
        Verts(const Verts&) = delete;
        Verts& operator=(const Verts&) = delete;
        ~Verts();

        int32_t count = 0;                    // vertices kept, four per quad
        bool allFinite = true;                // every kept position in pixels is a number
        std::vector<engine::UIVertex> verts;  // grown to the largest build, never shrunk
        std::vector<Buff<LineInfo>::Ptr> lineInfos;

        // Copies the quads of `src` (units) scaled by `toPixels`, dropping
        // quads whose first and third corners share x. A quad opens a new line
        // when its top is at most 5 above and its bottom at least 5 below the
        // bottom of the quad that opened the current line.
        void Set(std::span<const engine::UIVertex> src, float toPixels);
        // Gives the lines back to their pool.
        void Clear();
        static std::array<engine::UIVertex, 4>& Temps();
    };

    // Stored.
    float wordSpacing = -1;

    std::array<engine::UIVertex, 4> m_TempVerts{};

    // The enabled texts.
    static std::vector<TextEx*>& Actives();
    // The font spacing table's lookup; empty until the table is installed.
    static std::function<float(engine::Font*)> WorldSpacingByFont;
    // The quads shared by every build.
    static Verts& s_verts();

    // wordSpacing, or the table's value for `f` while it is -1 and a table
    // is installed.
    float GetWordSpacingByFont(engine::Font* f) const;
    float wordSpacingUsed() const { return GetWordSpacingByFont(font.get()); }
    // Marks dirty every enabled text on that font that takes its spacing
    // from the table.
    static void OnFontWordSpaceing(engine::Font* f);

    // The ordinary preferred width plus spacing / pixels-per-unit for each
    // character after the first of the longest line.
    float preferredWidth() const override;

    // Builds the spaced mesh for `spacing` at `pixelsPerUnit` into `vh`;
    // false (nothing built) when the ordinary mesh applies: spacing 0 or
    // not a number, no font set, no rect, or pixels-per-unit not above 0.
    bool PopulateSpaced(engine::VertexHelper& vh, float spacing, float pixelsPerUnit);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    float canvasPixelsPerUnit() const;
};

}  // namespace BF
