#pragma once
// A player on a manual clock, the frame-callback manager, and the three
// table shaders of the texture mesh renderers (normally read from the shader
// bundle): "Unlit/TextureEx" opaque at 2000, "Unlit/TransparentEx" and
// "Unlit/TransparentZ" blended at 3000. Pictures come from a camera that
// draws into a 32 × 32 target, 4 pixels a unit, world (0, 0) at pixel 16.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/ShaderLoad.h"

namespace texmeshtest {

class TextureMeshTest : public enginetest::EngineTest {
protected:
    TextureMeshTest() {
        BF::TimerMgrObj::CreateInstance();
        Add("Unlit/TextureEx", "Program \"Opaque\"");
        Add("Unlit/TransparentEx", "Program \"Transparent\" Tags { \"Queue\"=\"Transparent\" }");
        Add("Unlit/TransparentZ", "Program \"Transparent\" Tags { \"Queue\"=\"Transparent\" }");
    }
    ~TextureMeshTest() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::AssetManager::DestroyAll();
        BF::ShaderLoad::Shaders.clear();
        engine::RenderPass::Reset();
    }
    static void Add(const std::string& name, const std::string& body) {
        BF::ShaderLoad::Shaders[name] =
            engine::Shader::FromSource("Shader \"" + name + "\" { " + body + " }", "test.shader");
    }
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimerMgrObj::Instance()->Update();
        BF::TimerMgrObj::Instance()->LateUpdate();
    }
    // A w by h texture of one colour with the pixel (0, 0) in `marker`,
    // point-sampled.
    static engine::Texture2D* Picture(int w, int h, engine::TextureFormat format, engine::Color32 fill,
                                      engine::Color32 marker) {
        engine::Texture2D* t = engine::Texture2D::Create(w, h, format, "picture");
        std::vector<engine::Color32> px(size_t(w) * size_t(h), fill);
        px[0] = marker;
        t->SetPixels32(px);
        t->Apply();
        t->filterMode(engine::FilterMode::Point);
        return t;
    }
    static engine::Camera* MakeCamera(engine::Color background) {
        auto* go = engine::SceneObject::Create("camera");
        go->transform()->position({0, 0, -10});
        auto* cam = go->AddComponent<engine::Camera>();
        cam->orthographic(true);
        cam->orthographicSize(4);
        cam->clearFlags(engine::CameraClearFlags::SolidColor);
        cam->backgroundColor(background);
        cam->targetTexture(engine::RenderTexture::Create(32, 32, 24));
        return cam;
    }
    // The target's pixel (x, y), row 0 at the bottom.
    static engine::Color32 At(engine::Camera* cam, int x, int y) {
        engine::RenderTexture* rt = cam->targetTexture();
        const uint8_t* p = &rt->surface().color[(size_t(y) * size_t(rt->width()) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    testsupport::LogCapture log;
};

}  // namespace texmeshtest
