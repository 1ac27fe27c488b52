// The demo's login end to end: the launcher from an empty application root
// against a loopback update server and a loopback game server, driven by a
// player script to the logic instance's "isLoggedIn", with a screenshot
// checked against the UI templates.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "LauncherRun.h"
#include "ScreenCheck.h"
#include "Watchdog.h"
#include "devserver/GameServer.h"
#include "devserver/UpdateServer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using e2e::InOrder;
using e2e::Outcome;
using e2e::ReadFile;
using e2e::RunLauncher;
using e2e::RandomHex;
using e2e::WriteFile;
using e2e::WritePrivate;

using e2e::Box;
using e2e::Near;
using e2e::kScreenH;
using e2e::kScreenW;
using e2e::Picture;
using e2e::ReadPng;
using e2e::Rgb;
using e2e::ScaleFactor;
using e2e::Share;
using e2e::Template;


// ---- the fixture ----

enum class Transport { Tcp, Ws };

class Login : public ::testing::Test {
protected:
    Login() {
        fs::copy(DURU_DEMO_SERVED, dir / "served", fs::copy_options::recursive);
        account = "e2e-" + RandomHex(6);
        password = "pw-" + RandomHex(12);
        name = "Tester" + RandomHex(2);
        WritePrivate(
            dir / "accounts.json",
            json{{"accounts", {{{"account", account}, {"password", password}, {"name", name}}}}}.dump());
        const std::string game = DURU_DEMO_GAME;
        catalogue = devserver::GameCatalogue::Load(game + "/catalogue.json");
        script = devserver::GameScript::Load(game + "/script.json");
    }
    ~Login() override {
        gameServer.reset();
        updateServer.reset();
    }

    // The update server over a copy of the served folder, the root's address
    // file pointing at it, and the game server whose address the served
    // server info names (none: no address at all).
    void Serve(std::optional<Transport> transport) {
        devserver::Options options;
        options.root = (dir / "served").string();
        updateServer = std::make_unique<devserver::UpdateServer>(options);
        ASSERT_TRUE(updateServer->Start());
        std::string info = "update_url_prefix=" + updateServer->url() + "\n";
        WriteFile(dir / "root/persistent/LoginURL.txt", updateServer->url() + "ABServerInfo.txt\n");
        if (transport) {
            StartGameServer();
            ASSERT_TRUE(gameServer);
            address = *transport == Transport::Tcp ? gameServer->tcpAddress() : gameServer->wsUrl();
            info += "game_server=" + address + "\n";
        }
        WriteFile(dir / "served/ABServerInfo.txt", info, true);
    }
    void StartGameServer() {
        devserver::GameOptions g;
        g.catalogue = catalogue;
        g.script = script;
        g.accounts = devserver::GameAccount::Load((dir / "accounts.json").string());
        g.keepValues = true;                // the tokens it hands out, to look for them
        g.log = [](const std::string&) {};  // kept in LogLines()
        gameServer = std::make_unique<devserver::GameServer>(std::move(g));
        if (!gameServer->Start()) gameServer.reset();
    }

    void Player(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        WritePrivate(dir / "player.txt", text);
    }
    // The usual steps: account, password, login button.
    std::vector<std::string> Steps(const std::string& pw) const {
        return {"wait LoginButton",    "click AccountInput", "type " + account,
                "click PasswordInput", "type " + pw,         "click LoginButton"};
    }

    Outcome Launch(const char* timeLimit = "60", bool screenshot = false) {
        std::vector<std::string> args = {
            "--root", (dir / "root").string(), "--time-limit", timeLimit,
            "--goal", "logic:isLoggedIn",      "--script",     (dir / "player.txt").string()};
        if (screenshot) {
            args.push_back("--screenshot");
            args.push_back(shot.string());
        }
        return RunLauncher(args);
    }

    // Every log file the application wrote under its root.
    std::string ClientLogs() const {
        std::string all;
        for (auto& e : fs::recursive_directory_iterator(dir / "root"))
            if (e.is_regular_file() && e.path().extension() == ".log") all += ReadFile(e.path());
        return all;
    }
    std::string ServerLog() const {
        std::string all;
        if (gameServer)
            for (auto& l : gameServer->LogLines()) all += l + "\n";
        return all;
    }

