/*
 * Tests the Java registry, the desktop SDK's answers and the replaceable device facts. The
 * JavaTest cases register scripted classes or use the default ones, then check results, exception
 * texts and messages delivered by running frames. The last test needs no engine fixture; it swaps
 * in fixed sources and puts the real ones back itself. Registry and device state are shared by the
 * whole process, so each test has to leave them as it found them.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "device/Browser.h"
#include "device/Desktop.h"
#include "device/DeviceFiles.h"
#include "device/Java.h"
#include "device/Network.h"
#include "engine/loop/NativeMessages.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/SystemInfo.h"

namespace {

// Records the answers that reach it by name.
class Receiver : public engine::Behaviour {
public:
    // Pairs of method name and message text in order of arrival, so tests can compare the order as
    // well as the content.
    std::vector<std::pair<std::string, std::string>> got;
    void OnCreateEnd(std::string m) { got.emplace_back("OnCreateEnd", std::move(m)); }
    void onInit(std::string m) { got.emplace_back("onInit", std::move(m)); }
    void onLogin(std::string m) { got.emplace_back("onLogin", std::move(m)); }
    void onPay(std::string m) { got.emplace_back("onPay", std::move(m)); }
    const engine::MessageTable* messageTable() const override {
        // Built once, on top of the base class's table. A new handler has to be added here too
        // before a message can reach it by name.
        static const engine::MessageTable table = engine::MessageTable::Builder<Receiver>(Behaviour::messageTable())
                                                      .Add("OnCreateEnd", &Receiver::OnCreateEnd)
                                                      .Add("onInit", &Receiver::onInit)
                                                      .Add("onLogin", &Receiver::onLogin)
                                                      .Add("onPay", &Receiver::onPay)
                                                      .Build();
        return &table;
    }
};

class JavaTest : public enginetest::EngineTest {
protected:
    ~JavaTest() override {
        // Also runs after a test that stopped early at a failed ASSERT, so scripted classes do not
        // leak into the next one.
        device::Java::RestoreDefaults();
        engine::NativeMessages::Clear();
    }
};

TEST_F(JavaTest, MissingClassesAndMembersRaiseAsJavaWould) {
    EXPECT_THROW(device::JavaClass("com.example.Nothing"), device::JavaException);
    device::JavaClassDef def;
    def.staticMethods["Twice"] = [](const device::JavaArgs& a) -> device::JavaValue {
        // std::get raises on a value that is not an int32_t and at() on a missing argument, so a
        // wrong call fails instead of giving a number.
        return std::get<int32_t>(a.at(0)) * 2;
    };
    device::Java::Register("com.example.Math", std::move(def));
    device::JavaClass math("com.example.Math");
    EXPECT_EQ(device::JavaInt(math.CallStatic("Twice", {21})), 42);
    try {
        // The definition has no otherMethods, so an unknown name raises. The call sits in a try
        // block because the exact text matters here, not just the type.
        math.CallStatic("Thrice");
        FAIL();
    } catch (const device::JavaException& e) {
        EXPECT_STREQ(e.what(), "java.lang.NoSuchMethodError: no static method \"Thrice\" in class com.example.Math");
    }
    EXPECT_THROW(math.GetStatic("PI"), device::JavaException);
    // Math was registered without a constructor handler, so New has nothing to call.
    EXPECT_THROW(device::Java::New("com.example.Math"), device::JavaException);
    // The call itself succeeds and returns the int 2; the exception comes from reading it as text.
    EXPECT_THROW(device::JavaString(math.CallStatic("Twice", {1})), device::JavaException);

    // A scripted class replaces the desktop one, and RestoreDefaults brings it back.
    device::Java::Register(device::kSdkClass, {});
    // The empty definition has neither the method nor a fallback, which shows that Register
    // replaces a class whole and does not merge it with the old one.
    EXPECT_THROW(device::Java::CallStatic(device::kSdkClass, "GetAppId"), device::JavaException);
    device::Java::RestoreDefaults();
    // Classes the defaults never had are gone too, not just the replaced ones reset.
    EXPECT_FALSE(device::Java::Has("com.example.Math"));
    EXPECT_EQ(device::JavaClass(device::kSdkClass).CallStaticString("GetAppId"), "");
}

TEST_F(JavaTest, AnswersReachTheNamedObjectInALaterFrame) {
    // The object's name is what ties it to the SDK: it must equal the first argument of
    // OnSDKCreate below.
    auto* go = engine::SceneObject::Create("SDK");
    auto* r = go->AddComponent<Receiver>();
    device::JavaClass sdk(device::kSdkClass);
    // The second argument names the method to answer, unlike Login and Pay, whose answer names are
    // fixed.
    sdk.CallStatic("OnSDKCreate", {std::string("SDK"), std::string("OnCreateEnd")});
    // Passes no object name; the answer relies on the one remembered from OnSDKCreate.
    sdk.CallStatic("Login");
    sdk.CallStatic("Pay", {std::string("order")});
    EXPECT_TRUE(r->got.empty());  // nothing arrives inside the call
    Frame();
    using P = std::pair<std::string, std::string>;
    // One frame delivers all three answers, in the order in which the calls were made.
    EXPECT_EQ(r->got, (std::vector<P>{{"OnCreateEnd", ""}, {"onLogin", ""}, {"onPay", "{}"}}));
    // Unknown methods of the desktop SDK do nothing.
    EXPECT_EQ(sdk.CallStaticString("taEvent", {std::string("x"), std::string("{}")}), "");

    // An answer posted during a frame's work waits for the next frame.
    device::Java::SendMessage("Nobody", "onInit", "");
    Frame();
    // A name without an object ends in one logged error, not in an exception for the sender.
    EXPECT_EQ(Errors("SendMessage: object Nobody not found!"), 1u);
}

TEST_F(JavaTest, BuildFieldsComeFromSystemInfo) {
    // Kept so the real facts can be put back at the end; JavaTest's own destructor does not undo
    // an override.
    engine::SystemFacts facts = engine::SystemInfo::facts();
    engine::SystemFacts changed = facts;
    changed.deviceBrand = "Acme";
    changed.deviceModel = "MuMu X";
    changed.platformApiLevel = 29;
    engine::SystemInfo::Override(changed);
    // The class was not registered again after the override, so this also checks that fields are
    // computed at each read.
    EXPECT_EQ(device::JavaString(device::JavaClass(device::kBuildClass).GetStatic("BRAND")), "Acme");
    EXPECT_EQ(device::JavaString(device::JavaClass(device::kBuildClass).GetStatic("MODEL")), "MuMu X");
    EXPECT_EQ(device::JavaInt(device::JavaClass(device::kBuildVersionClass).GetStatic("SDK_INT")), 29);
    engine::SystemInfo::Override(facts);

    auto activity = device::JavaObjectOf(device::Java::GetStatic(device::kPlayerClass, "currentActivity"));
    // ASSERT rather than EXPECT, because the next line would dereference a null pointer.
    ASSERT_TRUE(activity);
    EXPECT_EQ(activity->className(), device::kActivityClass);
    EXPECT_EQ(device::Java::New(device::kHelperClass)->className(), device::kHelperClass);
}

TEST(DeviceFacts, FilesNetworkAndBrowserAreReplaceable) {
    // Covers the three outcomes a reader can have: text, no such file, and a failure that raises.
    auto previous = device::DeviceFiles::SetReader([](const std::string& path) -> std::optional<std::string> {
        if (path == "/proc/cpuinfo") return std::string("Hardware\t: Test\n");
        if (path == "/broken") throw std::runtime_error("EIO");
        return std::nullopt;
    });
    EXPECT_EQ(device::DeviceFiles::ReadAllText("/proc/cpuinfo"), "Hardware\t: Test\n");
    EXPECT_EQ(device::DeviceFiles::ReadAllText("/nothing"), std::nullopt);
    // ReadAllText passes the reader's own exception through unchanged and does not turn it into
    // "none".
    EXPECT_THROW(device::DeviceFiles::ReadAllText("/broken"), std::runtime_error);
    // The previous reader may be empty, which selects the file system again; the reads below
    // depend on that.
    device::DeviceFiles::SetReader(previous);
    EXPECT_EQ(device::DeviceFiles::ReadAllText("/no/such/file/here"), std::nullopt);
    // /proc files report size 0 and are still read whole.
    auto self = device::DeviceFiles::ReadAllText("/proc/self/status");
    ASSERT_TRUE(self);
    EXPECT_NE(self->find("Name:"), std::string::npos);

    // Checks the value before the first set, so it holds only if nothing earlier in the process
    // has changed it.
    EXPECT_EQ(device::Network::internetReachability(), device::NetworkReachability::ReachableViaLocalAreaNetwork);
    device::Network::internetReachability(device::NetworkReachability::NotReachable);
    EXPECT_EQ(device::Network::internetReachability(), device::NetworkReachability::NotReachable);
    device::Network::internetReachability(device::NetworkReachability::ReachableViaLocalAreaNetwork);
    device::Network::SetHardwareAddresses(std::vector<std::string>{"0242AC110002"});
    EXPECT_EQ(device::Network::HardwareAddresses(), std::vector<std::string>{"0242AC110002"});
    // No value, unlike an empty list, returns to the machine's own interfaces.
    device::Network::SetHardwareAddresses(std::nullopt);
    // The real addresses differ between machines, so just the format is checked; an empty list or
    // an empty entry passes as well.
    for (auto& a : device::Network::HardwareAddresses())
        EXPECT_EQ(a.find(':'), std::string::npos) << a;

    // The list is shared by the process, so it is emptied before the exact comparison and again
    // afterwards.
    device::Browser::Clear();
    // The semicolon and the space would matter to a shell; the address must come back unchanged.
    device::Browser::OpenURL("https://example.com/a?b=1;rm -rf");
    EXPECT_EQ(device::Browser::Opened(), std::vector<std::string>{"https://example.com/a?b=1;rm -rf"});
    device::Browser::Clear();
}

}  // namespace
