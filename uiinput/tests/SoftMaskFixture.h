#pragma once
// A 64 x 64 overlay canvas at scale 1 (world units are screen pixels), the
// frame-callback manager stepped by the frame loop, and a shader table
// holding the soft-mask and grey variants of "UI/Default" (tests remove
// the ones they want missing).
#include <string>
#include <vector>

#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/tests/UiFixture.h"
#include "resources/assets/ShaderLoad.h"
#include "uiinput/GraphicMaterial.h"
#include "uiinput/GreyObject.h"
#include "uiinput/RectSoftAlphaMask.h"

namespace softmasktest {

using namespace engine;

class TimerDriver : public Behaviour {
protected:
    void Update() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->Update();
    }
    void LateUpdate() override {
        if (auto& m = BF::TimerMgrObj::Instance()) m->LateUpdate();
    }
};

class SoftMaskTest : public uitest::UiTest {
protected:
    SoftMaskTest() {
        BF::TimerMgrObj::CreateInstance();
        SceneObject::Create("driver")->AddComponent<TimerDriver>();
        AddShader("UI/Default Soft Mask", "UI Soft Mask");
        AddShader("UI/Default Grey", "Grey");
        AddShader("UI/Default Grey Soft Mask", "Grey Soft Mask");
        canvas = MakeCanvas();
        Frame();  // the overlay canvas takes its place on the screen
    }
    ~SoftMaskTest() override {
        BF::ShaderLoad::Shaders.clear();
        if (auto& m = BF::TimerMgrObj::Instance()) m->DestroySelf();
    }
    static void AddShader(const std::string& name, const std::string& program) {
        BF::ShaderLoad::Shaders[name] = Shader::FromSource(
            "Shader \"" + name + "\" { Program \"" + program + "\" Tags { \"Queue\"=\"Transparent\" } }",
            "test.shader");
    }
    // An image of `color` under `parent` (no sprite: the white texture),
    // bound as if it had been there when the masks and grey switches above
    // were enabled (their Set, outermost first).
    static Image* Box(Component* parent, const std::string& name, Vector2 size, Color color,
                      Vector2 pos = {0, 0}) {
        Image* img = Child(parent, name, size, pos)->sceneObject()->AddComponent<Image>();
        img->color(color);
        std::vector<Transform*> chain;
        for (Transform* t = img->transform()->parent(); t; t = t->parent()) chain.push_back(t);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (auto* g = (*it)->sceneObject()->GetComponent<BF::GreyObject>(); g && g->isActiveAndEnabled())
                g->Set();
            if (auto* m = (*it)->sceneObject()->GetComponent<BF::RectSoftAlphaMask>();
                m && m->isActiveAndEnabled())
                m->Set();
        }
        return img;
    }
    // A mask object of the given size (edges 8 unless told otherwise).
    static BF::RectSoftAlphaMask* Mask(Component* parent, Vector2 size, Vector2 pos = {0, 0},
                                       bool soft = true, float edge = 8) {
        RectTransform* rt = Child(parent, "mask", size, pos);
        auto* m = rt->sceneObject()->AddComponent<BF::RectSoftAlphaMask>();
        m->isOpenSoft = soft;
        m->SoftEdge = {edge, edge, edge, edge};
        return m;
    }
    // The material the canvas draws the graphic with.
    static Material* Drawn(Graphic* g) { return g->canvasRenderer()->GetMaterial(0); }
    static std::string DrawnShader(Graphic* g) {
        Material* m = Drawn(g);
        return m && m->shader() ? m->shader()->name() : std::string("(none)");
    }
    Canvas* canvas = nullptr;
    // The framework's own log lines (the engine's are in reports).
    testsupport::LogCapture log;
};

}  // namespace softmasktest