    size_t Count(int16_t module, int16_t cmd) const { return gameServer->Requests(module, cmd).size(); }
    size_t Digests() const { return Count(catalogue.systemModule, catalogue.md5Command); }
    size_t Descriptions() const { return Count(catalogue.systemModule, catalogue.requestCommand); }
    size_t Logins() const { return Count(*script.rules.at(0).module, *script.rules.at(0).cmd); }

    // No password (nor the wrong one typed) and no session token handed out
    // in what the run printed, the client's logs or the game server's log.
    void ExpectNoSecrets(const Outcome& run, std::vector<std::string> secrets = {}) const {
        secrets.push_back(password);
        if (gameServer)
            for (auto& t : gameServer->IssuedTokens()) secrets.push_back(t);
        const std::string logs = ClientLogs(), server = ServerLog();
        for (const auto& s : secrets) {
            ASSERT_FALSE(s.empty());
            EXPECT_EQ(run.out.find(s), std::string::npos) << "launcher output";
            EXPECT_EQ(logs.find(s), std::string::npos) << "client log";
            EXPECT_EQ(server.find(s), std::string::npos) << "game server log";
        }
    }

    std::string Welcome() const { return "dialog \"Welcome\": \"Welcome, " + name + "!\""; }

    void CheckScreenshot() const;

    e2e::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path shot = dir / "login.png";
    std::string account, password, name, address;
    devserver::GameCatalogue catalogue;
    devserver::GameScript script;
    std::unique_ptr<devserver::UpdateServer> updateServer;
    std::unique_ptr<devserver::GameServer> gameServer;
    testsupport::Watchdog watchdog{std::chrono::seconds(280), "end-to-end login"};
};

