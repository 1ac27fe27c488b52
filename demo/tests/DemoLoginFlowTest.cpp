// The demo's login in one process: the hot logic's Init and its login panel
// (from the demo's template) over the UI root, the dialog panel and the
// real connection to the in-process game server with the demo's catalogue
// and login rule. The button is pressed through its stored listener; each
// case ends at the dialog it shows. Threaded: under a watchdog.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "DemoModule.h"
#include "DialogFixture.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "UIRootFixture.h"
#include "Watchdog.h"
#include "app/host/RefType.h"
#include "core/threads/MsgDispatcher.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "devserver/GameServer.h"
#include "engine/files/AppFolders.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/textinput/InputField.h"
#include "net/codec/NetProtoHelp.h"
#include "net/connection/LoginSocket.h"
#include "net/connection/NetDispatcher.h"
#include "net/connection/NetMgr.h"
#include "resources/update/ABServerInfo.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UIHotPanel.h"

namespace {

using BF::Dialog::DText;

// Runs login attempts from button press to dialog against an in-process server. The fixture wires
// the application, socket, dialog panel and hot logic together, and each attempt sets the current
// server info, calls Press and then NextDialog, which pumps client frames on the test thread while
// the transports work on theirs. Dialogs stay open, so the fixture's running count of them tells a
// new one from the old. Checks then compare the dialog, the log, the socket state, the hot logic's
// flag and the requests the server recorded.
struct Shown {
    std::string title, content;
    bool operator==(const Shown&) const = default;
};
// Lets a failed comparison print both strings instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Shown& s) { return o << '"' << s.title << "\": \"" << s.content << '"'; }

// Much of what this fixture sets is process-wide (timers, frame clock, folders, current server
// info), so whatever the constructor installs there the destructor has to put back for the next
// test.
class LoginFlow : public enginetest::EngineTest {
protected:
    // The order matters: the module's types must be loaded before the template and "TQ.GameLogic"
    // name them, and the application needs its dispatchers, socket and dialog panel before Init
    // runs. The module loads once per program, while the rest is built anew for each test.
    LoginFlow() {
        demotest::DemoLogic();
        BF::Network::NetProto::Help::ResetType();
        // The process id keeps test programs running side by side out of each other's folder; the
        // removal clears what an earlier process with the same id may have left.
        root = std::filesystem::temp_directory_path() / ("demo_login_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        engine::AppFolders::SetRoot(root.string());
        // The frame's clock stands still: no connect runs out of time here.
        BF::TimeReal::SetFrameSource([] { return BF::FrameTimes{0.1f, 0.1f, 1.0f}; });
        BF::TimeReal::Update();

        server = std::make_unique<devserver::GameServer>(Options());
        // The result is stored because a fatal assertion cannot be used in a constructor; each
        // test asserts it first.
        started = server->Start();

        BF::App* app = ui.app.get();
        app->mainDispatcher(std::make_shared<BF::MsgDispatcher>());
        BF::TimerMgrObj::CreateInstance();
        app->frameMgr(BF::TimerMgrObj::Instance());
        // One dispatcher is shared by the application, the NetMgr and the socket, so what the
        // connection posts reaches the dispatcher the application holds.
        auto dispatcher = std::make_shared<BF::Network::NetDispatcher>();
        app->netDispatcher(dispatcher);
        auto mgr = std::make_shared<BF::Network::NetMgr>(dispatcher);
        app->netMgr(mgr);
        socket = std::make_shared<BF::Network::LoginSocket>(mgr, dispatcher);
        app->socket(socket);
        BF::Network::LoginSocket::SetTransportFactory({});

        dialogtest::AddDialogPanel(ui);
        const std::vector<uint8_t> bytes = demotest::ReadFile(DEMO_LOGIN_PANEL);
        engine::Template* t = engine::Template::Load(std::string(bytes.begin(), bytes.end()), "UILoginPanel.prefab");
        // Registered under the panel's name before Init, after which the panel is looked up by
        // that same name.
        ui.templates["UILoginPanel"] = std::make_unique<uitest::TemplateAsset>("UILoginPanel", t);
        ui.Start();
        // The dialog panel is up before the hot logic starts, since Dialogs reads through its
        // static instance.
        ui.ui->ShowPanel("UIDialogPanel", rt::Object(), false);

        app->refType(zel::RefType::Create("TQ.GameLogic"));
        app->refType()->InvokeMethod("Init", rt::Object(app));
        // Looked up only after Init. The first test asserts that it was found.
        panel = ui.Panel<BF::UIHotPanel>("UILoginPanel");
    }
    // The client's socket closes before the server stops; then the shared state is reset. The
    // server info is replaced by one without an address, so no later test can pick up this
    // server's.
    ~LoginFlow() override {
        socket->Close();
        server->Stop();
        BF::ABServerInfo::InitCurrent(ServerInfo(std::nullopt), 40);
        ui.app->socket(nullptr);
        BF::TimerMgrObj::ReleaseInstance();
        BF::TimeReal::SetFrameSource({});
        engine::AppFolders::SetRoot("");
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor, where an
        // escaping exception ends the program.
        std::filesystem::remove_all(root, ec);
    }

    // The demo's catalogue and rules, one account, and first a rule that
    // answers a body the client cannot decode to the account "garbled".
    static devserver::GameOptions Options() {
        devserver::GameOptions o;
        o.catalogue = devserver::GameCatalogue::Load(DEMO_CATALOGUE);
        devserver::GameRule garbled;
        garbled.module = 2;
        garbled.cmd = 1;
        garbled.when = {{"account", "garbled"}};
        garbled.rawBody = std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF, 0x13};
        o.script.rules.push_back(garbled);
        // The demo's own rules follow the "garbled" one, so that account meets its special rule
        // first.
        for (auto& r : devserver::GameScript::Load(DEMO_SCRIPT).rules) o.script.rules.push_back(r);
        o.accounts.push_back({"ada", "right-horse", "Ada"});
        o.idleSeconds = 60;
        o.log = [](const std::string&) {};
        return o;
    }
    static std::vector<uint8_t> ServerInfo(const std::optional<std::string>& address) {
        // The second line's 40 is the same number that callers pass to InitCurrent. Without an
        // address the game_server line is left out altogether, which is the "no address" case.
        std::string text = "demo server info\n40\n";
        if (address) text += "game_server=" + *address + "\n";
        return {text.begin(), text.end()};
    }
    // The name has to exist under the panel, since the found transform is used at once; the
    // callers pass names from the template.
    template <class T>
    T* Get(const char* name) const {
        return panel->transform()->Find(name)->sceneObject()->GetComponent<T>();
    }
    bool LoggedIn() const {
        // The flag belongs to a hot type known only at run time, so it is read by field name from
        // the live instance.
        const rt::Object& logic = ui.app->refType()->Instance();
        return logic.GetType()->GetField("isLoggedIn")->GetValue(logic).As<bool>();
    }

