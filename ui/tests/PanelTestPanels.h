/*
 * Drives panels through opening, refreshing and hiding without real animations, and leaves a trace
 * that tests can compare. A TestPanel makes its ScriptedAnim in OnInit, and both append to the one
 * list behind Calls(), so the order between animation calls and panel hooks shows there. A
 * scripted animation does not end by itself: the test calls End(), which runs the callback given
 * to Init. The header, bottom and blur fakes keep their state in public members instead. PanelTest
 * empties the shared list before each test, and its Step runs a frame followed by the late pass.
 */
#pragma once
// Panels and fakes shared by the panel tests: a panel whose behaviour the
// test sets through stored fields, a scripted open/close animation, and
// header, bottom and blur fakes that record what the rules ask of them.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "UIRootFixture.h"
#include "anim/IPanelAnim.h"
#include "ui/panels/PanelSeams.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UISystem.h"

namespace paneltest {

// An inline function has one static list for the whole program, so entries outlive a test until
// something clears them.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Records the panel's calls; End() reports the end of the current play.
class ScriptedAnim final : public BF::IPanelAnim {
public:
    explicit ScriptedAnim(std::string owner) : owner_(std::move(owner)) {}
    void Init(std::function<void()> onEnd) override { onEnd_ = std::move(onEnd); }
    void NowToOpenEnd() override { Rec("NowToOpenEnd"); }
    void NowToCloseEnd() override { Rec("NowToCloseEnd"); }
    void PlayOpen() override { Rec("PlayOpen"); }
    void PlayClose() override { Rec("PlayClose"); }
    void SetOpenEndNow() override { Rec("SetOpenEndNow"); }
    void SetCloseEndNow() override { Rec("SetCloseEndNow"); }
    // The callback is copied first because it may destroy the panel, which owns this animation and
    // with it onEnd_. Nothing here touches a member after the call.
    void End() {
        auto f = onEnd_;
        if (f) f();
    }

private:
    void Rec(const char* what) { Calls().push_back(owner_ + "." + what); }
    std::string owner_;
    std::function<void()> onEnd_;
};

class TestPanel : public BF::UIPanelBase {
public:
    bool withAnim = false;
    bool canHide = true;
    bool throwInInit = false;
    bool destroyInInit = false;
    bool hideInInit = false;

    // Null while the panel has no animator, and also when it holds one of another class, such as a
    // real animator set.
    ScriptedAnim* anim() const { return dynamic_cast<ScriptedAnim*>(openOrCloseAnimator.get()); }
    bool isCanHidePanel() override { return canHide && BF::UIPanelBase::isCanHidePanel(); }

protected:
    // The switches are read here, so a test has to set them before the panel is initialised. The
    // animator is made first and so exists even when the hook then throws.
    void OnInit() override {
        if (withAnim) openOrCloseAnimator = std::make_unique<ScriptedAnim>(sceneObject()->name());
        if (throwInInit) throw std::runtime_error("init failed");
        if (destroyInInit) engine::Object::DestroyImmediate(sceneObject());
        if (hideInInit) BF::UISystem::instance()->HidePanel(sceneObject()->name());
    }
    void OnShow(rt::Object) override { Calls().push_back(panelType + ".OnShow"); }
    void OnRefresh(rt::Object) override { Calls().push_back(panelType + ".OnRefresh"); }
};

class FakeHeader final : public engine::Behaviour, public BF::IPanelHeader, public BF::IHeaderPart {
public:
    int state_ = 1;
    std::string type_;
    std::vector<std::string> log;
    void Init() override { log.push_back("Init"); }
    int state() const override { return state_; }
    const std::string& panel_type() const override { return type_; }
    void Show(BF::UIPanelBase& p) override {
        log.push_back("Show:" + p.panelType);
        type_ = p.panelType;
        state_ = 0;
    }
    // Hiding takes two steps: this clears the type but leaves state_ at 0, and OnHideEnd sets it
    // to 1. A second Hide finds the type empty and logs nothing.
    void Hide() override {
        if (type_.empty()) return;
        log.push_back("Hide");
        type_.clear();
    }
    void OnHideEnd() override {
        log.push_back("OnHideEnd");
        type_.clear();
        state_ = 1;
    }
    bool OnEscapeKey() override { return false; }
    BF::IHeaderPart* Find(const std::string& part) override { return part == "gold" ? this : nullptr; }
    void Show(BF::PanelHeaderEntry& e) override { log.push_back("part.Show:" + e.partName); }
};

class FakeBottom final : public engine::Behaviour, public BF::IPanelBottom {
public:
    int state_ = 1;
    std::string type_;
    std::vector<std::string> log;
    void Init() override {}
    int state() const override { return state_; }
    const std::string& panel_type() const override { return type_; }
    void Show(BF::UIPanelBase& p) override {
        log.push_back("Show:" + p.panelType);
        type_ = p.panelType;
        state_ = 0;
    }
    // Unlike the header, the bottom is hidden in one step, so state_ returns to 1 here.
    void Hide() override {
        if (state_ != 0) return;
        log.push_back("Hide");
        type_.clear();
        state_ = 1;
    }
};

class FakeBlur final : public engine::Behaviour, public BF::IBlurControl {
public:
    BF::UIPanelBase* panel = nullptr;
    bool blur = false;
    engine::Handle<engine::Camera> camera;
    BF::UIPanelBase* currentPanel() const override { return panel; }
    void currentPanel(BF::UIPanelBase* p) override { panel = p; }
    bool isBlur() const override { return blur; }
    void isBlur(bool v) override { blur = v; }
    engine::Camera* mainCamera() const override { return camera.get(); }
};

class PanelTest : public enginetest::EngineTest {
protected:
    PanelTest() { Calls().clear(); }
    // A frame with the late-frame pass; the real time moves by `seconds`.
    void Step(double seconds = 0.1) {
        Frame(seconds);
        BF::TimeReal::Update();
        ui.LateFrame();
    }
    // Declared before ui, so it is built earlier and destroyed later, and can still take messages
    // logged while ui is torn down.
    testsupport::LogCapture log;
    uitest::UIRoot ui;
};

}  // namespace paneltest
