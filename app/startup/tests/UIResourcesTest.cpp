// The loading screen during a resource update: what each updater step
// shows, the questions before a mobile-data download and a new program,
// and the retry box.
#include "StartSceneFixture.h"
#include "app/startup/start/StartUIResources.h"
#include "app/startup/tasks/TryAgainTask.h"
#include "core/util/UtilityText.h"
#include "device/Browser.h"
#include "device/Network.h"
#include "runtime/Format.h"

namespace {

using BF::StartInit;
using BF::StartWatch;
using Step = BF::VersionUpdate::Step;
using starttest::FakeUpdate;
using starttest::StartScene;

// Loads the start scene and feeds it server texts and fake updater states, so a test can call
// UIResourcesCheck::OnShowUI directly without a real download.
class UIResources : public StartScene {
protected:
    UIResources() {
        si = Load();
        // Reachability is global. The local network is the default here because carrier data would
        // raise the mobile question in tests that are not about it; the destructor restores it.
        device::Network::internetReachability(device::NetworkReachability::ReachableViaLocalAreaNetwork);
    }
    ~UIResources() override {
        device::Network::internetReachability(device::NetworkReachability::ReachableViaLocalAreaNetwork);
        device::Browser::Clear();
    }
    void Info(const std::string& body) {
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failed Info.
        ASSERT_TRUE(BF::ABServerInfo::InitCurrent(std::vector<uint8_t>(body.begin(), body.end()), 40));
    }
    std::shared_ptr<FakeUpdate> Run(Step step, int64_t total = 0, int64_t now = 0) {
        auto vu = std::make_shared<FakeUpdate>();
        vu->SetStep(step);
        // The third size stays at 1024 and appears as {2} in the download texts.
        vu->SetSizes(total, now, 1024);
        return vu;
    }

