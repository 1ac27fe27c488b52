// The three-stop glyph gradient: the twelve vertices of one glyph, their
// blends and colours, with and without multiplying the text's own colour.
#include <cstring>
#include <vector>

#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/Text.h"
#include "uiinput/richtext/UITextGradient.h"

namespace {

using namespace engine;
using BF::UITextGradient;

// The normal's z is -1 for a vertex with x above 0 and 1 otherwise, so the two sides of a glyph
// can be told apart by it. A middle vertex blended from corners of opposite sides would get 0
// instead.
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
    // All four corners differ in position, uv0, uv1 and colour, so a corner taken from the wrong
    // slot shows up in the rows. uv1 runs from 4 to 6 and from 2 to 8, off the 0 to 1 range of
    // uv0, so mixing up the two sets shows as well.
    const UIVertex tl = V(0, 10, {0, 1}, {200, 100, 50, 255}, {4, 8});
    const UIVertex tr = V(10, 10, {1, 1}, {100, 100, 100, 255}, {6, 8});
    const UIVertex br = V(10, 0, {1, 0}, {0, 50, 250, 255}, {6, 2});
    const UIVertex bl = V(0, 0, {0, 0}, {50, 0, 0, 255}, {4, 2});
    return {tl, tr, br, br, bl, tl};
}

// The part of a vertex that the small tests compare. Equality is exact, which works because the
// blended values used here, such as 0.5 and 5, have exact float forms. Position z, the tangent and
// the normal's x and y are left out; the byte-for-byte test covers those.
struct Row {
    float x, y, u, v, u1, v1, nz;
    Color32 c;
    friend bool operator==(const Row&, const Row&) = default;
};
// Lets gtest print a readable row when a comparison fails. The colour bytes are cast to int
// because a stream would write a uint8_t as a character.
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
    // Created anew for each test, so its fields start at their defaults. The first test counts on
    // those: white, grey and black stops, and no multiplying.
    UITextGradient* gradient = SceneObject::CreateUI("g")->AddComponent<UITextGradient>();
};

TEST_F(UITextGradientTest, OneGlyphBecomesTwelveVerticesInOrder) {
    const Color32 white{255, 255, 255, 255}, grey{128, 128, 128, 255}, black{0, 0, 0, 255};
    std::vector<UIVertex> out;
    gradient->Apply(Glyph(), out);
    // Right middle: between TR and BR; left middle: between TL and BL.
    const Row tl{0, 10, 0, 1, 4, 8, 1, white}, tr{10, 10, 1, 1, 6, 8, -1, white};
    // Halfway values: y is (10 + 0) / 2 = 5, the second uv0 value (1 + 0) / 2 = 0.5 and the second
    // uv1 value (8 + 2) / 2 = 5. The normals stay -1 and 1 since both ends of a side agree.
    const Row rm{10, 5, 1, 0.5f, 6, 5, -1, grey}, lm{0, 5, 0, 0.5f, 4, 5, 1, grey};
    const Row br{10, 0, 1, 0, 6, 2, -1, black}, bl{0, 0, 0, 0, 4, 2, 1, black};
    // Four triangles: tl tr rm and rm lm tl make the upper half, lm rm br and br bl lm the lower.
    // Both halves use the same two middles, so they meet without a gap.
    EXPECT_EQ(Rows(out), (std::vector<Row>{tl, tr, rm, rm, lm, tl, lm, rm, br, br, bl, lm}));

    // Multiplied by the own colours as bytes, (a * b) >> 8; the middles by
    // the half-way blend of the own colours above and below them.
    gradient->MultiplyTextColor = true;
    gradient->Apply(Glyph(), out);
    std::vector<Color32> colours;
    for (const auto& v : out) colours.push_back(v.color);
    // The shift divides by 256 and not 255, so even white darkens a little: 255 * 200 = 51000, and
    // 51000 >> 8 is 199. Alpha 255 by 255 gives 254 for the same reason.
    const Color32 mtl{199, 99, 49, 254}, mtr{99, 99, 99, 254};
    // For red, TR has 100 and BR has 0, so the blend is 50 and 128 * 50 >> 8 = 25.
    const Color32 mrm{25, 37, 87, 254};  // grey (128, 128, 128, 255) x (50, 75, 175, 255)
    const Color32 mlm{62, 25, 12, 254};  // grey 128 x (125, 50, 25, 255)
    const Color32 mbr{0, 0, 0, 254}, mbl{0, 0, 0, 254};
    EXPECT_EQ(colours, (std::vector<Color32>{mtl, mtr, mrm, mrm, mlm, mtl, mlm, mrm, mbr, mbr, mbl, mlm}));

    // All white without multiplying: coloured text turns white.
    gradient->MultiplyTextColor = false;
    // The top stop is still white by default, so setting these two makes the whole gradient white.
    gradient->colorCenter = gradient->colorBottom = Color::white();
    gradient->Apply(Glyph(), out);
    for (const auto& v : out) EXPECT_EQ(v.color, white);
}

