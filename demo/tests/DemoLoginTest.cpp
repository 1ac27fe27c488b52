// The demo's login panel template and the served server info that names the
// game server: the objects other tools find by name, their anchor-only
// placement, the login button's stored listener reaching the hot panel, and
// the address line the demo's scripts append.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "DemoModule.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "engine/content/Template.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"
#include "resources/update/ABServerInfo.h"
#include "ui/panels/UIHotPanel.h"

namespace {

using engine::InputField;

// Checks the login's two data inputs without a running login. The fixture loads the game module
// first, because the template's hot panel names a type from it; the test then instantiates the
// template and inspects placement, field kinds and the button's stored call, ending with a real
// click. A separate test without the fixture parses the served server info, once as it is and once
// for each address line appended to it.
class LoginPanelTemplate : public enginetest::EngineTest {
protected:
    LoginPanelTemplate() { demotest::DemoLogic(); }
};

TEST_F(LoginPanelTemplate, NamedObjectsSitOnAnchorsAndTheButtonCallsTheHotPanel) {
    const std::vector<uint8_t> bytes = demotest::ReadFile(DEMO_LOGIN_PANEL);
    engine::Template* t = engine::Template::Load(std::string(bytes.begin(), bytes.end()), "UILoginPanel.prefab");
    ASSERT_NE(t, nullptr);
    engine::SceneObject* root = engine::Instantiate(t);
    ASSERT_NE(root, nullptr);
    // A component or reference that cannot be restored should show up here as a logged error,
    // before the detailed checks.
    EXPECT_EQ(Errors(), 0u);
    auto* panel = root->GetComponent<BF::UIHotPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->refType());
    EXPECT_EQ(panel->refType()->Instance().GetType()->FullName(), "TQ.UILoginPanel");

    // Direct children of the full-screen root, placed by anchors alone, so
    // their regions are fractions of the canvas.
    for (const char* name : {"LoginPanel", "TitleText", "AccountInput", "PasswordInput", "LoginButton", "StatusText"}) {
        engine::Transform* tr = root->transform()->Find(name);
        ASSERT_NE(tr, nullptr) << name;
        EXPECT_EQ(tr->parent(), root->transform()) << name;
        auto* rect = dynamic_cast<engine::RectTransform*>(tr);
        ASSERT_NE(rect, nullptr) << name;
        const engine::Vector2 lo = rect->anchorMin(), hi = rect->anchorMax();
        // Anchors are fractions from 0 to 1, and low below high on both axes rules out an empty
        // region. With no size or offset added, anchors 0.25 to 0.75 on a canvas 800 wide would
        // cover 200 to 600.
        EXPECT_TRUE(lo.x >= 0 && lo.y >= 0 && hi.x <= 1 && hi.y <= 1 && lo.x < hi.x && lo.y < hi.y) << name;
        EXPECT_EQ(rect->sizeDelta(), engine::Vector2(0, 0)) << name;
        EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(0, 0)) << name;
    }
    // The component type cannot be deduced from the name, so the calls below have to spell it out
    // through operator().
    auto component = [&]<class T>(const char* name) { return root->transform()->Find(name)->sceneObject()->GetComponent<T>(); };
    EXPECT_NE(component.operator()<engine::Image>("LoginPanel"), nullptr);
    EXPECT_NE(component.operator()<engine::Text>("StatusText"), nullptr);
    auto* account = component.operator()<InputField>("AccountInput");
    auto* password = component.operator()<InputField>("PasswordInput");
    // Stops here if either field is missing, since both are dereferenced next.
    ASSERT_TRUE(account && password);
    EXPECT_EQ(account->inputType(), InputField::InputType::Standard);
    EXPECT_EQ(password->contentType(), InputField::ContentType::Password);
    // Checked apart from the content type: this one is the field's input kind, which has to be
    // Password for the password and Standard for the account.
    EXPECT_EQ(password->inputType(), InputField::InputType::Password);
    for (InputField* f : {account, password}) {
        EXPECT_NE(f->textComponent(), nullptr);
        EXPECT_NE(f->placeholder(), nullptr);
        EXPECT_NE(f->sceneObject()->GetComponent<engine::Image>(), nullptr);
    }

    auto* button = component.operator()<engine::Button>("LoginButton");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->onClick.GetPersistentCallCount(), 1u);
    // The stored call has to point at this instance's own panel, not at the template's. In String
    // mode the listener receives the stored argument, so a click amounts to OnEvent("Login").
    const engine::PersistentCall call = button->onClick.GetPersistentCall(0);
    EXPECT_EQ(call.target.get(), panel);
    EXPECT_EQ(call.methodName, "OnEvent");
    EXPECT_EQ(call.mode, engine::PersistentListenerMode::String);
    EXPECT_EQ(call.stringArgument, "Login");
    // The click reaches the hot panel's login, which finds no application here.
    testsupport::LogCapture log;
    button->onClick.Invoke();
    EXPECT_EQ(log.Errors("TQ.UILoginPanel: no game-server connection"), 1u);
    engine::Object::DestroyImmediate(root);
}

TEST(ServedServerInfo, HoldsNoAddressAndReadsTheAppendedOne) {
    const std::vector<uint8_t> served = demotest::ReadFile(DEMO_SERVED_INFO);
    auto plain = BF::ABServerInfo::Init(served, 40);
    ASSERT_TRUE(plain);
    // The served file must not carry the key itself; the address is known only once a server runs.
    EXPECT_FALSE(plain->GetCustom("game_server"));
    for (const char* address : {"127.0.0.1:40123", "ws://127.0.0.1:40124/ws"}) {
        // A fresh copy for each address, so the second round does not also hold the first one's
        // line.
        std::vector<uint8_t> bytes = served;
        // The key begins a line of its own only if the served file ends with a line break, so that
        // break has to be kept when the file is edited. Both a plain host and port and a WebSocket
        // address, with its extra colon and slashes, have to come back whole.
        const std::string line = std::string("game_server=") + address + "\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
        auto info = BF::ABServerInfo::Init(bytes, 40);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetCustom("game_server"), std::optional<std::string>(address));
    }
}

}  // namespace
