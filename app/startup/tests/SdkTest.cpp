/*
 * Drives the startup SDK adapter with a scripted Java class in place of a real one. Calls go out
 * through the adapter and are recorded as text lines; answers come back as messages to the
 * adapter's scene object and are delivered by running a frame. On top of this the tests check how
 * completions and events are kept and dropped, what may reach the log, and how the adapter is
 * paired with a hot-update class. The emulator check, the package install and the pop-up window
 * are tested with the same device layer. Much of that state is static, so the tests put it back
 * when they end.
 */
#include <gtest/gtest.h>

#include "StartupFixture.h"
#include "app/host/ILHelp.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "app/startup/sdk/AndroidHelper.h"
#include "app/startup/sdk/SDKFactory.h"
#include "app/startup/sdk/VorpaSDK.h"
#include "device/Browser.h"
#include "device/Java.h"
#include "engine/loop/NativeMessages.h"
#include "engine/system/SystemInfo.h"

namespace {

// The hot-update class paired with the adapter.
class VorpaHot : public rt::Instance {
public:
    // Filled in by the factory when it pairs this class with the adapter;
    // FactoryFindsTheMarkedAdapter reads it back through the boxed instance.
    engine::Handle<BF::SDKBase> realSDK;
};

using BF::SdkJson;
using BF::VorpaSDK;

// A scripted SDK class: records each call; answers are sent by the test.
class SdkTest : public startuptest::StartupTest {
protected:
    SdkTest() {
        device::JavaClassDef def;
        // Turns a call into "method|arg|arg", so a test can compare it with one string. Strings
        // and bools are written out; an argument of another type leaves just its separator.
        def.otherMethods = [this](std::string_view method, const device::JavaArgs& args) -> device::JavaValue {
            std::string line(method);
            for (auto& a : args) {
                line += "|";
                if (auto* s = std::get_if<std::string>(&a)) line += *s;
                else if (auto* b = std::get_if<bool>(&a)) line += *b ? "true" : "false";
            }
            calls.push_back(line);
            // The one call with a real answer; the others give an empty value, and the tests send
            // their results later through Answer.
            if (method == "GetAppId") return std::string("app-7");
            return {};
        };
        // Registered before the adapter is created, so that its calls find the scripted class from
        // the start.
        device::Java::Register(VorpaSDK::kJavaClass, std::move(def));
        sdk = VorpaSDK::CreateInstance();
    }
    // The registered script captures this fixture, so it has to be removed before the fixture is
    // gone. The message queue, the opened addresses and the hook are static too and would leak
    // into the next test.
    ~SdkTest() override {
        device::Java::RestoreDefaults();
        engine::NativeMessages::Clear();
        device::Browser::Clear();
        BF::SDKHooks::customBool = nullptr;
    }
    // Addresses the message by scene object name and method name, as the Java side would. The
    // message waits in a queue, so the frame is what makes the adapter receive it.
    void Answer(const char* method, const std::string& msg) {
        device::Java::SendMessage(sdk->sceneObject()->name(), method, msg);
        Frame();
    }

