/*
 * Runs the start scene in isolation, with its files in a temporary folder and the platform SDK and
 * resource updater replaced by scripted ones. The StartScene constructor resets what start-up
 * keeps in statics and registers the scene; a test then calls Load, steps frames and reads
 * StartWatch or the start component. SDK answers travel as messages from a registered Java class,
 * and the updater comes from a factory that Load installs. Hooks capture the fixture itself, so
 * the destructor has to remove them before the object goes.
 */
#pragma once
// The start scene on a manual clock: application folders in a temporary
// folder, the loading screen as a document, a scripted platform SDK, and a
// resource update that the test drives (FakeUpdate).
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "StartupFixture.h"
#include "Watchdog.h"
#include "app/host/App.h"
#include "app/startup/app/StartupResources.h"
#include "app/startup/sdk/VorpaSDK.h"
#include "app/startup/start/StartInit.h"
#include "app/startup/start/StartSlots.h"
#include "app/startup/start/StartWatch.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/tasks/MainCoroutine.h"
#include "core/tasks/WaitForSeconds.h"
#include "core/threads/MagicThread.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimerMgrObj.h"
#include "device/Java.h"
#include "engine/content/SceneManager.h"
#include "engine/files/AppFolders.h"
#include "engine/files/BuiltinFiles.h"
#include "engine/log/EngineLog.h"
#include "engine/loop/NativeMessages.h"
#include "engine/system/Screen.h"
#include "resources/assets/ABManager.h"
#include "resources/assets/AssetManager.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/packs/StreamingAssetLoad.h"
#include "resources/transfer/HttpFactory.h"
#include "resources/update/ABServerInfo.h"
#include "resources/update/VersionUpdate.h"
#include "ui/states/ElementAgent.h"
#include "ui/states/StateRoot.h"

namespace starttest {

namespace fs = std::filesystem;

// A state switcher that notes every state it is switched to: its one element
// plays the state's number as a sound name, which the recorder's sound hook
// takes down.
struct SwitchRecorder {
    // The states in the order they were switched to; a box that is already in the right layout
    // adds no entry.
    std::vector<int> switches;
    SwitchRecorder() {
        // The hook is static and holds this recorder's address, so one recorder at a time can be
        // in use and it must stay where it was built until its destructor clears the hook.
        BF::SR::PlaySound::PlaySoundAction = rt::Delegate::FromFunction(
            [this](std::span<const rt::Object> a) {
                // The sound name is the state's number as text, so "1" is noted as 1.
                switches.push_back(std::stoi(a[0].As<std::string>()));
                return rt::Object();
            },
            "Test", "Note");
    }
    ~SwitchRecorder() { BF::SR::PlaySound::PlaySoundAction = nullptr; }
    // Adds a switcher with the given number of states to host. State i plays the sound named i:
    // with two states the names are "0" and "1", and switching to the second one notes 1.
    BF::StateRoot* Make(engine::SceneObject* host, int states) {
        auto* sr = host->AddComponent<BF::StateRoot>();
        auto configs = rt::ArrayOf<rt::Ref<BF::SR::StateConfig>>::New(size_t(states));
        auto data = rt::ArrayOf<rt::Ref<BF::SR::ElementStateData>>::New(size_t(states));
        for (int i = 0; i < states; ++i) {
            configs.Set(size_t(i), rt::New<BF::SR::StateConfig>());
            auto d = rt::New<BF::SR::ElementStateData>();
            d->strValue = std::to_string(i);
            data.Set(size_t(i), d);
        }
        auto e = rt::New<BF::SR::Element>();
        // Selects the element that plays a sound by name, the one whose calls end in the
        // recorder's hook.
        e->type_key = "SoundByName";
        e->stateData = data;
        sr->States = configs;
        sr->elements = rt::ListOf<rt::Ref<BF::SR::Element>>::New();
        sr->elements.Add(e);
        return sr;
    }
};

// A resource updater the test steers: its step, sizes and end.
class FakeUpdate final : public BF::VersionUpdate {
public:
    FakeUpdate() : VersionUpdate("test") {}
    // Writes the step directly, so a test can show a stage of the update without running the ones
    // before it.
    void SetStep(Step s) { mStep = s; }
    // Sets total, current and speed together, so the screen never reads a new size beside an old
    // one.
    void SetSizes(int64_t total, int64_t now, int64_t speed = 0) {
        downsize_ = total;
        currentsize_ = now;
        downspeed_ = speed;
    }
    // Ends the update: with a text it fails with that error, without one it counts as done.
    void Finish(std::optional<std::string> error = std::nullopt) {
        if (error)
            ASyncOperation::error_message(*error);
        else
            isDone(true);
    }

protected:
    // The three overrides do nothing, so the updater fetches and installs nothing of its own and
    // ends when the test calls Finish.
    void GetPatchInfos(std::vector<std::shared_ptr<PatchInfo>>&) override {}
    void InitPack() override {}
    void PatchInstallEnd() override {}
};

// The loading screen: box (root, title, content, two buttons with labels),
// status line, age-tips panel with its two buttons.
inline const char* kStartScene = R"({"objects": [
  {"id": 1, "name": "Start", "components": [{"id": 2, "type": "BF.StartInit", "fields": {
     "dialog": {"root": {"ref": 10}, "title": {"ref": 12}, "content": {"ref": 14}, "ok": {"ref": 16},
                "okText": {"ref": 17}, "cannel": {"ref": 19}, "cannelText": {"ref": 20}},
     "text": {"ref": 31}, "progress": {"ref": 33}, "btn_ageTips": {"ref": 41}, "btn_ageTipsClose": {"ref": 43}, "ageTipsGo": {"ref": 44}}}],
   "children": [
     {"id": 10, "name": "Box", "children": [
        {"id": 11, "name": "Title", "components": [{"id": 12, "type": "OrrinEngine.UI.Text"}]},
        {"id": 13, "name": "Content", "components": [{"id": 14, "type": "OrrinEngine.UI.Text"}]},
        {"id": 15, "name": "Ok", "components": [{"id": 16, "type": "OrrinEngine.UI.Button"},
                                                 {"id": 17, "type": "OrrinEngine.UI.Text"}]},
        {"id": 18, "name": "Cannel", "components": [{"id": 19, "type": "OrrinEngine.UI.Button"},
                                                     {"id": 20, "type": "OrrinEngine.UI.Text"}]}]},
     {"id": 30, "name": "Status", "components": [{"id": 31, "type": "OrrinEngine.UI.Text"}]},
     {"id": 32, "name": "Bar", "components": [{"id": 33, "type": "BF.LoginProgress"}]},
     {"id": 40, "name": "AgeTips", "components": [{"id": 41, "type": "OrrinEngine.UI.Button"}]},
     {"id": 42, "name": "AgeTipsClose", "components": [{"id": 43, "type": "OrrinEngine.UI.Button"}]},
     {"id": 44, "name": "AgeTipsPanel", "active": false}]}]})";

