/*
 * Builds a small rendered scene for each test and takes it down again. The constructor fixes the
 * screen size, creates the two managers, then an object that steps them, and last a camera with
 * its manager, which becomes the application's current one. From then on a test steps frames, and
 * FrameDriver passes each update on to the timers first and the tasks second. The static helpers
 * put single-colour quads into the scene and read or count pixels afterwards, without using the
 * fixture's own state.
 */
#pragma once
// A scene camera (a camera manager over an orthographic camera of size 5)
// as the application's current camera, the frame-callback manager stepped
// by the frames, and helpers for coloured quads and pixel reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "app/host/App.h"
#include "camera/CameraManager.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/math/Color.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderPass.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "grids/QuadRenderer.h"

namespace capturetest {

using engine::Color32;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

// Looks the managers up again on each call and skips a null one, so a frame stepped while they
// don't exist does no harm.
class FrameDriver : public engine::Behaviour {
protected:
    void Update() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->Update();
        if (auto c = BF::MainCoroutine::Instance()) c->Update();
    }
    void LateUpdate() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->LateUpdate();
    }
};

class SceneCameraTest : public enginetest::EngineTest {
protected:
    explicit SceneCameraTest(int32_t width = 160, int32_t height = 90) {
        engine::Raster::Reset();
        engine::Screen::SetResolution(width, height);
        BF::TimerMgrObj::CreateInstance();
        BF::MainCoroutine::CreateInstance();
        SceneObject::Create("driver")->AddComponent<FrameDriver>();
        go = SceneObject::Create("defaultCamera");
        go->transform()->position({0, 0, -10});
        terrain = go->AddComponent<engine::Camera>();
        terrain->orthographic(true);
        // Half the view height: 10 units over the default 90 rows are 9 pixels a unit.
        terrain->orthographicSize(5);
        terrain->clearFlags(engine::CameraClearFlags::SolidColor);
        terrain->backgroundColor(engine::Color(0, 0, 0, 1));
        cm = go->AddComponent<BF::CameraManager>();
        // Set before Init, so the manager already has its camera when it initialises.
        cm->cameras.terrain = terrain;
        cm->Init();
        app.currentCamera(BF::ObjectRef<BF::ICamera>(cm));
    }
    ~SceneCameraTest() override {
        // The application lets go of the camera first, while the scene and both managers still
        // exist.
        app.currentCamera(nullptr);
        player.reset();
        BF::MainCoroutine::ReleaseInstance();
        BF::TimerMgrObj::Instance()->DestroySelf();
        engine::RenderPass::Reset();
        engine::Raster::Reset();
        engine::Screen::Reset();
    }

    static engine::Texture2D* Solid(int32_t w, int32_t h, Color32 c) {
        auto* t = engine::Texture2D::Create(w, h);
        t->SetPixels32(std::vector<Color32>(size_t(w) * size_t(h), c));
        t->Apply();
        return t;
    }
    // A w x h quad of one colour centred at `at` on `layer`, drawn blended
    // with "Unlit/Transparent" (so a colour's alpha is its coverage).
    static SceneObject* Quad(const char* name, Vector3 at, float w, float h, Color32 c, int32_t layer = 0) {
        SceneObject* q = SceneObject::Create(name);
        q->layer(layer);
        // Moves the object to the quad's lower left corner: a 2 x 2 quad centred at (2, 0) is
        // placed at (1, -1).
        q->transform()->position({at.x - w / 2, at.y - h / 2, at.z});
        q->AddComponent<engine::MeshFilter>()->sharedMesh(BF::QuadRenderer::CreateMesh(w, h));
        auto* mat = engine::Material::Create(engine::Shader::Find("Unlit/Transparent"), name);
        mat->mainTexture(Solid(1, 1, c));
        q->AddComponent<engine::MeshRenderer>()->sharedMaterial(mat);
        return q;
    }
    static Color32 Pixel(const engine::RenderTexture* t, int32_t x, int32_t y) {
        const auto& s = t->surface();
        // Four bytes a pixel, row by row: in a surface 160 wide, pixel (3, 2) starts at byte (2 *
        // 160 + 3) * 4 = 1292. Nothing checks the range, so x and y must lie inside the surface.
        const uint8_t* p = s.color.data() + (size_t(y) * size_t(s.width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels of exactly colour c in a surface's colour bytes.
    static int Count(const std::vector<uint8_t>& rgba, Color32 c) {
        int n = 0;
        // The i + 3 bound skips an incomplete last pixel: of 10 bytes, two pixels are compared and
        // the last 2 bytes ignored.
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (rgba[i] == c.r && rgba[i + 1] == c.g && rgba[i + 2] == c.b && rgba[i + 3] == c.a) ++n;
        return n;
    }

    // Declared before app, so it is built earlier and destroyed later than the application.
    testsupport::LogCapture log;
    BF::App app;
    SceneObject* go = nullptr;
    engine::Camera* terrain = nullptr;
    BF::CameraManager* cm = nullptr;
};

}  // namespace capturetest