    StartInit* si = nullptr;
};

TEST_F(UIResources, EachStepShowsItsTextAndProgressAndTheQuietFlagSilencesAllButTheProgramDownload) {
    // The two download texts number their sizes differently: for the program {0} is the total and
    // {1} the amount loaded, for patches {0} is the amount loaded and {1} the total. Swapping them
    // would still give a plausible text, so the cases use unequal sizes.
    const std::string texts =
        "installApkContent=apk {0}/{1} {2}\nresContent=res {0}/{1} {2} {3}%\nuncompressPatch=unzip {0} {1}\n"
        "instalContent=install {0}/{1}\n";
    using Utility::ToMb;
    // Patch progress has a floor of 0.3: 100 of 1000 is 0.1 but shows 30.00%, while the sizes in
    // the text stay as they are. More loaded than announced raises the total, so 600 of 400 reads
    // 600/600 at 1.0. A negative count becomes 0. A total of 0 gives 0.0 for the program, which
    // has no floor, and 0.3 for patches.
    struct Case {
        const char* name;
        bool quiet;
        Step step;
        int64_t total, now;
        bool firstFrame;              // the step is seen for the first time
        std::optional<std::string> text;  // none: the screen is not touched
        // Compared only when a text is expected, so the 0 in the other rows has no meaning.
        float progress;
    } cases[] = {
        {"program download", false, Step::DownPrograming, 400, 100, false,
         "apk " + ToMb(400) + "/" + ToMb(100) + " " + ToMb(1024), 0.25f},
        {"program download, quiet", true, Step::DownPrograming, 400, 100, true,
         "apk " + ToMb(400) + "/" + ToMb(100) + " " + ToMb(1024), 0.25f},
        {"program download of unknown size", false, Step::DownPrograming, 0, 100, false,
         "apk " + ToMb(0) + "/" + ToMb(100) + " " + ToMb(1024), 0.0f},
        {"patches, first frame: only the question", false, Step::DownPatching, 1000, 900, true, std::nullopt,
         0},
        {"patches", false, Step::DownPatching, 1000, 900, false,
         "res " + ToMb(900) + "/" + ToMb(1000) + " " + ToMb(1024) + " 90.00%", 0.9f},
        {"patches below the floor", false, Step::DownPatching, 1000, 100, false,
         "res " + ToMb(100) + "/" + ToMb(1000) + " " + ToMb(1024) + " 30.00%", 0.3f},
        {"program download above the server's size", false, Step::DownPrograming, 400, 600, false,
         "apk " + ToMb(600) + "/" + ToMb(600) + " " + ToMb(1024), 1.0f},
        {"patches above the server's size", false, Step::DownPatching, 1000, 1500, false,
         "res " + ToMb(1500) + "/" + ToMb(1500) + " " + ToMb(1024) + " 100.00%", 1.0f},
        {"patches with a negative count", false, Step::DownPatching, 1000, -500, false,
         "res " + ToMb(0) + "/" + ToMb(1000) + " " + ToMb(1024) + " 30.00%", 0.3f},
        {"patches of no size", false, Step::DownPatching, 0, 0, false,
         "res " + ToMb(0) + "/" + ToMb(0) + " " + ToMb(1024) + " 30.00%", 0.3f},
        {"patches, quiet", true, Step::DownPatching, 1000, 900, false, std::nullopt, 0},
        {"unzip", false, Step::UnpackPatching, 0, 0, false, "unzip  0.00", 0.0f},
        {"unzip, quiet", true, Step::UnpackPatching, 0, 0, false, std::nullopt, 0},
        {"install", false, Step::InstallPatching, 0, 0, false, "install 0/0", -1.0f},
        {"install, quiet", true, Step::InstallPatching, 0, 0, false, std::nullopt, 0},
        {"file list", false, Step::DownPathlisting, 0, 0, false, std::nullopt, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its server info anew, so a quiet flag from the case before does not
        // carry over.
        Info("server info\n40\n" + texts + (c.quiet ? "isQuietUpdate=true\n" : ""));
        StartInit::UIResourcesCheck check(*si);
        auto vu = Run(c.step, c.total, c.now);
        // Entering the step beforehand makes OnShowUI see no change of step, which skips what
        // belongs to the first frame, such as the patch question.
        if (!c.firstFrame) check.currentStep = c.step;
        // Puts a known state on the screen before the change counter is read; the counter then
        // also reveals a rewrite with the same values.
        si->UpdateSliderAndText("before", 0.5f);
        const uint64_t changes = StartWatch::screen().changes;
        check.OnShowUI(*vu);
        EXPECT_EQ(check.currentStep, c.step);
        if (!c.text) {
            EXPECT_EQ(StartWatch::screen().changes, changes);
        } else {
            EXPECT_EQ(StartWatch::screen().text, *c.text);
            EXPECT_NEAR(StartWatch::screen().progress, c.progress, 1e-5);
        }
        // The flag follows the step and not the screen: it is set for a quiet install too.
        EXPECT_EQ(check.isUpdateRes, c.step == Step::InstallPatching);
        // The first patch frame may have opened a question, which must not stay up for the next
        // case.
        si->dialog->Hide();
    }
}

TEST_F(UIResources, AServerTextThatIsNoValidFormatIsShownAsItStands) {
    // In order: an index beyond the arguments, an opening brace without an end, a format part
    // without an end, and a closing brace before an opening one.
    const char* bad[] = {"res {9}", "res {", "res {0:", "res }x{"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Info(std::string("server info\n40\nresContent=") + text + "\n");
        // Clearing the log per text makes the expected count of one error belong to this text
        // alone.
        log.Clear();
        StartInit::UIResourcesCheck check(*si);
        check.currentStep = Step::DownPatching;
        auto vu = Run(Step::DownPatching, 10, 5);
        check.OnShowUI(*vu);
        EXPECT_EQ(StartWatch::screen().text, text);
        // 5 of 10 gives 0.5: a bad text does not hold back the progress bar.
        EXPECT_FLOAT_EQ(StartWatch::screen().progress, 0.5f);
        EXPECT_EQ(log.Errors("is no valid format"), 1u);
    }
}

TEST_F(UIResources, MobileDataAsksBeforeTwoMebibytesOfPatchesAndOnlyOnCarrierData) {
    Info("server info\n40\nmobileTitle=Mobile\nmobileContent=size {0}\nmobileBtn=Go\n");
    // 2097152 is 2 * 1024 * 1024. The limit itself already asks and one byte less does not; on the
    // local network even 50000000 bytes pass without a question.
    struct Case {
        device::NetworkReachability net;
        int64_t size;
        bool asks;
    } cases[] = {
        {device::NetworkReachability::ReachableViaCarrierDataNetwork, 2097152, true},
        {device::NetworkReachability::ReachableViaCarrierDataNetwork, 2097151, false},
        {device::NetworkReachability::ReachableViaCarrierDataNetwork, 50000000, true},
        {device::NetworkReachability::ReachableViaLocalAreaNetwork, 50000000, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        device::Network::internetReachability(c.net);
        StartInit::UIResourcesCheck check(*si);
        auto vu = Run(Step::DownPatching, c.size, 0);
        check.OnShowUI(*vu);
        EXPECT_EQ(StartWatch::box().visible, c.asks);
        // The updater waits for isContinue, so it must be set at once when nothing is asked, and
        // stay false until OK when the box is up.
        EXPECT_EQ(vu->isContinue.load(), !c.asks);
        if (c.asks) {
            EXPECT_EQ(StartWatch::box().title, "Mobile");
            EXPECT_EQ(StartWatch::box().content, "size " + Utility::ToMb(c.size));
            // Later frames of the step do not ask again.
            check.OnShowUI(*vu);
            PressOk(*si);
            EXPECT_TRUE(vu->isContinue.load());
            EXPECT_FALSE(StartWatch::box().visible);
        }
    }
}

TEST_F(UIResources, AfterARetryTheFirstStepOfTheNewAttemptCountsAsAChange) {
    Info("server info\n40\nerrorTitle=Failed\nmobileTitle=Mobile\n");
    device::Network::internetReachability(device::NetworkReachability::ReachableViaCarrierDataNetwork);
    StartInit::UIResourcesCheck check(*si);
    auto vu = Run(Step::DownPatching, 3000000, 0);
    check.OnShowUI(*vu);
    ASSERT_EQ(StartWatch::box().title, "Mobile");
    PressOk(*si);
    check.OnShowUI(*vu);  // the same step again: no question
    EXPECT_FALSE(StartWatch::box().visible);

    // The task is never begun; it only carries the isRun flag that the retry box sets, so a
    // factory returning null is enough.
    BF::DTATask task([] { return std::shared_ptr<BF::ASyncOperation>(); }, nullptr, nullptr);
    task.isRun = false;
    // Set by hand so that the reset after OK can be seen.
    check.isUpdateRes = true;
    check.OnRepeatTask(task);
    EXPECT_EQ(StartWatch::box().title, "Failed");
    EXPECT_FALSE(task.isRun);
    PressOk(*si);
    EXPECT_TRUE(task.isRun);
    EXPECT_FALSE(check.isUpdateRes);
    // Null differs from any step the new attempt starts with. If DownPatching were kept, the next
    // patch frame would count as a repeat and skip the question.
    EXPECT_EQ(check.currentStep, Step::Null);
    // The new attempt's patch step asks again.
    auto again = Run(Step::DownPatching, 3000000, 0);
    // A second FakeUpdate is used because the first one's isContinue was already set by the
    // earlier OK.
    check.OnShowUI(*again);
    EXPECT_EQ(StartWatch::box().title, "Mobile");
    EXPECT_FALSE(again->isContinue.load());
}

TEST_F(UIResources, TheProgramBoxOpensThePageOnEachPressUnlessInstallingIsAllowed) {
    struct Case {
        bool install;
        bool hook;
    } cases[] = {{false, false}, {false, true}, {true, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.install) + std::to_string(c.hook));
        Info(std::string("server info\n40\nprogramTitle=New\n") + (c.install ? "isInstallApk=true\n" : ""));
        device::Browser::Clear();
        std::vector<std::string> hooked;
        // The hook refers to the local list of this round. The next round replaces it, and the
        // last case sets nullptr, so no hook to a dead list remains. With a hook set, the pages
        // are counted there, otherwise in the Browser's record.
        si->onOpenURL = c.hook ? std::function<void(const std::string&)>([&](const std::string& u) { hooked.push_back(u); })
                               : nullptr;
        StartInit::UIResourcesCheck check(*si);
        auto vu = Run(Step::ShowProgramUrl);
        check.OnShowUI(*vu);
        check.OnShowUI(*vu);  // shown once per change
        ASSERT_EQ(StartWatch::box().title, "New");
        // Taken after the box is up; an equal count later shows that the presses neither closed
        // nor reopened it.
        const uint64_t shows = StartWatch::box().changes;
        // Two presses tell a box that opens the page on each press from one that reacts once.
        PressOk(*si);
        PressOk(*si);
        if (c.install) {
            EXPECT_TRUE(vu->isContinue.load());
            EXPECT_FALSE(StartWatch::box().visible);
        } else {
            EXPECT_FALSE(vu->isContinue.load());
            EXPECT_TRUE(StartWatch::box().visible);
            EXPECT_EQ(StartWatch::box().changes, shows);
            const size_t opened = c.hook ? hooked.size() : device::Browser::Opened().size();
            EXPECT_EQ(opened, 2u);
            // Without permission to install, OK leaves the box open, so it is closed here for the
            // next case.
            si->dialog->Hide();
        }
    }
}

}  // namespace
