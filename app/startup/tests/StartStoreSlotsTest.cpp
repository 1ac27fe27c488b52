// The store's dialog slots on the dialog service, with no start scene: the
// network dialog and a box shown meanwhile are followed apart.
#include <gtest/gtest.h>

#include <memory>

#include "DialogFixture.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "StartSceneFixture.h"
#include "UIRootFixture.h"
#include "app/startup/start/StartInit.h"
#include "app/startup/start/StartSlots.h"
#include "app/startup/start/StartStoreSlots.h"
#include "core/tasks/MainCoroutine.h"
#include "resources/packs/MicroendPack.h"
#include "resources/update/VersionUpdate.h"
#include "runtime/Routine.h"
#include "ui/dialogs/DialogCtrls.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UISystem.h"

namespace {

using BF::DialogBase;
using BF::MicroendPack;

// Runs the store's slots on a real dialog panel. The panel has to be shown before its instance is
// taken, and the slots are installed last, on a net check that starts empty.
class StoreSlots : public enginetest::EngineTest {
protected:
    StoreSlots() {
        BF::MainCoroutine::CreateInstance();
        ui = std::make_unique<uitest::UIRoot>();
        dialogtest::AddDialogPanel(*ui);
        ui->Start();
        ui->ui->ShowPanel("UIDialogPanel", rt::Object(), false);
        panel = BF::UIDialogPanel::instance.get();
        MicroendPack::ResetNetCheck();
        BF::StartStoreSlots::Install();
    }
    // The slots are static and lead to the dialog service, so they are cleared before the UI is
    // destroyed. The coroutine runner, created first, goes last.
    ~StoreSlots() override {
        MicroendPack::ResetNetCheck();
        MicroendPack::Slots::Clear();
        BF::StartSlots::initMicroend = nullptr;
        BF::VersionUpdate::onDemandStoreReady = false;
        ui.reset();
        BF::MainCoroutine::ReleaseInstance();
    }
    static void PressOk(DialogBase* d) {
        // Get returns the base type of a dialog part, so the cast also checks that the part is a
        // button. A failed assertion leaves only this helper, not the calling test.
        auto* ok = dynamic_cast<BF::Dialog::DButton*>(d->Get(DialogBase::OkBtn));
        ASSERT_NE(ok, nullptr);
        ok->button->Press();
    }
    // The shown dialog with that title.
    static DialogBase* Titled(const std::string& title) {
        // Searches all dialog objects, so the Show state has to be checked as well: a hidden
        // dialog may still carry the title.
        for (DialogBase* d : engine::FindObjectsOfType<DialogBase>()) {
            auto* t = dynamic_cast<BF::Dialog::DText*>(d->Get(DialogBase::Title));
            if (d->state == DialogBase::State::Show && t && t->text.get() && t->text->text == title) return d;
        }
        return nullptr;
    }

    testsupport::LogCapture log;
    std::unique_ptr<uitest::UIRoot> ui;
    BF::UIDialogPanel* panel = nullptr;
};

TEST_F(StoreSlots, ABoxShownWhileTheNetworkDialogIsUpLeavesItWaiting) {
    ASSERT_NE(panel, nullptr);
    int retries = 0;
    MicroendPack::BeginNetCheck("net", "check", "retry", [&] { ++retries; });
    // Both dialogs are counted by the one panel: 1 with the network dialog, 2 once the box joins
    // it.
    ASSERT_EQ(panel->ShowTotal(), 1);
    ASSERT_TRUE(MicroendPack::IsNetDialogShown());

    int boxOk = 0;
    MicroendPack::ShowBox("box", "mobile data", "go", [&] { ++boxOk; });
    ASSERT_EQ(panel->ShowTotal(), 2);
    ASSERT_TRUE(MicroendPack::Slots::serviceDialogShown(MicroendPack::DialogUse::Box));

    // The box's OK closes the box only: the network dialog still waits for
    // the user's answer.
    DialogBase* box = Titled("box");
    ASSERT_NE(box, nullptr);
    PressOk(box);
    EXPECT_EQ(boxOk, 1);
    EXPECT_FALSE(MicroendPack::Slots::serviceDialogShown(MicroendPack::DialogUse::Box));
    EXPECT_TRUE(MicroendPack::IsNetDialogShown());
    // The retry callback is still queued and has not run, so the box's answer was not taken for
    // the network dialog's.
    EXPECT_EQ(MicroendPack::NetCheckQueued(), 1u);
    EXPECT_EQ(retries, 0);
}

TEST_F(StoreSlots, ABoxHiddenFromOutsideEndsItsWait) {
    ASSERT_NE(panel, nullptr);
    rt::Routine ask = MicroendPack::AskBox("box", "mobile data", "go");
    for (int i = 0; i < 5; ++i) {
        // The wait is stepped by hand, one step a frame. True means that it still waits, so the
        // box must not end by itself while it is up.
        ASSERT_TRUE(ask.MoveNext());
        Frame();
    }
    DialogBase* box = Titled("box");
    ASSERT_NE(box, nullptr);
    box->Hide(false);  // no button ran
    bool ended = false;
    // Allows up to three steps for the wait to notice that its dialog is gone; a wait that hangs
    // fails below and does not block the test.
    for (int i = 0; i < 3 && !ended; ++i) {
        ended = !ask.MoveNext();
        Frame();
    }
    EXPECT_TRUE(ended);
    // A box that vanishes counts as answered with its button, so the caller goes on, and the log
    // line tells this from a real press.
    EXPECT_TRUE(log.Contains("the box \"box\" went without its button; taken as \"go\""));
}

// The same slots with a start scene present, where the scene's own dialog shows the box and no
// dialog panel is set up.
class StoreSlotsOnTheStartScene : public starttest::StartScene {
protected:
    StoreSlotsOnTheStartScene() { BF::StartStoreSlots::Install(); }
    ~StoreSlotsOnTheStartScene() override {
        MicroendPack::ResetNetCheck();
        MicroendPack::Slots::Clear();
        BF::StartSlots::initMicroend = nullptr;
        BF::VersionUpdate::onDemandStoreReady = false;
    }
};

TEST_F(StoreSlotsOnTheStartScene, ABoxTornDownWithItsSceneEndsItsWait) {
    BF::StartInit* si = Load();
    ASSERT_NE(si, nullptr);
    rt::Routine ask = MicroendPack::AskBox("box", "mobile data", "go");
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(ask.MoveNext());
        Frame();
    }
    // Makes sure the box is up on the scene's dialog; otherwise destroying the scene would prove
    // nothing about it.
    ASSERT_TRUE(si->dialog->isVisable());
    // Takes the dialog away together with its owner, so the wait has to end without asking an
    // object that no longer exists.
    engine::Object::DestroyImmediate(si->sceneObject());  // no button ran
    bool ended = false;
    for (int i = 0; i < 3 && !ended; ++i) {
        ended = !ask.MoveNext();
        Frame();
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(log.Contains("the box \"box\" went without its button; taken as \"go\""));
}

}  // namespace
