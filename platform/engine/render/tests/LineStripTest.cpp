// Line strips and material texture scale and offset: the strip's pixels
// under a camera, the texture repeated by the scale and moved by the
// offset, a width in pixels, separate segments, bad values refused, and
// destroying the line's object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/LineStrip.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace {

using engine::Color32;
using engine::Vector2;
using engine::Vector3;

class LineStrips : public enginetest::EngineTest {
protected:
    engine::Camera* cam = nullptr;
    engine::Texture2D* dash = nullptr;
    engine::Material* mat = nullptr;

    LineStrips() {
        // 32 x 32 pixels, 4 a unit, world (0, 0) at pixel 16.
        auto* go = engine::SceneObject::Create("camera");
        go->transform()->position({0, 0, -10});
        cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(4);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor({0, 0, 0, 1});
        cam->targetTexture(engine::RenderTexture::Create(32, 32, 24));
        // One opaque texel then three clear ones, repeated, point-sampled.
        dash = engine::Texture2D::Create(4, 1, engine::TextureFormat::RGBA32, "dash");
        const std::vector<Color32> px{{255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        dash->SetPixels32(px);
        dash->Apply();
        dash->filterMode(engine::FilterMode::Point);
        dash->wrapMode(engine::TextureWrapMode::Repeat);
        mat = engine::Material::Create(engine::Shader::Find("Unlit/Transparent"), "line");
    }
    ~LineStrips() override { engine::RenderPass::Reset(); }

    engine::LineStrip* Line(std::vector<Vector3> points, float width, bool continuous = true) {
        engine::LineStrip* l = engine::LineStrip::Create("line", std::move(points), dash, width, continuous);
        l->sharedMaterial(mat);
        return l;
    }
    bool Lit(int x, int y) {
        engine::RenderTexture* rt = cam->targetTexture();
        return rt->surface().color[(size_t(y) * size_t(rt->width()) + size_t(x)) * 4] > 128;
    }
    // The lit columns of a row, as a string of '#' and '.'.
    std::string Row(int y) {
        std::string s;
        for (int x = 0; x < 32; ++x) s += Lit(x, y) ? '#' : '.';
        return s;
    }
};

TEST_F(LineStrips, TheTextureRepeatsByTheScaleAndMovesByTheOffset) {
    Line({{-4, 0.125f, 0}, {4, 0.125f, 0}}, 2);
    struct Case {
        Vector2 scale, offset;
        const char* row;
    } cases[] = {
        // Once along the 32 pixels: the first 8 lit.
        {{1, 1}, {0, 0}, "########........................"},
        // Twice: 4 lit every 16.
        {{2, 1}, {0, 0}, "####............####............"},
        // A quarter texture on: the dash moves back by a texel.
        {{2, 1}, {0.25f, 0}, "............####............####"},
        // Far offsets wrap the same way: -3000.25 is three texels on.
        {{2, 1}, {-3000.25f, 0}, "....####............####........"},
    };
    for (const Case& k : cases) {
        mat->mainTextureScale(k.scale);
        mat->mainTextureOffset(k.offset);
        cam->Render();
        EXPECT_EQ(Row(16), k.row) << k.scale.x << " " << k.offset.x;
        // Two pixels wide: rows 16 and 17 are drawn, 15 and 18 are not.
        EXPECT_EQ(Row(17), k.row);
        EXPECT_EQ(Row(15), std::string(32, '.'));
        EXPECT_EQ(Row(18), std::string(32, '.'));
    }
}

TEST_F(LineStrips, SeparateSegmentsLeaveTheGapsAndTheLineFollowsItsPoints) {
    mat->mainTexture(nullptr);
    engine::LineStrip* l = Line({{-4, 0.125f, 0}, {-2, 0.125f, 0}, {2, 0.125f, 0}, {4, 0.125f, 0}}, 2, false);
    l->texture(nullptr);
    cam->Render();
    EXPECT_EQ(Row(16), "########................########");
    EXPECT_FLOAT_EQ(l->length(), 4);
    // Kept current: moved points draw where they are now.
    l->points[1].x = 0;
    cam->Render();
    EXPECT_EQ(Row(16), "################........########");
    l->continuous = true;
    EXPECT_FLOAT_EQ(l->length(), 8);
    // Destroyed: gone from the scene and from the picture.
    engine::LineStrip::Destroy(l);
    EXPECT_EQ(l, nullptr);
    cam->Render();
    EXPECT_EQ(Row(16), std::string(32, '.'));
}

TEST_F(LineStrips, ValuesThatAreNoNumbersAreRefusedAndCopiesKeepTheScale) {
    mat->mainTextureScale({5, 1});
    mat->mainTextureOffset({-2, 0});
    mat->mainTextureScale({NAN, 1});
    mat->SetTextureOffset("_MainTex", {0, INFINITY});
    EXPECT_EQ(Errors("is not a number"), 2u);
    EXPECT_EQ(mat->mainTextureScale(), Vector2(5, 1));
    EXPECT_EQ(mat->mainTextureOffset(), Vector2(-2, 0));
    engine::Material* copy = engine::Material::Create(mat);
    EXPECT_EQ(copy->mainTextureScale(), Vector2(5, 1));
    EXPECT_EQ(copy->GetTextureOffset("_Other"), Vector2(0, 0));
    engine::LineStrip* l = Line({{0, 0, 0}, {1, 0, 0}}, 1);
    l->width(0);
    l->width(NAN);
    EXPECT_EQ(l->width(), 1);
    EXPECT_EQ(Errors("is no positive number"), 2u);
}

}  // namespace