    // Types into both fields and presses the button (its stored listener).
    void Press(const std::string& account, const std::string& password) {
        Get<engine::InputField>("AccountInput")->text(account);
        Get<engine::InputField>("PasswordInput")->text(password);
        // Nothing waits here for the outcome; callers get it from NextDialog. The fields are
        // filled first because the listener runs inside Invoke.
        Get<engine::Button>("LoginButton")->onClick.Invoke();
    }
    // Every dialog shown so far, oldest first.
    std::vector<Shown> Dialogs() const {
        std::vector<BF::DialogBase*> all;
        BF::UIDialogPanel::instance->sceneObject()->GetComponentsInChildren(all, false);
        std::vector<Shown> out;
        for (BF::DialogBase* d : all) {
            // Dialogs in any other state are not counted, while one still animating in counts at
            // once.
            if (d->state != BF::DialogBase::State::Show && d->state != BF::DialogBase::State::ShowAniming) continue;
            // The template that dialogs are made from sits under the same panel and must not count
            // as a shown dialog.
            if (d == BF::UIDialogPanel::instance->templator.get()) continue;
            auto text = [d](const char* flag) {
                auto* t = d->Get<DText>(flag);
                // A missing text becomes "?", so the comparison fails with a readable value
                // instead of a crash.
                return t && t->text ? t->text->GetText() : std::string("?");
            };
            out.push_back({text(BF::DialogBase::Title), text(BF::DialogBase::Content)});
        }
        return out;
    }
    // Frames until a dialog is open (real time: the transports run on their threads).
    std::optional<Shown> NextDialog() {
        // Waiting works by count: a new dialog is seen only when more are open than last time.
        // Closing one between calls would hide the next.
        const size_t before = shown;
        // With a sleep of at least 1 ms per round, this gives up after 20 seconds or more and
        // returns nothing, which the callers assert on.
        for (int i = 0; i < 20000; ++i) {
            BF::TimeReal::Update();
            ui.app->Update();
            ui.app->LateUpdate();
            Frame(0);
            std::vector<Shown> now = Dialogs();
            if (now.size() > before) {
                // Remembered so that the next call waits for a further dialog. If several open in
                // one frame, all are counted and only the newest is returned.
                shown = now.size();
                return now.back();
            }
            // The frame clock stands still, so real time has to pass here for the transport
            // threads to do their work.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    std::filesystem::path root;
    // Declared before the UI and the server, so it is destroyed after them and still captures what
    // they log while shutting down.
    testsupport::LogCapture log;
    uitest::UIRoot ui;
    std::unique_ptr<devserver::GameServer> server;
    bool started = false;
    std::shared_ptr<BF::Network::LoginSocket> socket;
    // Not owned: it points into the UI, and the second test also uses it to check that the same
    // panel object is still there.
    BF::UIHotPanel* panel = nullptr;
    // Number of dialogs NextDialog has already accounted for.
    size_t shown = 0;
};

TEST_F(LoginFlow, EachOutcomeShowsItsDialogAndAFailureLeavesThePanelUsable) {
    testsupport::Watchdog dog(std::chrono::seconds(90), "demo login flow");
    ASSERT_TRUE(started);
    ASSERT_NE(panel, nullptr);
    // A loopback port where nothing listens any more.
    std::string closed;
    {
        devserver::GameServer gone(Options());
        ASSERT_TRUE(gone.Start());
        closed = gone.tcpAddress();
        gone.Stop();
    }
    struct Case {
        const char* name;
        std::optional<std::string> address;
        const char* account;
        const char* password;
        Shown dialog;
        const char* line;
        size_t errors = 0;  // error lines the case logs (the codec's, for a body it cannot read)
    };
    // The successful login comes last because the cases share one fixture: every case before it
    // expects the client to be logged out and not connected when it ends.
    const Case cases[] = {
        {"no address", std::nullopt, "ada", "right-horse", {"Login", "No game server address."},
         "login: no game server address in the server info"},
        {"nothing listens", closed, "ada", "right-horse", {"Login", "Cannot connect to the game server."},
         "login: connect failed"},
        {"wrong password", server->tcpAddress(), "ada", "wrong-horse", {"Login", "Login refused (code 1)."},
         "login: refused (1)"},
        {"reply does not decode", server->wsUrl(), "garbled", "x", {"Login", "Login refused (code -1)."},
         "login: refused (-1)", 1},
        {"tcp", server->tcpAddress(), "ada", "right-horse", {"Welcome", "Welcome, Ada!"}, "login: logged in as Ada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the press, so each case sends the same panel to a different address.
        ASSERT_TRUE(BF::ABServerInfo::InitCurrent(ServerInfo(c.address), 40));
        ASSERT_TRUE(Get<engine::Button>("LoginButton")->interactable()) << "the panel is usable";
        // Cleared per case, so the counts below belong to this attempt alone.
        log.Clear();
        Press(c.account, c.password);
        std::optional<Shown> d = NextDialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, c.dialog);
        EXPECT_EQ(log.Count(engine::LogType::Warning, c.line), 1u);
        const bool welcome = c.dialog.title == std::string("Welcome");
        EXPECT_EQ(LoggedIn(), welcome);
        EXPECT_EQ(socket->isInitModelDataEnd(), welcome);
        // A refused login must not leave the connection up: after a refusal or an unreadable reply
        // the state is something other than Connected.
        EXPECT_EQ(socket->state() == BF::Network::LoginState::Connected, welcome);
        // On failure the status line repeats the dialog's content; on success it has its own
        // words.
        EXPECT_EQ(Get<engine::Text>("StatusText")->GetText(), welcome ? "Logged in" : c.dialog.content);
        EXPECT_TRUE(Get<engine::Button>("LoginButton")->interactable());
        // Both passwords are looked for after every attempt, refused or not.
        EXPECT_FALSE(log.Contains("right-horse"));
        EXPECT_FALSE(log.Contains("wrong-horse"));
        EXPECT_EQ(log.Errors(), c.errors);
    }
    // Wrong password, garbled reply and success make 3; the two cases that never reach this server
    // add none.
    EXPECT_EQ(server->Requests(2, 1).size(), 3u) << "one login request per attempt that connected";
}

// Covers repeated presses during one attempt, then the loss of a live connection, then a login on
// another server.
TEST_F(LoginFlow, ALostConnectionLogsOutAndShowsThePanelAgain) {
    testsupport::Watchdog dog(std::chrono::seconds(60), "demo login loss");
    ASSERT_TRUE(started);
    ASSERT_TRUE(BF::ABServerInfo::InitCurrent(ServerInfo(server->wsUrl()), 40));
    Press("ada", "right-horse");
    // Presses while the first attempt runs start no other.
    Get<engine::Button>("LoginButton")->onClick.Invoke();
    Press("ada", "right-horse");
    std::optional<Shown> d = NextDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (Shown{"Welcome", "Welcome, Ada!"}));
    // Three presses, one connection attempt and one login request: a press is ignored while an
    // attempt runs.
    EXPECT_EQ(log.Count(engine::LogType::Warning, "login: connecting to"), 1u);
    EXPECT_EQ(server->Requests(2, 1).size(), 1u);

    // The client learns of the loss only through the frames NextDialog pumps, so the logged-out
    // checks have to come after it.
    server->Stop();
    d = NextDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (Shown{"Login", "Connection lost."}));
    EXPECT_FALSE(LoggedIn());
    EXPECT_FALSE(socket->isInitModelDataEnd());
    EXPECT_EQ(log.Count(engine::LogType::Warning, "login: connection lost"), 1u);
    EXPECT_TRUE(Get<engine::Button>("LoginButton")->interactable());
    // The panel comes back as the same object, so pointers to it stay valid across the loss.
    EXPECT_EQ(ui.Panel<BF::UIHotPanel>("UILoginPanel"), panel);

    // The same panel logs in again, over a fresh connection.
    devserver::GameServer again(Options());
    ASSERT_TRUE(again.Start());
    // The new server has its own address, so the server info has to be replaced before the next
    // press.
    ASSERT_TRUE(BF::ABServerInfo::InitCurrent(ServerInfo(again.tcpAddress()), 40));
    Press("ada", "right-horse");
    d = NextDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, (Shown{"Welcome", "Welcome, Ada!"}));
    EXPECT_TRUE(LoggedIn());
}

}  // namespace