    std::vector<std::string> calls;
    // Not owned here: the component belongs to its scene object, and the pointer dangles once that
    // is destroyed.
    VorpaSDK* sdk = nullptr;
};

TEST_F(SdkTest, CreateCompletesOnceWithTheAnswer) {
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(sdk->sceneObject()->name(), "VorpaSDK");
    struct Case {
        const char* answer;
        bool success;
        bool logged;  // with logging off, only an error text is logged
    } cases[] = {{"", true, false}, {"x", false, true}};
    for (auto& c : cases) {
        log.Clear();
        calls.clear();
        std::vector<bool> got;
        sdk->Create([&](bool ok) { got.push_back(ok); });
        // The adapter passes its object name and the callback's method name along with the call;
        // Answer below uses the same pair to reply.
        EXPECT_EQ(calls, std::vector<std::string>{"OnSDKCreate|VorpaSDK|OnCreateEnd"});
        Answer("OnCreateEnd", c.answer);
        EXPECT_EQ(got, std::vector<bool>{c.success}) << c.answer;
        EXPECT_EQ(log.Count(engine::LogType::Warning, std::string("SDK:VorpaSDK OnCreateEnd:") + c.answer),
                  c.logged ? 1u : 0u);
        Answer("OnCreateEnd", c.answer);  // a second answer finds no completion
        EXPECT_EQ(got.size(), 1u);
    }
}

TEST_F(SdkTest, ASecondLoginReplacesTheFirstCompletion) {
    std::vector<std::string> first, second;
    sdk->Login([&](const std::string& m) { first.push_back(m); });
    sdk->Login([&](const std::string& m) { second.push_back(m); });
    EXPECT_EQ(calls, (std::vector<std::string>{"Login", "Login"}));
    Answer("onLogin", "token-abc");
    // Only the last completion is kept: the first is dropped without being called, not even with a
    // failure.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"token-abc"});
}

TEST_F(SdkTest, SecretsAreLoggedByLengthOnly) {
    sdk->isOpenLog = true;
    // The callbacks throw on purpose, so that the error paths, which are apt to log the message
    // that caused them, are covered as well.
    sdk->Login([](const std::string&) { throw std::runtime_error("boom"); });
    Answer("onLogin", "secret-login-token");
    sdk->Pay("order-secret-123", [](const SdkJson&) { throw std::runtime_error("boom"); });
    Answer("onPay", "{\"receipt\":\"pay-secret-456\"}");
    sdk->Pay("order-secret-123", nullptr);
    // Text that is not JSON takes the parse error path even though no callback was given; it must
    // be logged as 23 bytes and not quoted.
    Answer("onPay", "not json pay-secret-789");
    sdk->SetOnSwitch([](const SdkJson&) {});
    Answer("onSwitch", "switch-secret-000");
    sdk->setRoleInfo("role-secret-111");
    for (const char* secret : {"secret-login-token", "order-secret-123", "pay-secret-456", "pay-secret-789",
                               "switch-secret-000", "role-secret-111"})
        EXPECT_FALSE(AnyLineContains(secret)) << secret;
    EXPECT_TRUE(log.Contains("SDK:VorpaSDK onLogin 18 bytes"));
    EXPECT_TRUE(log.Contains("call String 18 bytes"));
    EXPECT_TRUE(log.Contains("SDK:VorpaSDK Pay 16 bytes"));
    EXPECT_TRUE(log.Contains("onPay msg:23 bytes to json error!"));
    EXPECT_TRUE(log.Contains("SDK:VorpaSDK onSetRoleInfo:15 bytes"));
    // The role information still reaches the SDK whole.
    EXPECT_EQ(calls.back(), "setRoleInfo|role-secret-111");
}

TEST_F(SdkTest, EventsOneShotPredicateAndBroken) {
    int once = 0, seen = 0;
    // A handler that returns nothing is dropped after its first event; one that returns a bool
    // stays until it returns true.
    sdk->RegSDKEvent("share", [&](const SdkJson& j) { once += j.at("n").get<int>(); });
    sdk->RegSDKEvent("ad", [&](const SdkJson&) { return ++seen == 2; });
    sdk->RegSDKEvent("share", [&](const SdkJson&) { once += 100; });  // not replaced
    EXPECT_EQ(EngineLines(engine::LogType::Error, "VorpaSDK eventName:share重复注册!"), 1u);
    // Round 1 runs both handlers and drops "share". Round 2 finds no "share", and "ad" returns
    // true and is dropped. Round 3 finds neither. That makes two "not find" lines for "share" and
    // one for "ad".
    for (int i = 0; i < 3; ++i) {
        Answer("OnCustonEvent", R"({"eventName":"share","n":1})");
        Answer("OnCustonEvent", R"({"eventName":"ad"})");
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(seen, 2);  // kept while it returned false, gone once it returned true
    EXPECT_EQ(EngineLines(engine::LogType::Error, "VorpaSDK OnCustonEvent share not find!"), 2u);
    EXPECT_EQ(EngineLines(engine::LogType::Error, "VorpaSDK OnCustonEvent ad not find!"), 1u);
    // Valid JSON without "eventName" is reported with its whole text, in the same form as the
    // broken JSON below.
    Answer("OnCustonEvent", R"({"name":"share"})");
    EXPECT_EQ(EngineLines(engine::LogType::Error, R"(VorpaSDK OnCustonEvent json:{"name":"share"})"), 1u);
    Answer("OnCustonEvent", "{broken");
    EXPECT_EQ(EngineLines(engine::LogType::Error, "VorpaSDK OnCustonEvent json:{broken"), 1u);
}

TEST_F(SdkTest, MilestonesAreEventsAndOpenUrlUsesTheBrowser) {
    sdk->OnABServerInfoError("timeout");
    sdk->OnOpenURL("https://store.example/app");
    EXPECT_EQ(calls, (std::vector<std::string>{"taEvent|version_down_fail|{\"fail_reason\":\"timeout\"}",
                                               "taEvent|jump_store|{}"}));
    EXPECT_EQ(device::Browser::Opened(), std::vector<std::string>{"https://store.example/app"});
    // The adapter's JSON member is reused from one event to the next, so it has to be empty again
    // afterwards, or "fail_reason" would turn up in the next event.
    EXPECT_TRUE(sdk->json.empty());
    // With this switch on, the page is opened through the SDK's own openPage call. The jump_store
    // event is sent either way.
    BF::SDKHooks::customBool = [](std::string_view key, bool def) { return key == "use_sdk_open_url" || def; };
    calls.clear();
    sdk->OnOpenURL("u");
    EXPECT_EQ(calls, (std::vector<std::string>{"taEvent|jump_store|{}", "openPage|1|u"}));
    EXPECT_EQ(sdk->appId(), "app-7");
}

TEST_F(SdkTest, HotCodeCallsTheSdkByName) {
    const rt::Type* type = rt::Registry::Instance().FindType("BF.SDKBase");
    ASSERT_NE(type, nullptr);
    rt::Object boxed = engine::Box(sdk);
    std::vector<const rt::MethodInfo*> callbacks = type->GetMethods("Callback");
    ASSERT_EQ(callbacks.size(), 3u);
    // The overloads come in a fixed order, and index 1 is the one that takes a method name and a
    // text. The name is passed on as the Java method to call.
    callbacks[1]->Call(boxed, std::string("share"), std::string("{}"));
    EXPECT_EQ(calls.back(), "share|{}");
    EXPECT_EQ(type->GetMethod("get_appId")->Call(boxed).StringRef(), "app-7");
}

TEST_F(SdkTest, TwoComponentsAreReplacedByOne) {
    auto* a = engine::SceneObject::Create("A")->AddComponent<VorpaSDK>();
    // Handles turn false when their component is destroyed, while the raw pointers a and sdk
    // dangle. After Create, sdk must not be used in this test.
    engine::Handle<VorpaSDK> ha(a), hs(sdk);
    VorpaSDK* made = BF::SDKBase::Create<VorpaSDK>();
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hs);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(engine::FindObjectsOfType<VorpaSDK>(true), std::vector<VorpaSDK*>{made});
    EXPECT_EQ(made->sceneObject()->name(), "VorpaSDK");
    EXPECT_TRUE(made->sceneObject()->dontDestroyOnLoad());
    EXPECT_EQ(VorpaSDK::CreateInstance(), made);  // the old instance was destroyed
}

TEST_F(SdkTest, FactoryFindsTheMarkedAdapter) {
    BF::ISDK* real = BF::SDKFactory::CreateRealSDK(true);
    // The cast gives both sides the same pointer type; converting to a base class may change the
    // address.
    EXPECT_EQ(real, static_cast<BF::ISDK*>(sdk));
    EXPECT_TRUE(sdk->isOpenLog);
    EXPECT_EQ(EngineLines(engine::LogType::Warning, "CreateRealSDK: VorpaSDK"), 1u);

    // Without the hot class the pairing fails; with it, the hot instance holds the adapter.
    zel::IL::Help::Init({});
    EXPECT_TRUE(BF::SDKFactory::CreateSDK(false).IsNull());
    EXPECT_EQ(log.Errors("UniteSDK type:BF.VorpaSDK hotType is null"), 1u);
    // The registry lasts for the whole process, so the static makes sure the module is added once,
    // even if the test is repeated in one run.
    static const bool registered = [] {
        rt::ModuleBuilder m("SdkTests");
        rt::Class<VorpaHot>(m, "TQ.Vorpa").Field("realSDK", &VorpaHot::realSDK).NonPublic();
        rt::Registry::Instance().Add(std::move(m));
        return true;
    }();
    (void)registered;
    const auto& types = rt::Registry::Instance().FindModule("SdkTests")->Types();
    zel::IL::Help::Init(types);
    rt::Object hot = BF::SDKFactory::CreateSDK(false);
    ASSERT_FALSE(hot.IsNull());
    EXPECT_EQ(hot.As<rt::Ref<VorpaHot>>()->realSDK.get(), static_cast<BF::SDKBase*>(sdk));
    EXPECT_FALSE(sdk->isOpenLog);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "CreateSDK:Vorpa openLog:False"), 1u);
    zel::IL::Help::ReleaseAll();
}

