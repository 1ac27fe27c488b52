// The three-stop glyph gradient: the twelve vertices of one glyph, their
// blends and colours, with and without multiplying the text's own colour.
#include <vector>

#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/richtext/UITextGradient.h"

namespace {

using namespace engine;
using BF::UITextGradient;

UIVertex V(float x, float y, Vector2 uv, Color32 c, Vector2 uv1 = {}) {
    UIVertex v;
    v.position = {x, y, 0};
    v.uv0 = uv;
    v.uv1 = uv1;
    v.color = c;
    v.normal = {0, 0, x > 0 ? -1.0f : 1.0f};
    return v;
}

// One glyph as a triangle stream: TL, TR, BR, BR, BL, TL.
std::vector<UIVertex> Glyph() {
    const UIVertex tl = V(0, 10, {0, 1}, {200, 100, 50, 255}, {4, 8});
    const UIVertex tr = V(10, 10, {1, 1}, {100, 100, 100, 255}, {6, 8});
    const UIVertex br = V(10, 0, {1, 0}, {0, 50, 250, 255}, {6, 2});
    const UIVertex bl = V(0, 0, {0, 0}, {50, 0, 0, 255}, {4, 2});
    return {tl, tr, br, br, bl, tl};
}

struct Row {
    float x, y, u, v, u1, v1, nz;
    Color32 c;
    friend bool operator==(const Row&, const Row&) = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << r.x << "," << r.y << " uv " << r.u << "," << r.v << " uv1 " << r.u1 << "," << r.v1 << " n "
             << r.nz << " c " << int(r.c.r) << "," << int(r.c.g) << "," << int(r.c.b) << "," << int(r.c.a);
}
std::vector<Row> Rows(const std::vector<UIVertex>& vs) {
    std::vector<Row> rows;
    for (const auto& v : vs)
        rows.push_back({v.position.x, v.position.y, v.uv0.x, v.uv0.y, v.uv1.x, v.uv1.y, v.normal.z, v.color});
    return rows;
}

class UITextGradientTest : public uitest::UiTest {
protected:
    UITextGradient* gradient = SceneObject::CreateUI("g")->AddComponent<UITextGradient>();
};

TEST_F(UITextGradientTest, OneGlyphBecomesTwelveVerticesInOrder) {
    const Color32 white{255, 255, 255, 255}, grey{128, 128, 128, 255}, black{0, 0, 0, 255};
    std::vector<UIVertex> out;
    gradient->Apply(Glyph(), out);
    // Right middle: between TR and BR; left middle: between TL and BL.
    const Row tl{0, 10, 0, 1, 4, 8, 1, white}, tr{10, 10, 1, 1, 6, 8, -1, white};
    const Row rm{10, 5, 1, 0.5f, 6, 5, -1, grey}, lm{0, 5, 0, 0.5f, 4, 5, 1, grey};
    const Row br{10, 0, 1, 0, 6, 2, -1, black}, bl{0, 0, 0, 0, 4, 2, 1, black};
    EXPECT_EQ(Rows(out), (std::vector<Row>{tl, tr, rm, rm, lm, tl, lm, rm, br, br, bl, lm}));

    // Multiplied by the own colours as bytes, (a * b) >> 8; the middles by
    // the half-way blend of the own colours above and below them.
    gradient->MultiplyTextColor = true;
    gradient->Apply(Glyph(), out);
    std::vector<Color32> colours;
    for (const auto& v : out) colours.push_back(v.color);
    const Color32 mtl{199, 99, 49, 254}, mtr{99, 99, 99, 254};
    const Color32 mrm{25, 37, 87, 254};  // grey (128, 128, 128, 255) x (50, 75, 175, 255)
    const Color32 mlm{62, 25, 12, 254};  // grey 128 x (125, 50, 25, 255)
    const Color32 mbr{0, 0, 0, 254}, mbl{0, 0, 0, 254};
    EXPECT_EQ(colours, (std::vector<Color32>{mtl, mtr, mrm, mrm, mlm, mtl, mlm, mrm, mbr, mbr, mbl, mlm}));

    // All white without multiplying: coloured text turns white.
    gradient->MultiplyTextColor = false;
    gradient->colorCenter = gradient->colorBottom = Color::white();
    gradient->Apply(Glyph(), out);
    for (const auto& v : out) EXPECT_EQ(v.color, white);
}

TEST_F(UITextGradientTest, LeftoverVerticesOfAStreamPassUnchanged) {
    std::vector<UIVertex> in = Glyph();
    in.push_back(V(3, 4, {0.25f, 0.75f}, {1, 2, 3, 4}));
    std::vector<UIVertex> out;
    gradient->Apply(in, out);
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(Rows({out[12]}), Rows({in[6]}));
    gradient->Apply(std::vector<UIVertex>(in.begin(), in.begin() + 5), out);
    EXPECT_EQ(Rows(out), Rows(std::vector<UIVertex>(in.begin(), in.begin() + 5)));
}

TEST_F(UITextGradientTest, ATextsMeshGetsTheGradientTriangles) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Child(canvas, "label", {100, 50});
    auto* text = rt->sceneObject()->AddComponent<Text>();
    text->SetFont(Font::CreateFixed());
    text->SetFontSize(20);
    text->SetText("AB");
    auto* g = rt->sceneObject()->AddComponent<UITextGradient>();
    Frame();
    const auto& verts = text->canvasRenderer()->vertices();
    ASSERT_EQ(verts.size(), 24u);
    EXPECT_EQ(verts[0].color, Color32(255, 255, 255, 255));
    EXPECT_EQ(verts[2].color, Color32(128, 128, 128, 255));
    EXPECT_EQ(verts[8].color, Color32(0, 0, 0, 255));
    EXPECT_EQ(verts[2].position.y, (verts[0].position.y + verts[8].position.y) / 2);
    // Switched off: the ordinary quads again.
    g->enabled(false);
    Frame();
    EXPECT_EQ(text->canvasRenderer()->vertices().size(), 8u);
}

}  // namespace
