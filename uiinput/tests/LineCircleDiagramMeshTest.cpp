// Code-built UI meshes: LineGraphic, CircleImage, ImageDiagram and the
// MeshData effect, as vertex streams and as pictures; EmptyGraphic under the
// framework's raycaster.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "LogCapture.h"
#include "UiEventFixture.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "uiinput/CircleImage.h"
#include "uiinput/EmptyGraphic.h"
#include "uiinput/ImageDiagram.h"
#include "uiinput/LineGraphic.h"
#include "uiinput/MeshData.h"

namespace uievents {
namespace {

using V2 = std::vector<Vector2>;

class CodeMeshes : public UiEventTest {
protected:
    template <class G>
    G* Make(const std::string& name, Vector2 size, Component* parent = nullptr) {
        if (!canvas) canvas = MakeCanvas();
        return Child(parent ? parent : canvas, name, size)->sceneObject()->AddComponent<G>();
    }
    static VertexHelper Mesh(Graphic* g) {
        VertexHelper vh;
        g->BuildMesh(vh);
        return vh;
    }
    static V2 Positions(const VertexHelper& vh) {
        V2 out;
        for (const UIVertex& v : vh.vertices()) out.emplace_back(v.position.x, v.position.y);
        return out;
    }
    static bool AllFinite(const VertexHelper& vh) {
        for (const UIVertex& v : vh.vertices())
            if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.uv0.x) ||
                !std::isfinite(v.uv0.y))
                return false;
        return true;
    }
    // A 16 x 16 checker of 1-texel cells: red where x + y is even, blue elsewhere.
    static Texture2D* Checker(int w = 16, int h = 16) {
        auto* t = Texture2D::Create(w, h);
        std::vector<Color32> px(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[size_t(y * w + x)] = (x + y) % 2 == 0 ? Color32(255, 0, 0, 255) : Color32(0, 0, 255, 255);
        t->SetPixels32(px);
        t->Apply();
        t->filterMode(FilterMode::Point);
        return t;
    }
    testsupport::LogCapture log;
};

TEST_F(CodeMeshes, LineSegmentsAreSeparateQuadsMovedHalfAWidthTowardsTheirStart) {
    auto* line = Make<BF::LineGraphic>("line", {10, 10});
    line->color(Color(1, 0, 0, 1));
    line->points = {{0, 0}};
    EXPECT_EQ(Mesh(line).currentVertCount(), 0);

    line->width = 2;
    line->points = {{0, 0}, {10, 0}, {20, 0}};
    line->Refresh();
    VertexHelper vh = Mesh(line);
    EXPECT_EQ(Positions(vh), (V2{{-1, -1}, {9, -1}, {9, 1}, {-1, 1}, {9, -1}, {19, -1}, {19, 1}, {9, 1}}));
    EXPECT_EQ(vh.indices(), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    for (const UIVertex& v : vh.vertices()) {
        EXPECT_EQ(v.color, Color32(255, 0, 0, 255));
        EXPECT_EQ(v.uv0, Vector2(0, 0));
    }
    // Built afresh each time.
    line->points = {{0, 0}, {0, 10}};
    EXPECT_EQ(Positions(Mesh(line)), (V2{{1, -1}, {1, 9}, {-1, 9}, {-1, -1}}));

    // Bad input: a segment with an end that is no point is left out; a width
    // that is no number, or more points than a mesh holds, draw nothing (logged once).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    line->points = {{0, 0}, {nan, 0}, {10, 0}, {20, 0}};
    vh = Mesh(line);
    EXPECT_EQ(vh.currentVertCount(), 4);
    EXPECT_TRUE(AllFinite(vh));
    line->width = nan;
    EXPECT_EQ(Mesh(line).currentVertCount(), 0);
    EXPECT_EQ(Mesh(line).currentVertCount(), 0);
    EXPECT_EQ(log.Errors("its width is not a finite number"), 1u);
    line->width = 1;
    line->points.assign(1000000, Vector2(1, 2));
    EXPECT_EQ(Mesh(line).currentVertCount(), 0);
    EXPECT_EQ(log.Errors("more vertices than a UI mesh holds"), 1u);
}

TEST_F(CodeMeshes, LineTextureFallsBackToTheMaterialThenWhite) {
    auto* line = Make<BF::LineGraphic>("line", {10, 10});
    EXPECT_EQ(line->mainTexture(), Texture2D::whiteTexture());
    Texture2D* fromMaterial = Texture2D::Create(2, 2);
    Material* m = Material::Create(Shader::Find("UI/Default"), "m");
    m->SetTexture("_MainTex", fromMaterial);
    line->material(m);
    EXPECT_EQ(line->mainTexture(), fromMaterial);
    Texture2D* own = Texture2D::Create(2, 2);
    line->texture(own);
    EXPECT_EQ(line->mainTexture(), own);
    EXPECT_TRUE(line->verticesDirty());
    line->texture(nullptr);
    EXPECT_EQ(line->mainTexture(), fromMaterial);
    line->material(nullptr);  // the default material has no texture of its own
    EXPECT_EQ(line->mainTexture(), Texture2D::whiteTexture());
}

TEST_F(CodeMeshes, CircleIsAFanOfAHundredSegmentsAroundThePivot) {
    auto* circle = Make<BF::CircleImage>("circle", {40, 20});
    VertexHelper vh = Mesh(circle);
    ASSERT_EQ(vh.currentVertCount(), 102);
    EXPECT_EQ(vh.currentIndexCount(), 300);
    EXPECT_EQ(circle->circleVertexCount, 102);
    EXPECT_EQ(circle->segementCount, 100);
    for (const UIVertex& v : vh.vertices()) EXPECT_EQ(v.uv0, Vector2(0, 0));  // no sprite
    EXPECT_EQ(Positions(vh)[0], Vector2(0, 0));
    EXPECT_EQ(Positions(vh)[1], Vector2(20, 0));  // r = width x pivot x
    EXPECT_NEAR(Positions(vh)[26].y, 20, 1e-4);   // a quarter turn: the same radius upwards
    EXPECT_NEAR(Positions(vh)[101].x, 20, 1e-4);  // the last repeats the first
    EXPECT_EQ((std::vector<int32_t>(vh.indices().begin(), vh.indices().begin() + 6)),
              (std::vector<int32_t>{1, 0, 2, 2, 0, 3}));

    circle->SetSprite(Sprite::Create(Checker(), {0, 0, 16, 16}));
    vh = Mesh(circle);
    EXPECT_EQ(vh.vertices()[0].uv0, Vector2(0.5f, 0.5f));
    EXPECT_NEAR(vh.vertices()[1].uv0.x, 1.0f, 1e-6);   // 0.5 + 20 x 1 / 40
    EXPECT_NEAR(vh.vertices()[26].uv0.y, 1.5f, 1e-5);  // the same radius over the half height

    // A rectangle without area gives an empty mesh, not coordinates that are no numbers.
    for (Vector2 size : {Vector2(0, 20), Vector2(40, 0), Vector2(0, 0)}) {
        circle->rectTransform()->sizeDelta = size;
        EXPECT_EQ(Mesh(circle).currentVertCount(), 0) << size.x << " x " << size.y;
    }
}

TEST_F(CodeMeshes, CircleShowsItsSpriteInsideTheDiscOnly) {
    canvas = MakeCanvas();
    Image* back = Child(canvas, "back", {64, 64})->sceneObject()->AddComponent<Image>();
    back->color(Color(0, 0, 0, 1));
    auto* circle = Make<BF::CircleImage>("circle", {32, 32});
    circle->SetSprite(Sprite::Create(Checker(), {0, 0, 16, 16}));
    Frame();
    // Corners of its square show the backdrop; the pivot the centre texel (8, 8: red).
    for (auto [x, y] : {std::pair{17, 17}, {46, 17}, {17, 46}, {46, 46}})
        EXPECT_EQ(ScreenPixel(x, y), Color32(0, 0, 0, 255)) << x << "," << y;
    EXPECT_EQ(ScreenPixel(32, 32), Color32(255, 0, 0, 255));
    // Two pixels a texel: (34, 32) is texel (9, 8), (34, 34) texel (9, 9).
    EXPECT_EQ(ScreenPixel(34, 32), Color32(0, 0, 255, 255));
    EXPECT_EQ(ScreenPixel(34, 34), Color32(255, 0, 0, 255));
}

TEST_F(CodeMeshes, DiagramCornersStartAtTheTopAndGoClockwise) {
    auto* d = Make<BF::ImageDiagram>("d", {40, 20});
    d->vertexCount = 3;
    d->SetVerticesDirty();
    VertexHelper vh = Mesh(d);
    ASSERT_EQ(vh.currentVertCount(), 4);
    const V2 p = Positions(vh);
    EXPECT_EQ(p[0], Vector2(0, 10));  // half the smaller side, at the top
    EXPECT_NEAR(p[1].x, 10 * std::sin(2.0944f), 1e-4);
    EXPECT_GT(p[1].x, 0);  // clockwise: to the right next
    EXPECT_LT(p[1].y, 0);
    EXPECT_EQ(p[3], Vector2(0, 0));
    EXPECT_EQ(vh.indices(), (std::vector<int32_t>{0, 1, 3, 1, 2, 3, 2, 0, 3}));
    for (const UIVertex& v : vh.vertices()) EXPECT_EQ(v.uv0, Vector2(1, 1));
    d->vertexCount = 30;
    EXPECT_EQ(Mesh(d).currentVertCount(), 31);

    // Fewer than 3 corners draw nothing; more than a mesh holds draw nothing, logged once.
    for (int32_t n : {2, 0, -5}) {
        d->vertexCount = n;
        EXPECT_EQ(Mesh(d).currentVertCount(), 0) << n;
    }
    d->vertexCount = 70000;
    EXPECT_EQ(Mesh(d).currentVertCount(), 0);
    EXPECT_EQ(Mesh(d).currentVertCount(), 0);
    EXPECT_EQ(log.Errors("need more vertices than a UI mesh holds (65535)"), 1u);
    d->vertexCount = 65534;
    EXPECT_EQ(Mesh(d).currentVertCount(), 65535);
}

TEST_F(CodeMeshes, MeshDataGivesTheColliderTheImageQuadInEmittedOrder) {
    canvas = MakeCanvas();
    RectTransform* rt = Child(canvas, "shape", {20, 10}, {5, 0});
    rt->sceneObject()->AddComponent<Image>();
    auto* collider = rt->sceneObject()->AddComponent<PolygonCollider2D>();
    auto* data = rt->sceneObject()->AddComponent<BF::MeshData>();
    Frame();
    const V2 quad{{-10, -5}, {-10, 5}, {10, 5}, {10, -5}};
    EXPECT_EQ(data->MeshPos, quad);
    EXPECT_EQ(V2(collider->GetPath(0).begin(), collider->GetPath(0).end()), quad);
    EXPECT_EQ(data->setCollider.get(), collider);
    const Vector3 w = rt->position();
    ASSERT_EQ(data->Pos.size(), 4u);
    EXPECT_EQ(data->Pos[0], Vector2(-10 + w.x, -5 + w.y));

    // Without a collider it logs once and sets nothing; the collider destroyed mid-use likewise.
    RectTransform* bare = Child(canvas, "bare", {20, 10});
    bare->sceneObject()->AddComponent<Image>();
    bare->sceneObject()->AddComponent<BF::MeshData>();
    Frame();
    Object::DestroyImmediate(collider);
    data->graphic()->SetVerticesDirty();
    Frame();
    bare->sceneObject()->GetComponent<Image>()->SetVerticesDirty();
    Frame();
    EXPECT_EQ(log.Errors("MeshData on 'bare': the object has no PolygonCollider2D"), 1u);
    EXPECT_EQ(log.Errors("MeshData on 'shape': the object has no PolygonCollider2D"), 1u);
}

TEST_F(CodeMeshes, EmptyGraphicIsHitByTheFrameworkRaycasterWithAnEmptyMesh) {
    Build(Flavour::Framework);
    RectTransform* rt = Child(canvas, "Empty", {20, 20});
    auto* g = rt->sceneObject()->AddComponent<BF::EmptyGraphic>();
    Frame();
    EXPECT_TRUE(g->canvasRenderer()->vertices().empty());
    auto d = rt::MakeRef<PointerEventData>();
    d->position = {32, 32};
    std::vector<RaycastResult> results;
    system->RaycastAll(*d, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].gameObject, rt->sceneObject());
}

}  // namespace
}  // namespace uievents