TEST_F(UITextGradientTest, LeftoverVerticesOfAStreamPassUnchanged) {
    std::vector<UIVertex> in = Glyph();
    // A seventh vertex, one past the whole glyph: 12 come from the glyph and 1 is copied, hence
    // 13.
    in.push_back(V(3, 4, {0.25f, 0.75f}, {1, 2, 3, 4}));
    std::vector<UIVertex> out;
    gradient->Apply(in, out);
    ASSERT_EQ(out.size(), 13u);
    EXPECT_EQ(Rows({out[12]}), Rows({in[6]}));
    // Five vertices are less than one glyph, so nothing is expanded. The same output vector held
    // 13 before, so this also shows that Apply replaces its contents and doesn't append.
    gradient->Apply(std::vector<UIVertex>(in.begin(), in.begin() + 5), out);
    EXPECT_EQ(Rows(out), Rows(std::vector<UIVertex>(in.begin(), in.begin() + 5)));
}

// The gradient written field by field, one float and one byte at a time.
std::vector<UIVertex> Reference(const std::vector<UIVertex>& in, const UITextGradient& g) {
    // The stops become bytes once, before any multiplying, so the products work on rounded bytes
    // and not on the float colours.
    const Color32 top(g.colorTop), centre(g.colorCenter), bottom(g.colorBottom);
    auto half = [](float a, float b) { return (a + b) * 0.5f; };
    auto middle = [&](const UIVertex& a, const UIVertex& b) {
        UIVertex m;
        m.position = {half(a.position.x, b.position.x), half(a.position.y, b.position.y),
                      half(a.position.z, b.position.z)};
        m.normal = {half(a.normal.x, b.normal.x), half(a.normal.y, b.normal.y), half(a.normal.z, b.normal.z)};
        m.tangent = {half(a.tangent.x, b.tangent.x), half(a.tangent.y, b.tangent.y),
                     half(a.tangent.z, b.tangent.z), half(a.tangent.w, b.tangent.w)};
        m.uv0 = {half(a.uv0.x, b.uv0.x), half(a.uv0.y, b.uv0.y)};
        m.uv1 = {half(a.uv1.x, b.uv1.x), half(a.uv1.y, b.uv1.y)};
        if (g.MultiplyTextColor) {
            // The bytes are promoted to int before the addition, so a sum of up to 510 doesn't
            // wrap. The division drops the remainder: 255 and 0 give 127.
            const Color32 avg{uint8_t((a.color.r + b.color.r) / 2), uint8_t((a.color.g + b.color.g) / 2),
                              uint8_t((a.color.b + b.color.b) / 2), uint8_t((a.color.a + b.color.a) / 2)};
            m.color = UITextGradient::Multiply(centre, avg);
        } else {
            m.color = centre;
        }
        return m;
    };
    // Takes the vertex by value, so the input stays as it was and the middles can still blend the
    // text's own colours.
    auto paint = [&](UIVertex v, Color32 c) {
        v.color = g.MultiplyTextColor ? UITextGradient::Multiply(c, v.color) : c;
        return v;
    };
    std::vector<UIVertex> out;
    size_t i = 0;
    // Written as i + 6 <= size because size() - 6 would wrap round to a huge number for fewer than
    // six vertices.
    for (; i + 6 <= in.size(); i += 6) {
        // Slots 3 and 5 are never read, as they repeat slots 2 and 0 in a real glyph. In the
        // random stream they differ, so an Apply that took a corner from them would fail the
        // comparison.
        const UIVertex tl = paint(in[i], top), tr = paint(in[i + 1], top);
        const UIVertex br = paint(in[i + 2], bottom), bl = paint(in[i + 4], bottom);
        // Blends the untouched input corners, not the painted ones; otherwise the top and bottom
        // stops would leak into the middle colour when multiplying.
        const UIVertex rm = middle(in[i + 1], in[i + 2]), lm = middle(in[i], in[i + 4]);
        for (const UIVertex& v : {tl, tr, rm, rm, lm, tl, lm, rm, br, br, bl, lm}) out.push_back(v);
    }
    for (; i < in.size(); ++i) out.push_back(in[i]);
    return out;
}