class StartScene : public startuptest::StartupTest {
protected:
    StartScene() {
        // mkdtemp replaces the X's in place, so it needs a writable string, and the finished name
        // is read back from the same one.
        std::string tmpl = (fs::temp_directory_path() / "duru-start-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        fs::create_directories(dir / "package");
        fs::create_directories(dir / "res");
        engine::EngineLog::SetConsole(false);
        engine::AppFolders::SetRoot(dir.string());
        engine::BuiltinFiles::UseFolder((dir / "package").string());
        ResourcesPath::Reset();
        BF::StreamingAssetLoad::Release();
        BF::HttpFactory::SetDefaults();
        BF::ResourcesPack::InitExterPath((dir / "res").string() + "/");
        // Cleared before the test as well as after it, so a test doesn't depend on how the one
        // before it ended.
        BF::StartWatch::Reset();
        BF::StartInit::ResetStatics();
        BF::StartSlots::Clear();
        BF::StartInit::openLog = [this] { calls.push_back("log"); };
        // Fixes the language, since tests compare the message box's texts, such as the retry
        // button's, word for word.
        BF::SystemLanguageConfig::lang = engine::SystemLanguage::ChineseSimplified;
        // Success is the default. A test that wants a failure scripts it again before Load.
        ScriptSdk("");
        engine::SceneManager::ClearBuild();
        engine::SceneManager::AddToBuild("start", kStartScene);
    }
    ~StartScene() override {
        // The player ends first, while the services its scene works with still exist; they are
        // released after it.
        player.reset();
        BF::MagicThread::ReleaseInstance();
        BF::MainCoroutine::ReleaseInstance();
        BF::TimerMgrObj::ReleaseInstance();
        BF::MainTimer::ReleaseInstance();
        // The timer has just been released, so the pointer kept for waits must not outlive it.
        BF::WaitForSeconds::SetMainTimer(nullptr);
        // This hook captures the fixture and would otherwise be called on a dead object by the
        // next start scene.
        BF::StartInit::openLog = nullptr;
        BF::StartInit::loadUpdateModule = nullptr;
        BF::StartInit::ResetStatics();
        BF::StartSlots::Clear();
        BF::StartWatch::Reset();
        BF::StartupResources::Reset();
        BF::AssetManager::isMicroend = true;
        BF::ABServerInfo::SetCurrent(nullptr);
        // Drops the scripted SDK class, whose handler also captures the fixture.
        device::Java::RestoreDefaults();
        engine::NativeMessages::Clear();
        engine::SceneManager::ClearBuild();
        BF::ResourcesPack::Release();
        BF::StreamingAssetLoad::Release();
        engine::BuiltinFiles::Clear();
        engine::AppFolders::SetRoot("");
        ResourcesPath::Reset();
        engine::EngineLog::SetConsole(true);
        // The overload with an error code doesn't throw, which matters because an exception
        // leaving a destructor ends the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The platform SDK answers its creation with `answer` ("" is success).
    void ScriptSdk(std::string answer) {
        // Kept in a member because the handler reads it when the SDK is called, long after this
        // function has returned.
        sdkAnswer = std::move(answer);
        device::JavaClassDef def;
        def.otherMethods = [this](std::string_view method, const device::JavaArgs& args) -> device::JavaValue {
            // Only the creation call gets a scripted answer; other methods return an empty string.
            if (method == "OnSDKCreate" && args.size() >= 2) {
                // Counted before the answer is sent, so failed creations count too.
                ++sdkCreates;
                const std::string* object = std::get_if<std::string>(&args[0]);
                const std::string* callback = std::get_if<std::string>(&args[1]);
                // The result goes back as a message to the object and callback named in the
                // arguments, not as the return value. If either isn't a string, no answer is sent
                // and the caller keeps waiting.
                if (object && callback) device::Java::SendMessage(*object, *callback, sdkAnswer);
            }
            return std::string();
        };
        device::Java::Register(BF::VorpaSDK::kJavaClass, std::move(def));
    }

    // Loads the start scene (its Awake runs here) and sets the updater factory.
    BF::StartInit* Load() {
        // EXPECT rather than ASSERT, as ASSERT can't be used in a function that returns a value.
        // Callers therefore check the pointer themselves.
        EXPECT_TRUE(engine::SceneManager::LoadScene(0));
        BF::StartInit* si = BF::StartInit::instance();
        EXPECT_NE(si, nullptr);
        if (si)
            si->create_version_update = [this](const std::string&) {
                // Made when start-up asks for an updater, after Load has returned. The member
                // keeps the latest one, so it stays null until then.
                update = std::make_shared<FakeUpdate>();
                ++updates;
                // By default the updater is already done when handed over, so start-up runs
                // straight through. A test that wants to steer it sets finishUpdates to false and
                // calls Finish later.
                if (finishUpdates) update->Finish();
                return update;
            };
        return si;
    }

    // Replaces the file if it exists and creates its folders; binary mode keeps the bytes as
    // given.
    void Write(const fs::path& file, std::string_view bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::path LocalBase() const { return fs::path(ResourcesPath::LocalBasePath()); }

    // Frames a little real time apart (so a loopback server answers) until
    // `ready` holds; false after `most` frames.
    template <class P>
    bool FramesUntil(P ready, int most = 3000, double seconds = 0.02) {
        // The condition is tested before each frame, so one that already holds costs no frame.
        // With the defaults the limit is 3000 x 0.02 = 60 seconds on the manual clock, but only
        // about 1.5 seconds of real sleeping.
        for (int i = 0; i < most; ++i) {
            if (ready()) return true;
            Frame(seconds);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        // One more look, because the last frame may have brought the result.
        return ready();
    }
    // Looks through the recorded stages instead of the current one, so a stage that was entered
    // and left within a single frame still counts.
    bool Reached(BF::StartStage stage) {
        for (auto& e : BF::StartWatch::stages())
            if (e.stage == stage) return true;
        return false;
    }
    // Presses the box's first button.
    void PressOk(BF::StartInit& si) {
        // A failed ASSERT leaves this function only; the calling test goes on.
        ASSERT_TRUE(si.dialog && si.dialog->ok);
        si.dialog->ok->Press();
    }

    fs::path dir;
    // Calls noted by the hooks, in order; tests compare the whole list.
    std::vector<std::string> calls;
    std::string sdkAnswer;
    int sdkCreates = 0;
    std::shared_ptr<FakeUpdate> update;
    int updates = 0;
    bool finishUpdates = true;
    // As the last member it is created just before the constructor's body and destroyed after the
    // destructor's, so the 90 seconds span set-up, test and clean-up.
    testsupport::Watchdog watchdog{std::chrono::seconds(90), "start scene test"};
};

}  // namespace starttest
