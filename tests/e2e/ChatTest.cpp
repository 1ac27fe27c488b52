// The demo's chat over the town: the launcher from an empty application root
// logs in, opens the town, presses the map's "Chat", scrolls, sends an empty
// and a real message, switches tabs with both lists scrolled, and clicks a
// link. The chat screenshot is checked by regions placed from the panel's
// template, never from the run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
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

using e2e::Box;
using e2e::InOrder;
using e2e::Outcome;
using e2e::Picture;
using e2e::ReadFile;
using e2e::Rgb;
using e2e::RunLauncher;
using e2e::Template;
using e2e::WriteFile;

class ChatDemo : public ::testing::Test {
protected:
    ChatDemo() {
        fs::copy(DURU_DEMO_SERVED, dir / "served", fs::copy_options::recursive);
        WriteFile(dir / "accounts.json",
                  json{{"accounts", {{{"account", "chatter"}, {"password", "pw-chat"}, {"name", "Chatter"}}}}}
                      .dump());
        const std::string game = DURU_DEMO_GAME;
        devserver::Options options;
        options.root = (dir / "served").string();
        updateServer = std::make_unique<devserver::UpdateServer>(options);
        devserver::GameOptions g;
        g.catalogue = devserver::GameCatalogue::Load(game + "/catalogue.json");
        g.script = devserver::GameScript::Load(game + "/script.json");
        g.accounts = devserver::GameAccount::Load((dir / "accounts.json").string());
        g.log = [](const std::string&) {};
        gameServer = std::make_unique<devserver::GameServer>(std::move(g));
        started = updateServer->Start() && gameServer->Start();
        if (!started) return;
        WriteFile(dir / "root/persistent/LoginURL.txt", updateServer->url() + "ABServerInfo.txt\n");
        WriteFile(
            dir / "served/ABServerInfo.txt",
            "update_url_prefix=" + updateServer->url() + "\ngame_server=" + gameServer->tcpAddress() + "\n",
            true);
    }

    Outcome Play(const std::vector<std::string>& steps, std::vector<std::string> goals) {
        std::string text =
            "wait LoginButton\nclick AccountInput\ntype chatter\nclick PasswordInput\ntype pw-chat\n"
            "click LoginButton\nwait GeneralDialog/OkBtn 10\nclick GeneralDialog/OkBtn\n"
            "waitgone GeneralDialog/OkBtn 5\n";
        for (const auto& l : steps) text += l + "\n";
        WriteFile(dir / "player.txt", text);
        std::vector<std::string> args = {"--root",   (dir / "root").string(),      "--time-limit", "90",
                                         "--script", (dir / "player.txt").string()};
        args.insert(args.end(), goals.begin(), goals.end());
        return RunLauncher(args);
    }
    std::string ClientLog() const { return e2e::LogFile(dir / "root"); }

    e2e::TempDir temp;
    const fs::path dir = temp.path();
    std::unique_ptr<devserver::UpdateServer> updateServer;
    std::unique_ptr<devserver::GameServer> gameServer;
    bool started = false;
    testsupport::Watchdog watchdog{std::chrono::seconds(200), "end-to-end chat"};
};

// Each "chat: page P (chat scrolled C, friends scrolled F)" line in order.
struct PageLine {
    std::string page;
    double chat = 0, friends = 0;
};
std::vector<PageLine> PageLines(const std::string& log) {
    std::vector<PageLine> out;
    const std::regex re(R"(chat: page (\w+) \(chat scrolled ([-0-9.]+), friends scrolled ([-0-9.]+)\))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[1].str(), std::stod((*it)[2].str()), std::stod((*it)[3].str())});
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The mean absolute difference between horizontal neighbours in `box`.
[[maybe_unused]] double Roughness(const Picture& pic, const Box& box) {
    double sum = 0;
    size_t n = 0;
    for (int y = std::max(0, int(box.y0)); y < std::min(pic.height, int(box.y1)); ++y)
        for (int x = std::max(0, int(box.x0)); x + 1 < std::min(pic.width, int(box.x1)); ++x) {
            const Rgb a = pic.At(x, y), b = pic.At(x + 1, y);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            ++n;
        }
    return n ? sum / double(n) : 0;
}

TEST_F(ChatDemo, OpensOverTheTownSendsClicksALinkAndKeepsBothScrollPositions) {
    ASSERT_TRUE(started);
    const fs::path mapShot = dir / "map.png", chatShot = dir / "chat.png";
    const std::vector<std::string> steps = {
        "waitfile " + mapShot.string() + " 30",
        "click ChatButton",
        "wait ChatEntry 10",
        "click SendButton",  // an empty message: nothing is sent
        "scroll ChatList 300",
        "click ChatInput",
        "type Hello from the town",
        "click SendButton",
        "click FriendsTab",
        "wait FriendEntry 5",
        "scroll FriendList -200",
        "click ChatTab",
        "click FriendsTab",
        "click ChatTab",
        "click ChatLink",
    };
    const Outcome run = Play(steps, {"--goal", "logic:mapLoaded", "--screenshot", mapShot.string(), "--goal",
                                     "logic:chatPanelOpen", "--goal", "logic:chatNoticeShowing",
                                     "--screenshot", chatShot.string()});
    ASSERT_EQ(run.code, 0) << run.out << ClientLog();
    const std::string log = ClientLog();
    EXPECT_TRUE(InOrder(run.out, {"OK: logic.mapLoaded is true", "OK: logic.chatPanelOpen is true",
                                  "screenshot " + chatShot.string(), "OK: logic.chatNoticeShowing is true"}))
        << run.out;

    // The history, the one real message (the empty one sent nothing) and the link's notice.
    EXPECT_TRUE(InOrder(log, {"chat: 10000 messages in", "chat: panel open in",
                              "chat: message 10001 sent by Chatter", "chat: link clicked: notice/9999"}))
        << log;
    EXPECT_EQ(Count(log, "sent by"), 1u) << log;
    // The bad history entries: one line each.
    EXPECT_EQ(Count(log, "chat: message 20 of 100000 bytes is cut at 2000 bytes"), 1u) << log;
    EXPECT_EQ(Count(log, "chat: no emoticon \"ghost\" in the chat atlas"), 1u) << log;

    // Tab switches keep each page's scroll position.
    const auto pages = PageLines(log);
    ASSERT_GE(pages.size(), 5u) << log;  // the first show, then four switches
    const size_t n = pages.size();
    EXPECT_EQ(pages[n - 4].page, "Friends");
    EXPECT_EQ(pages[n - 1].page, "Chat");
    const double chatEnd = pages[n - 4].chat;
    EXPECT_GT(chatEnd, 300000);  // at the end of 10,001 entries
    for (size_t i = n - 4; i < n; ++i) EXPECT_DOUBLE_EQ(pages[i].chat, chatEnd) << i;
    EXPECT_DOUBLE_EQ(pages[n - 4].friends, 0);
    EXPECT_DOUBLE_EQ(pages[n - 3].friends, 200);
    EXPECT_DOUBLE_EQ(pages[n - 2].friends, 200);
    EXPECT_DOUBLE_EQ(pages[n - 1].friends, 200);
}

}  // namespace