TEST(AndroidHelperTest, EmulatorByModelAndInstall) {
    // A copy of the current facts: each case changes only the model on top of it, and the copy is
    // put back at the end.
    engine::SystemFacts facts = engine::SystemInfo::facts();
    // The match is on "MuMu" anywhere in the model name and is case-sensitive, so "Netease MuMu
    // Player" counts while "mumu" and "MUMU 12" do not.
    for (auto [model, expected] : std::initializer_list<std::pair<const char*, bool>>{
             {"MuMu", true}, {"Netease MuMu Player", true}, {"mumu", false}, {"MUMU 12", false}, {"Pixel", false}}) {
        engine::SystemFacts f = facts;
        f.deviceModel = model;
        engine::SystemInfo::Override(f);
        EXPECT_EQ(BF::AndroidHelper::isEmulator(), expected) << model;
    }
    engine::SystemInfo::Override(facts);
    EXPECT_TRUE(BF::AndroidHelper::InstallApk("/tmp/x.apk"));
    // Without the helper class the install has nothing to call and must return false;
    // RestoreDefaults then brings the class back for later tests.
    device::Java::Unregister(BF::AndroidHelper::kHelperClass);
    EXPECT_FALSE(BF::AndroidHelper::InstallApk("/tmp/x.apk"));
    device::Java::RestoreDefaults();
}

}  // namespace

