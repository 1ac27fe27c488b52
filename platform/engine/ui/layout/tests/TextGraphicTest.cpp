// The text graphic: its mesh from the generator, its atlas as the drawn
// texture, and rebuilds when its font's atlas is rebuilt.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/text/Font.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"

namespace {

using namespace engine;
using uitest::UiTest;

// Checks that a text's mesh, texture and stored fields follow its font and settings. MakeText
// builds a label of size 10 on a shared canvas, a frame then builds the mesh, and the tests read
// the vertices from the canvas renderer.
class TextGraphic : public UiTest {
protected:
    TextGraphic() { Screen::SetResolution(400, 400); }
    Text* MakeText(Font* font, const std::string& value, Vector2 size = {200, 100}) {
        auto* t = Child(canvas, "label", size)->sceneObject()->AddComponent<Text>();
        t->SetFont(font);
        t->SetFontSize(10);
        t->SetText(value);
        return t;
    }
    Canvas* canvas = MakeCanvas();
};

// Four visible glyphs give 16 vertices, as the line break draws nothing. At 5 units a character
// and 10 a line the block is 10 x 20, so centring puts its left edge at -5 and its top at 10.
TEST_F(TextGraphic, MeshIsTheGeneratorsQuads) {
    Text* t = MakeText(Font::CreateFixed(), "ab\ncd");
    t->SetAlignment(TextAnchor::MiddleCenter);
    Frame();
    const auto& verts = t->canvasRenderer()->vertices();
    ASSERT_EQ(verts.size(), 16u);
    // Centred in a 200 x 100 rect around its pivot: "ab" spans -5..5.
    EXPECT_EQ(verts[0].position.x, -5.0f);
    EXPECT_EQ(verts[0].position.y, 10.0f);
    EXPECT_EQ(t->mainTexture(), t->GetFont()->atlasTexture());
    EXPECT_EQ(t->preferredWidth(), 10.0f);
    EXPECT_EQ(t->preferredHeight(), 20.0f);
}

TEST_F(TextGraphic, RebuildsWhenItsFontAtlasIsRebuilt) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    Font* font = Font::Create("DejaVuSans", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    Text* t = MakeText(font, "Hello");
    // This text uses a different font, so it shows that only users of the rebuilt atlas are
    // marked.
    Text* other = MakeText(Font::CreateFixed(), "fixed");
    Frame();
    ASSERT_EQ(t->canvasRenderer()->vertices().size(), 20u);
    // Held as a copy, because the rebuild replaces the vertices. Equal coordinates afterwards
    // would mean the mesh still pointed into the old atlas layout.
    const Vector2 uvBefore = t->canvasRenderer()->vertices()[1].uv0;
    EXPECT_FALSE(t->verticesDirty());
    std::u16string many;
    // Requesting 200 further characters at size 40 is meant to outgrow the atlas. The generation
    // check that follows proves it did, since otherwise the dirty checks would prove nothing.
    for (char16_t c = 0x4E00; c < 0x4E00 + 200; ++c) many.push_back(c);
    uint32_t generation = font->atlasGeneration();
    font->RequestCharactersInTexture(many, 40);
    ASSERT_GT(font->atlasGeneration(), generation);
    // The mark is there before any frame runs, so it comes from the font's rebuild itself and not
    // from the polling in the layout step.
    EXPECT_TRUE(t->verticesDirty());
    EXPECT_FALSE(other->verticesDirty());
    Frame();
    EXPECT_NE(t->canvasRenderer()->vertices()[1].uv0, uvBefore);  // corners in the bigger atlas
}

TEST_F(TextGraphic, RegisteredWithItsStoredFields) {
    const rt::Type* type = rt::Registry::Instance().FindType("OrrinEngine.UI.Text");
    ASSERT_NE(type, nullptr);
    // Fields are looked up by their stored names, so renaming one breaks this test. m_Color is not
    // declared by Text itself, so the lookup must also find inherited fields.
    for (const char* field : {"text", "font", "fontSize", "alignment", "m_Color"})
        EXPECT_NE(type->GetField(field), nullptr) << field;
    Text* t = MakeText(nullptr, "abc");
    EXPECT_EQ(t->activeFont(), Font::GetBuiltin());  // no font: the built-in one
}

}  // namespace