// Every field of every vertex differs, colours included whose four bytes read
// as a denormal, a NaN or an infinity if taken for a float.
TEST_F(UITextGradientTest, ManyGlyphsMatchTheFieldByFieldGradientByteForByte) {
    std::vector<UIVertex> in;
    uint32_t seed = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same vertices on
        // every run and a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    // Keeps 24 bits and centres them on zero, giving multiples of 1/4096 from -2048 to just under
    // 2048. These, their pairwise sums and the halves are all exact in a float, so rounding can't
    // cause a difference.
    auto f = [&] { return float(int32_t(next() >> 8) - (1 << 23)) / 4096.0f; };
    const Color32 odd[] = {
        {1, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 128, 127}, {0, 0, 128, 255}, {7, 0, 0, 128}};
    // 227 vertices: 37 whole glyphs and five left over, which come out as 37 * 12 + 5 = 449.
    for (int k = 0; k < 6 * 37 + 5; ++k) {
        UIVertex v;
        // Braced lists are evaluated left to right, so the order in which the generator is drawn
        // from is fixed.
        v.position = {f(), f(), f()};
        v.normal = {f(), f(), f()};
        v.tangent = {f(), f(), f(), f()};
        v.uv0 = {f(), f()};
        v.uv1 = {f(), f()};
        const uint32_t c = next();
        // Every third vertex falls on slots 0 and 3 of a glyph, so the special colours reach the
        // top left corner and, through it, the left middle.
        v.color = k % 3 == 0 ? odd[(c >> 3) % 5]
                             : Color32(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24));
        in.push_back(v);
    }
    gradient->colorTop = Color(0.9f, 0.3f, 1, 0.8f);
    gradient->colorCenter = Color(0.2f, 0.7f, 0.5f, 1);
    gradient->colorBottom = Color(0, 0.4f, 0.6f, 0.1f);
    std::vector<UIVertex> out;
    for (const bool multiply : {false, true}) {
        gradient->MultiplyTextColor = multiply;
        // Empty, one glyph, one glyph with five left over, and the full stream: 0, 12, 17 and 449
        // vertices out.
        for (const size_t count : {size_t(0), size_t(6), size_t(11), in.size()}) {
            const std::vector<UIVertex> part(in.begin(), in.begin() + std::ptrdiff_t(count));
            gradient->Apply(part, out);
            const std::vector<UIVertex> want = Reference(part, *gradient);
            // Stops the test on a size mismatch, since the loop below indexes both vectors by the
            // expected size.
            ASSERT_EQ(out.size(), want.size()) << multiply << " " << count;
            // Compares bytes because == on floats would treat 0 and -0 as equal and a NaN as
            // unequal to itself.
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(std::memcmp(&out[i], &want[i], sizeof(UIVertex)), 0)
                    << "vertex " << i << " of " << count << (multiply ? ", multiplying" : "");
        }
    }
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
    // Two glyphs of twelve vertices each, against the four per glyph of the ordinary mesh.
    ASSERT_EQ(verts.size(), 24u);
    // Within the first glyph, 0 is the top left, 2 the right middle and 8 the bottom right.
    EXPECT_EQ(verts[0].color, Color32(255, 255, 255, 255));
    EXPECT_EQ(verts[2].color, Color32(128, 128, 128, 255));
    EXPECT_EQ(verts[8].color, Color32(0, 0, 0, 255));
    EXPECT_EQ(verts[2].position.y, (verts[0].position.y + verts[8].position.y) / 2);
    // Switched off: the ordinary quads again.
    g->enabled(false);
    // Nothing else about the text changes here, so switching the component off has to be enough to
    // get the mesh rebuilt in this frame.
    Frame();
    EXPECT_EQ(text->canvasRenderer()->vertices().size(), 8u);
}

}  // namespace
