// The demo's start scene as a player sees it: with the update server down
// the message box shows and is pictured; once the server is up the player
// presses its retry through the pointer and the run goes on to the login.
// The loading screen's bar pictured during the resource update. Regions come
// from the start scene's own data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "LauncherRun.h"
#include "ScreenCheck.h"
#include "Watchdog.h"
#include "devserver/GameServer.h"
#include "devserver/UpdateServer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using e2e::Box;
using e2e::InOrder;
using e2e::Outcome;
using e2e::Picture;
using e2e::ReadPng;
using e2e::Rgb;
using e2e::Share;
using e2e::Template;
using e2e::WriteFile;

class StartBox : public ::testing::Test {
protected:
    StartBox() {
        fs::copy(DURU_DEMO_SERVED, dir / "served", fs::copy_options::recursive);
        account = "e2e-" + e2e::RandomHex(6);
        password = "pw-" + e2e::RandomHex(12);
        e2e::WritePrivate(dir / "accounts.json",
                          json{{"accounts", {{{"account", account}, {"password", password}, {"name", "Boxer"}}}}}
                              .dump());
    }

    // The game server, and the served server info naming it and `updateUrl`.
    void ServeGame(const std::string& updateUrl) {
        const std::string game = DURU_DEMO_GAME;
        devserver::GameOptions g;
        g.catalogue = devserver::GameCatalogue::Load(game + "/catalogue.json");
        g.script = devserver::GameScript::Load(game + "/script.json");
        g.accounts = devserver::GameAccount::Load((dir / "accounts.json").string());
        g.log = [](const std::string&) {};
        gameServer = std::make_unique<devserver::GameServer>(std::move(g));
        ASSERT_TRUE(gameServer->Start());
        WriteFile(dir / "served/ABServerInfo.txt",
                  "update_url_prefix=" + updateUrl + "\ngame_server=" + gameServer->tcpAddress() + "\n", true);
        WriteFile(dir / "root/persistent/LoginURL.txt", updateUrl + "ABServerInfo.txt\n");
    }
    bool StartUpdateServer(uint16_t port) {
        devserver::Options options;
        options.root = (dir / "served").string();
        options.port = port;
        updateServer = std::make_unique<devserver::UpdateServer>(options);
        return updateServer->Start();
    }

    Picture Shot(const fs::path& file) const {
        Picture pic;
        std::string error;
        EXPECT_TRUE(ReadPng(file, pic, error)) << error;
        EXPECT_EQ(pic.width, e2e::kScreenW);
        EXPECT_EQ(pic.height, e2e::kScreenH);
        return pic;
    }
    // The start scene, its canvas scale and a graphic's colour.
    const Template scene{DURU_DEMO_START};
    double Scale() const { return e2e::ScaleFactor(scene.AnyComponent("OrrinEngine.UI.CanvasScaler")); }
    Rgb Colour(const std::string& name) const {
        const auto chain = scene.Path(name);
        return Template::GraphicColour(chain.empty() ? nullptr
                                                     : scene.Component(*chain.back(), "OrrinEngine.UI.Image"));
    }

    e2e::TempDir temp;
    const fs::path dir = temp.path();
    std::string account, password;
    std::unique_ptr<devserver::UpdateServer> updateServer;
    std::unique_ptr<devserver::GameServer> gameServer;
    testsupport::Watchdog watchdog{std::chrono::seconds(200), "end-to-end start box"};
};