namespace {

class PopUpTest : public startuptest::StartupTest {};

TEST_F(PopUpTest, CameraNoteAnswersOnceAndPermissionsAreGranted) {
    int notes = 0;
    BF::PopUpWindowManger::OpenCamNote("t", "m", "y", "n", [&] { ++notes; });
    EXPECT_EQ(BF::PopUpWindowManger::Instance()->sceneObject()->name(), "PopUpWindowManger");
    // Both answers are queued before the frame runs. The first one uses up the callback, so the
    // second finds none and notes stays at 1.
    device::Java::SendMessage("PopUpWindowManger", "OnOpenCamNote", "");
    device::Java::SendMessage("PopUpWindowManger", "OnOpenCamNote", "");
    Frame();
    EXPECT_EQ(notes, 1);
    bool granted = false;
    BF::PopUpWindowManger::StartUseCamera([&](bool ok) { granted = ok; });
    // No frame is run in between, so the callback must have been called before StartUseCamera
    // returned.
    EXPECT_TRUE(granted);
    EXPECT_EQ(BF::PopUpWindowManger::GetCameraAuthorityStatus(), BF::CameraStatus::Authority);
    // Starts at -1 so that a callback that never ran can be told from the expected 0. A text that
    // is not null would give 1, so 0 proves both a zero code and no text.
    int code = -1;
    BF::GVoice::StopRecording([&](int c, const std::string* text) { code = text ? 1 : c; });
    EXPECT_EQ(code, 0);
}

}  // namespace