// Regions from the templates, colours from their graphics: the panel box,
// the button and the two fields in their colours, ink in the text regions,
// the dialog box over the panel and the background around the panel.
void Login::CheckScreenshot() const {
    Picture pic;
    std::string error;
    ASSERT_TRUE(ReadPng(shot, pic, error)) << error;
    ASSERT_EQ(pic.width, kScreenW);
    ASSERT_EQ(pic.height, kScreenH);
    // Opaque: a viewer shows what the screen showed, not a see-through picture.
    size_t seeThrough = 0;
    for (size_t i = 3; i < pic.rgba.size(); i += 4) seeThrough += pic.rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0u);

    const fs::path ui = DURU_DEMO_UI;
    const Template root(ui / "UIRoot.prefab"), panel(ui / "UILoginPanel.prefab"),
        dialog(ui / "UIDialogPanel.prefab");
    ASSERT_TRUE(root.valid() && panel.valid() && dialog.valid());
    const json* scaler = panel.AnyComponent("OrrinEngine.UI.CanvasScaler");
    if (!scaler) scaler = root.AnyComponent("OrrinEngine.UI.CanvasScaler");
    const double scale = ScaleFactor(scaler);

    const auto graphic = [&](const Template& t, const std::string& n) {
        const auto chain = t.Path(n);
        return chain.empty() ? nullptr : t.Component(*chain.back(), "OrrinEngine.UI.Image");
    };
    const Box screen{0, 0, double(kScreenW), double(kScreenH)};
    const Box box = panel.Place("LoginPanel", scale);
    ASSERT_FALSE(box.Empty());
    ASSERT_TRUE(box.Inside(screen)) << box;
    const Rgb panelColour = Template::GraphicColour(graphic(panel, "LoginPanel"));

    // The dialog box: the first graphic under the general dialog.
    const std::string boxName = dialog.FirstUnder("GeneralDialog", "OrrinEngine.UI.Image");
    Box dialogBox;
    Rgb dialogColour = panelColour;
    if (boxName.empty()) {
        ADD_FAILURE() << "no dialog box in the dialog template";
    } else {
        dialogBox = dialog.Place(boxName, scale);
        dialogColour = Template::GraphicColour(graphic(dialog, boxName));
        // It lies over the panel, and shows there in its own colour.
        EXPECT_FALSE(dialogBox.Empty());
        EXPECT_TRUE(box.Contains((dialogBox.x0 + dialogBox.x1) / 2, (dialogBox.y0 + dialogBox.y1) / 2))
            << dialogBox << " over " << box;
        EXPECT_GE(Share(pic, dialogBox.Inset(4), dialogColour), 0.5) << dialogColour << " " << dialogBox;
    }

    std::vector<Box> overPanel = {dialogBox};
    const std::vector<std::string> controls = {"AccountInput", "PasswordInput", "LoginButton"};
    for (const auto& n : controls) {
        SCOPED_TRACE(n);
        const Box b = panel.Place(n, scale);
        ASSERT_TRUE(b.Inside(box)) << b << " in " << box;
        overPanel.push_back(b);
        const json* g = graphic(panel, n);
        ASSERT_TRUE(g);
        // Where the dialog does not cover it, mostly its own colour (text on it).
        const Rgb c = Template::GraphicColour(g);
        EXPECT_FALSE(Near(c, panelColour, 24)) << "a control in the panel's own colour";
        EXPECT_GE(Share(pic, b.Inset(3), c, {dialogBox}), 0.6) << c << " " << b;
    }
    for (const char* n : {"TitleText", "StatusText"}) overPanel.push_back(panel.Place(n, scale));
    // The panel's own colour wherever nothing lies over it.
    EXPECT_GE(Share(pic, box.Inset(3), panelColour, overPanel), 0.97) << panelColour << " " << box;

    // Text regions: on the colour behind them, with ink (pixels well away
    // from that colour) in them.
    const auto inked = [&](const Box& b, Rgb behind,
                           const std::vector<Box>& holes) -> ::testing::AssertionResult {
        const double same = Share(pic, b, behind, holes, 40);
        if (same >= 0.3 && same <= 0.995) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << b << " has " << same << " of " << behind;
    };
    EXPECT_TRUE(inked(panel.Place("TitleText", scale), panelColour, {dialogBox})) << "title";
    // The account typed shows in its field, the password field shows masks,
    // the button its label.
    for (const char* n : {"AccountInput", "PasswordInput", "LoginButton"})
        EXPECT_TRUE(
            inked(panel.Place(n, scale).Inset(3), Template::GraphicColour(graphic(panel, n)), {dialogBox}))
            << n;
    if (!dialogBox.Empty()) {
        EXPECT_TRUE(inked(dialog.Place("GeneralDialog/Content", scale), dialogColour, {}))
            << "dialog content";
    }

    // Around the panel: the background, one colour, not the panel's.
    const Rgb corner = pic.At(0, 0);
    EXPECT_FALSE(Near(corner, panelColour, 24)) << corner;
    EXPECT_GE(Share(pic, screen, corner, {box.Inset(-2), dialogBox.Inset(-2)}), 0.99) << corner;
}

class LoginOver : public Login, public ::testing::WithParamInterface<Transport> {};

TEST_P(LoginOver, LogsInFromAnEmptyRootThenAgainWithTheCachedDescription) {
    Serve(GetParam());
    ASSERT_TRUE(gameServer);
    Player(Steps(password));
    const Outcome first = Launch("60", true);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_TRUE(
        InOrder(first.out, {"player: line 1 wait LoginButton", "player: line 3 type (hidden)",
                            "player: line 6 click LoginButton", Welcome(),
                            "screenshot " + shot.string() + " (960x540)", "OK: logic.isLoggedIn is true"}));
    // With no cache the description is asked for at once, and cached with its digest.
    EXPECT_EQ(Digests(), 0u) << ServerLog();
    EXPECT_EQ(Descriptions(), 1u);
    EXPECT_EQ(Logins(), 1u);
    const devserver::GameTransport want =
        GetParam() == Transport::Tcp ? devserver::GameTransport::Tcp : devserver::GameTransport::Ws;
    for (const auto& r : gameServer->Requests()) EXPECT_EQ(r.transport, want);
    const fs::path cache = dir / "root/persistent/proto.bytes";
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_NE(ReadFile(cache).find(gameServer->digest()), std::string::npos);
    const std::string log = e2e::LogFile(dir / "root");
    EXPECT_TRUE(InOrder(log, {"login: connecting to " + address, "login: logged in as " + name})) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    ExpectNoSecrets(first);
    CheckScreenshot();

    // The second run on the same root asks only for the digest.
    gameServer->ClearRequests();
    const Outcome second = Launch();
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_TRUE(InOrder(second.out, {Welcome(), "OK: logic.isLoggedIn is true"}));
    EXPECT_EQ(Digests(), 1u) << ServerLog();
    EXPECT_EQ(Descriptions(), 0u);
    EXPECT_EQ(Logins(), 1u);
    EXPECT_EQ(e2e::LogFile(dir / "root").find("Exception"), std::string::npos);
    ExpectNoSecrets(second);
}

