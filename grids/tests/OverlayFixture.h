#pragma once
// A player on a manual clock with the frame-callback manager and the two
// overlay shaders of the shader table (normally read from the shader bundle).
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/render/Shader.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/ShaderLoad.h"

namespace overlaytest {

class OverlayTest : public enginetest::EngineTest {
protected:
    OverlayTest() {
        BF::TimerMgrObj::CreateInstance();
        for (const char* name : {"Unlit/Vertex TransparentEx", "Unlit/TransparentEx"})
            BF::ShaderLoad::Shaders[name] = engine::Shader::FromSource(
                std::string("Shader \"") + name + "\" { Program \"Transparent\" }", "test.shader");
    }
    ~OverlayTest() override {
        BF::TimerMgrObj::Instance()->DestroySelf();
        BF::AssetManager::DestroyAll();
        BF::ShaderLoad::Shaders.clear();
    }
    void Late() { BF::TimerMgrObj::Instance()->LateUpdate(); }
    // One engine frame with the frame callbacks stepped as the application does.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimerMgrObj::Instance()->Update();
        Late();
    }
    testsupport::LogCapture log;
};

}  // namespace overlaytest
