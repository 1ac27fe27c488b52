// OpenPanel: a click toggles a named panel, hiding it while visible and
// otherwise asking the hot code's OpenFunc, behind an optional condition.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PanelTestPanels.h"
#include "engine/objects/SceneObject.h"
#include "ui/panels/OpenPanel.h"

namespace {

using State = BF::UIPanelBase::State;

// Runs BF::OpenPanel against a real panel root with recorders in place of the game's hooks: opened
// collects the names asked for, asked the condition ids.
class OpenPanels : public paneltest::PanelTest {
protected:
    void SetUp() override {
        ui.Start();
        ui.AddPanel<paneltest::TestPanel>("UIShop", [](engine::SceneObject&, paneltest::TestPanel& p) {
            p.withAnim = true;
            p.playCloseAnim = true;
        });
        toggle = engine::SceneObject::CreateUI("Toggle")->AddComponent<BF::OpenPanel>();
        BF::OpenPanel::OpenFunc = [this](const std::string& name) { opened.push_back(name); };
        // Refuses the id "locked" and accepts every other one; a pop click on "shop" is recorded
        // as "shop pop".
        BF::OpenPanel::IsOpenCondition = [this](const std::string& id, bool pop) {
            asked.push_back(id + (pop ? " pop" : ""));
            return id != "locked";
        };
    }
    // Both hooks are static and hold lambdas that capture this fixture, so they are cleared here;
    // a later call would otherwise reach a destroyed object.
    void TearDown() override {
        BF::OpenPanel::OpenFunc = nullptr;
        BF::OpenPanel::IsOpenCondition = nullptr;
    }
    // Brings UIShop to the wanted state through real show and hide calls. The open animation is
    // ended first, so a hide starts from a fully shown panel.
    paneltest::TestPanel* Shop(State s) {
        ui.ui->ShowPanel("UIShop", rt::Object(), false);
        auto* p = ui.Panel<paneltest::TestPanel>("UIShop");
        if (p->anim()) p->anim()->End();  // the open animation ends
        if (s == State::Hiding) p->Hide(true);
        if (s == State::Hide) p->Hide(false);
        return p;
    }

    engine::Handle<BF::OpenPanel> toggle;
    std::vector<std::string> opened, asked;
};

TEST_F(OpenPanels, AClickHidesAVisiblePanelAndOtherwiseAsksToOpenIt) {
    struct Case {
        const char* name;
        const char* condition;
        State panel;  // Null: not loaded
        State after;  // the panel's state after the click
        bool opens;
        bool withOpenFunc;
    } cases[] = {
        {"", "", State::Show, State::Show, false, true},
        {"UIShop", "locked", State::Show, State::Show, false, true},
        {"UIShop", "", State::Show, State::Hiding, false, true},
        {"UIShop", "shop", State::Show, State::Hiding, false, true},
        {"UIShop", "", State::Hiding, State::Hiding, true, true},
        {"UIShop", "", State::Hide, State::Hide, true, true},
        {"UIShop", "", State::Null, State::Null, true, true},
        {"UIShop", "", State::Null, State::Null, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.condition + "/" + BF::UIPanelBase::StateName(c.panel));
        // Each row starts without the panel, so nothing carries over from the row before and the
        // Null rows really have none loaded.
        ui.ui->DestroyPanel("UIShop");
        paneltest::TestPanel* p = c.panel == State::Null ? nullptr : Shop(c.panel);
        // The hook is not put back, so the row without an OpenFunc has to stay last; a later row
        // expecting an open would record nothing.
        if (!c.withOpenFunc) BF::OpenPanel::OpenFunc = nullptr;
        opened.clear();
        toggle->panelName = c.name;
        toggle->conditionId = c.condition;
        toggle->Toggle();
        if (p) {
            EXPECT_EQ(p->state, c.after);
        }
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{"UIShop"} : std::vector<std::string>{});
    }
    // The condition is asked only when named, with the pop flag.
    toggle->isPop = true;
    toggle->conditionId = "shop";
    // The table's rows have already asked for "locked" and "shop", so their entries are dropped
    // before counting.
    asked.clear();
    toggle->Toggle();
    EXPECT_EQ(asked, (std::vector<std::string>{"shop pop"}));
}

TEST_F(OpenPanels, WhatTheHotCodeThrowsIsLogged) {
    // No panel is loaded here, so the click takes the opening path; the exception has to stay
    // inside Toggle and leave one error line.
    BF::OpenPanel::OpenFunc = [](const std::string&) { throw std::runtime_error("no shop"); };
    toggle->panelName = "UIShop";
    toggle->Toggle();
    EXPECT_EQ(log.Errors("OpenPanel:Toggle UIShop failed"), 1u);
}

}  // namespace
