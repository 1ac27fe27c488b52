// The vertical two-colour gradient over a graphic's mesh.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "uiinput/Gradient.h"

namespace {

using engine::Color32;
using engine::VertexHelper;

// Checks that the gradient recolours vertices by height, first on hand-made vertex lists passed to
// ModifyMesh and then through the image's own BuildMesh. Image and gradient sit on the same
// object, which is how the gradient finds its target. The two end colours differ in all four
// channels, so a mixed-up channel or end shows.
class GradientTest : public enginetest::EngineTest {
protected:
    GradientTest() {
        image = engine::SceneObject::CreateUI("Label")->AddComponent<engine::Image>();
        gradient = image->sceneObject()->AddComponent<BF::Gradient>();
        gradient->gradientTop = {200, 100, 0, 255};
        gradient->gradientBottom = {0, 0, 100, 55};
    }
    static void Verts(VertexHelper& vh, std::initializer_list<float> ys) {
        vh.Clear();
        // The colour 9, 9, 9, 9 marks a vertex the gradient has not touched.
        for (float y : ys) vh.AddVert({0, y, 0}, Color32{9, 9, 9, 9}, {0, 0});
    }
    engine::Image* image = nullptr;
    BF::Gradient* gradient = nullptr;
};

TEST_F(GradientTest, ColoursFollowTheHeightBetweenTheLowestAndHighestVertex) {
    EXPECT_EQ(gradient->target(), image);
    VertexHelper vh;
    // The heights are out of order, so the lowest and highest must be searched for.
    Verts(vh, {10, 0, 5, 2.5f});
    gradient->ModifyMesh(vh);
    const auto& v = vh.vertices();
    EXPECT_EQ(v[0].color, (Color32{200, 100, 0, 255}));
    EXPECT_EQ(v[1].color, (Color32{0, 0, 100, 55}));
    // Height 5 of 0 to 10 is halfway: red 200 to 100, alpha 55 + 200 / 2 = 155. Height 2.5 below
    // is a quarter: alpha 55 + 50 = 105.
    EXPECT_EQ(v[2].color, (Color32{100, 50, 50, 155}));
    EXPECT_EQ(v[3].color, (Color32{50, 25, 75, 105}));
    EXPECT_FLOAT_EQ(v[2].position.y, 5);  // everything but the colour stays

    // All at one height: the bottom colour. No vertices: nothing to do.
    Verts(vh, {3, 3});
    gradient->ModifyMesh(vh);
    EXPECT_EQ(vh.vertices()[1].color, (Color32{0, 0, 100, 55}));
    Verts(vh, {});
    gradient->ModifyMesh(vh);

    // Switched off, the mesh keeps its colours.
    gradient->enabled(false);
    Verts(vh, {0, 1});
    gradient->ModifyMesh(vh);
    EXPECT_EQ(vh.vertices()[1].color, (Color32{9, 9, 9, 9}));
}

TEST_F(GradientTest, TheGraphicsOwnMeshBuildGoesThroughIt) {
    VertexHelper vh;
    image->BuildMesh(vh);
    ASSERT_EQ(vh.currentVertCount(), 4);
    // The rectangle lies across y = 0, so the sign of y tells the upper corners from the lower.
    for (const auto& v : vh.vertices())
        EXPECT_EQ(v.color, v.position.y > 0 ? gradient->gradientTop : gradient->gradientBottom);
}

}  // namespace