TEST_F(StartBox, TheBoxShowsWithoutAServerAndItsRetryGoesOnToTheLogin) {
    ASSERT_TRUE(scene.valid());
    // A port where nothing listens until the test starts the server there.
    ASSERT_TRUE(StartUpdateServer(0));
    const std::string url = updateServer->url();
    const uint16_t port = uint16_t(std::stoi(url.substr(url.rfind(':') + 1)));
    updateServer.reset();
    ServeGame(url);
    const fs::path ready = dir / "ready", boxShot = dir / "box.png";
    e2e::WritePrivate(dir / "player.txt", "waitfile " + ready.string() + " 60\nclick Ok\nwait LoginButton 30\n" +
                                              "click AccountInput\ntype " + account + "\nclick PasswordInput\n" +
                                              "type " + password + "\nclick LoginButton\n");

    auto launched = std::async(std::launch::async, [&] {
        return e2e::RunLauncher({"--root", (dir / "root").string(), "--time-limit", "90", "--script",
                                 (dir / "player.txt").string(), "--goal", "box", "--screenshot", boxShot.string(),
                                 "--goal", "logic:isLoggedIn"});
    });
    // The server comes up once the box has been pictured.
    for (int i = 0; i < 600 && !fs::exists(boxShot); ++i)
        if (launched.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
    ASSERT_TRUE(fs::exists(boxShot)) << launched.get().out;
    ASSERT_TRUE(StartUpdateServer(port));
    WriteFile(ready, "up");
    const Outcome run = launched.get();
    ASSERT_EQ(run.code, 0) << run.out;
    // The server info's own box texts were never downloaded: the built-in ones show.
    EXPECT_TRUE(InOrder(run.out, {"box \"更新\": \"下载服务器列表失败，请确定网络连接之后重试！\" [重试]",
                                  "OK: the message box shows", "player: line 2 click Ok",
                                  "stage UpdateModule", "OK: logic.isLoggedIn is true"}));

    const Picture pic = Shot(boxShot);
    const double scale = Scale();
    const Box box = scene.Place("Dialog/Box", scale), ok = scene.Place("Box/Ok", scale),
              title = scene.Place("Box/Title", scale), content = scene.Place("Box/Content", scale);
    ASSERT_FALSE(box.Empty());
    ASSERT_TRUE(ok.Inside(box));
    EXPECT_GT(Share(pic, box, Colour("Dialog/Box"), {ok, title, content}), 0.95) << box;
    EXPECT_GT(Share(pic, ok.Inset(2), Colour("Box/Ok")), 0.6) << ok;  // its label on top
    // The texts are drawn: ink in the title's and content's regions.
    EXPECT_LT(Share(pic, title, Colour("Dialog/Box")), 0.98);
    EXPECT_LT(Share(pic, content, Colour("Dialog/Box")), 0.98);
    // The one-button box hides its second button.
    EXPECT_GT(Share(pic, scene.Place("Box/Cannel", scale), Colour("Dialog/Box"), {ok}), 0.95);
    // Around the box the blocker darkens the background.
    const Rgb background = Colour("StartInit/Background");
    const Box left{0, box.y0, box.x0 - 1, box.y1};
    EXPECT_LT(Share(pic, left, background, {}, 2), 0.05);
    EXPECT_LT(Share(pic, left, Colour("Dialog/Box")), 0.05);
}

TEST_F(StartBox, TheLoadingScreensBarShowsDuringTheResourceUpdate) {
    ASSERT_TRUE(scene.valid());
    ASSERT_TRUE(StartUpdateServer(0));
    ServeGame(updateServer->url());
    const fs::path shot = dir / "bar.png";
    const Outcome run = e2e::RunLauncher({"--root", (dir / "root").string(), "--time-limit", "60", "--goal",
                                          "stage:ResourceUpdate", "--screenshot", shot.string()});
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_TRUE(InOrder(run.out, {"stage ResourceUpdate", "screen \"", "screenshot ",
                                  "OK: the start-up entered stage ResourceUpdate"}));
    const Picture pic = Shot(shot);
    const Box bar = scene.Place("Progress", Scale());
    ASSERT_FALSE(bar.Empty());
    // The bar is drawn: nothing of it is the background, and its start is filled.
    EXPECT_LT(Share(pic, bar, Colour("StartInit/Background"), {}, 4), 0.01) << bar;
    const Box start{bar.x0 + 1, bar.y0 + 1, bar.x0 + (bar.x1 - bar.x0) * 0.1, bar.y1 - 1};
    EXPECT_GT(Share(pic, start, Colour("Progress/Fill")), 0.9) << start;
    EXPECT_LT(Share(pic, scene.Place("Status", Scale()), Colour("StartInit/Background"), {}, 4), 0.99)
        << "the status line is written";
}

TEST_F(StartBox, ABadStageNameIsRefused) {
    const Outcome run = e2e::RunLauncher({"--goal", "stage:Nowhere"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.out.find("--goal stage:NAME takes a start-up stage's name"), std::string::npos) << run.out;
}

}  // namespace
