// The launcher's dialog lines: each dialog of the dialog panel once as it opens.
#include <gtest/gtest.h>

#include <memory>

#include "DialogFixture.h"
#include "EngineFixture.h"
#include "UIRootFixture.h"
#include "core/tasks/MainCoroutine.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "launcher/DialogWatch.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UISystem.h"

namespace {

using Opened = launcher::DialogWatch::Opened;

// Runs the watch against a dialog panel that is already shown on a real UI root. Poll steps one
// frame before asking the watch, so a dialog opened in a test has had that frame by the time it is
// looked for.
class DialogWatchTest : public enginetest::EngineTest {
protected:
    DialogWatchTest() {
        BF::MainCoroutine::CreateInstance();
        ui = std::make_unique<uitest::UIRoot>();
        dialogtest::AddDialogPanel(*ui);
        ui->Start();
        ui->ui->ShowPanel("UIDialogPanel", rt::Object(), false);
    }
    ~DialogWatchTest() override {
        // The UI goes before the main coroutine instance, the reverse of the order in which the
        // constructor made them.
        BF::TimeReal::SetFrameSource({});
        ui.reset();
        BF::MainCoroutine::ReleaseInstance();
    }
    std::vector<std::string> Poll() {
        Frame();
        std::vector<std::string> lines;
        for (const Opened& o : watch.Poll()) lines.push_back(o.title + "|" + o.content);
        return lines;
    }

    std::unique_ptr<uitest::UIRoot> ui;
    launcher::DialogWatch watch;
};

TEST_F(DialogWatchTest, EachDialogIsReportedOnceAsItOpens) {
    BF::UIDialogPanel* panel = BF::UIDialogPanel::instance.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(Poll().empty());
    BF::DialogBase* login = panel->ShowSingleBtn("Login", "Login refused (code 3).", [] {});
    EXPECT_EQ(Poll(), std::vector<std::string>{"Login|Login refused (code 3)."});
    EXPECT_TRUE(Poll().empty());
    // A second one over it, then the first again once it has closed.
    panel->ShowSingleBtn("Welcome", "Welcome, ann!", [] {});
    EXPECT_EQ(Poll(), std::vector<std::string>{"Welcome|Welcome, ann!"});
    login->Hide(false);
    // Hiding the first dialog reports nothing, and the second, still open, is not reported again.
    EXPECT_TRUE(Poll().empty());
    panel->ShowSingleBtn("Login", "Login refused (code 3).", [] {});
    // Title and text equal the first report's, yet a line is due: openings are counted, not
    // distinct texts.
    EXPECT_EQ(Poll(), std::vector<std::string>{"Login|Login refused (code 3)."});
}

}  // namespace