INSTANTIATE_TEST_SUITE_P(Transports, LoginOver, ::testing::Values(Transport::Tcp, Transport::Ws),
                         [](const auto& info) { return info.param == Transport::Tcp ? "Tcp" : "Ws"; });

// A wrong password is refused with a dialog; after OK the right one logs in
// within the same run.
TEST_F(Login, RefusalDialogThenTheRightPasswordLogsIn) {
    Serve(Transport::Tcp);
    ASSERT_TRUE(gameServer);
    const std::string wrong = "pw-" + RandomHex(12);
    std::vector<std::string> steps = Steps(wrong);
    for (const char* s : {"click GeneralDialog/OkBtn", "waitgone GeneralDialog/OkBtn", "click PasswordInput",
                          "key Ctrl+A", "key Backspace"})
        steps.push_back(s);
    steps.push_back("type " + password);
    steps.push_back("click LoginButton");
    Player(steps);
    const Outcome run = Launch();
    ASSERT_EQ(run.code, 0) << run.out;
    const std::string refused =
        "dialog \"Login\": \"Login refused (code " + std::to_string(script.rules.at(0).loginRefused) + ").\"";
    EXPECT_TRUE(InOrder(
        run.out, {"player: line 6 click LoginButton", refused, Welcome(), "OK: logic.isLoggedIn is true"}));
    EXPECT_EQ(Logins(), 2u);
    EXPECT_TRUE(InOrder(ServerLog(), {"login refused", "login accepted"}));
    const std::string log = e2e::LogFile(dir / "root");
    EXPECT_TRUE(InOrder(log, {"login: refused (", "login: logged in as " + name})) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    ExpectNoSecrets(run, {wrong});
}

// Without a game server to reach, the login shows why in a dialog and the
// run ends at its own time limit, by itself.
// Each case runs to the launcher's time limit in real time, so each is a test
// of its own and the test runner runs them side by side.
struct NoGameServerCase {
    const char* what;
    bool address;  // the server info names a game server (stopped) or none
    const char* content;
    const char* logLine;
};
const NoGameServerCase kNoGameServerCases[] = {
    {"Stopped", true, "\"Login\": \"Cannot connect to the game server.\"", "login: connect failed"},
    {"NoAddress", false, "\"Login\": \"No game server address.\"",
     "login: no game server address in the server info"},
};

// The case's name in place of its bytes, in the test's listed name.
void PrintTo(const NoGameServerCase& c, std::ostream* out) {
    *out << c.what;
}

class NoGameServer : public Login, public ::testing::WithParamInterface<NoGameServerCase> {};

TEST_P(NoGameServer, ShowsADialogAndEndsAtTheTimeLimit) {
    const NoGameServerCase& c = GetParam();
    Serve(c.address ? std::optional(Transport::Tcp) : std::nullopt);
    if (c.address) gameServer->Stop();  // its port closed: nothing answers there
    Player(Steps(password));
    const Outcome run = Launch("20");
    EXPECT_EQ(run.signal, 0) << run.out;
    EXPECT_EQ(run.code, 5) << run.out;
    EXPECT_TRUE(InOrder(run.out, {std::string("dialog ") + c.content}));
    const std::string log = e2e::LogFile(dir / "root");
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    ExpectNoSecrets(run);
}

INSTANTIATE_TEST_SUITE_P(Login, NoGameServer, ::testing::ValuesIn(kNoGameServerCases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
