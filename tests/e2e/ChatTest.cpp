// The demo's chat over the town: the launcher from an empty application root
// logs in, opens the town, presses the map's "Chat", scrolls, sends an empty
// and a real message, switches tabs with both lists scrolled, and clicks a
// link. The chat screenshot is checked by regions placed from the panel's
// template, never from the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "DemoServers.h"
#include "LauncherRun.h"
#include "ScreenCheck.h"
#include "Watchdog.h"
#include "demo/modules/Logic/ChatMarkup.h"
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
        started = e2e::StartDemoServers(dir, updateServer, gameServer);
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
    int entries = 0;  // the chat list's entry objects made so far
};
std::vector<PageLine> PageLines(const std::string& log) {
    std::vector<PageLine> out;
    const std::string head = "chat: page ";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char page[64] = {};
        PageLine l;
        int used = 0;
        if (std::sscanf(line.c_str(),
                        "chat: page %63[A-Za-z0-9_] (chat scrolled %lf, friends scrolled %lf; %d chat "
                        "entries made)%n",
                        page, &l.chat, &l.friends, &l.entries, &used) == 4 &&
            used > 0) {
            l.page = page;
            out.push_back(l);
        }
    }
    return out;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The mean absolute difference between horizontal neighbours in `box`.
double Roughness(const Picture& pic, const Box& box) {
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

// The mean colour of `box`.
Rgb Mean(const Picture& pic, const Box& box) {
    double r = 0, g = 0, b = 0;
    size_t n = 0;
    for (int y = std::max(0, int(box.y0)); y < std::min(pic.height, int(box.y1)); ++y)
        for (int x = std::max(0, int(box.x0)); x < std::min(pic.width, int(box.x1)); ++x) {
            const Rgb c = pic.At(x, y);
            r += c.r, g += c.g, b += c.b;
            ++n;
        }
    if (!n) return {};
    return {int(r / double(n)), int(g / double(n)), int(b / double(n))};
}

TEST_F(ChatDemo, OpensOverTheTownSendsClicksALinkAndKeepsBothScrollPositions) {
    ASSERT_TRUE(started);
    const fs::path mapShot = dir / "map.png", chatShot = dir / "chat.png";
    const std::vector<std::string> steps = {
        "waitfile " + mapShot.string() + " 30",
        "click ChatButton",
        "wait ChatEntry 10",
        "click SendButton",  // an empty message: nothing is sent
        // Where the chat opened, then a page up from there.
        "click FriendsTab",
        "click ChatTab",
        "scroll ChatList 300",
        "click FriendsTab",
        "click ChatTab",
        "click ChatInput",
        "type Hello from the town",
        "click SendButton",
        // Sent from a page up: the chat stands at its new end.
        "click FriendsTab",
        "click ChatTab",
        // Through the whole history to its top and back to its end.
        "scroll ChatList 100000",
        "scroll ChatList 100000",
        "scroll ChatList 100000",
        "scroll ChatList 100000",
        "scroll ChatList -100000",
        "scroll ChatList -100000",
        "scroll ChatList -100000",
        "scroll ChatList -100000",
        "click FriendsTab",
        "wait FriendEntry 5",
        "scroll FriendList -200",
        "click ChatTab",
        "click FriendsTab",
        "click ChatTab",
        "click ChatLink",
    };
    const Outcome run = Play(
        steps, {"--goal", "logic:mapLoaded", "--screenshot", mapShot.string(), "--goal",
                "logic:chatPanelOpen", "--goal", "logic:chatNoticeShowing", "--screenshot", chatShot.string(),
                "--goal", "logic:chatCount=10001", "--goal", "logic:lastNotice=Link: notice/9999"});
    ASSERT_EQ(run.code, 0) << run.out << ClientLog();
    const std::string log = ClientLog();
    EXPECT_TRUE(
        InOrder(run.out, {"OK: logic.mapLoaded is true", "OK: logic.chatPanelOpen is true",
                          "screenshot " + chatShot.string(), "OK: logic.chatNoticeShowing is true",
                          "OK: logic.chatCount is 10001", "OK: logic.lastNotice is Link: notice/9999"}))
        << run.out;
    // The summary names the value goals with their values.
    EXPECT_NE(run.out.find(", logic.chatCount=10001 "), std::string::npos) << run.out;

    // The history, the one real message (the empty one sent nothing) and the link's notice.
    EXPECT_TRUE(InOrder(log, {"chat: 10000 messages in", "chat: panel open in",
                              "chat: message 10001 sent by Chatter", "chat: link clicked: notice/9999"}))
        << log;
    EXPECT_EQ(Count(log, "sent by"), 1u) << log;
    // The bad history entries: one line each.
    EXPECT_EQ(Count(log, "chat: message 20 of 100000 characters is cut at 200 characters"), 1u) << log;
    EXPECT_EQ(Count(log, " is cut at "), 1u) << log;
    EXPECT_EQ(Count(log, "chat: no emoticon \"ghost\" in the chat atlas"), 1u) << log;

    // Tab switches keep each page's scroll position.
    const auto pages = PageLines(log);
    ASSERT_GE(pages.size(), 11u) << log;  // the first show, then ten switches
    const size_t n = pages.size();
    EXPECT_EQ(pages[n - 4].page, "Friends");
    EXPECT_EQ(pages[n - 1].page, "Chat");
    const double chatEnd = pages[n - 4].chat;
    EXPECT_GT(chatEnd, 300000);  // at the end of 10,001 entries
    for (size_t i = n - 4; i < n; ++i) EXPECT_DOUBLE_EQ(pages[i].chat, chatEnd) << i;
    // The chat opens at its newest messages; the wheel goes a page up from
    // there; a message sent from there leaves it at its new end.
    EXPECT_EQ(pages[1].page, "Friends");
    EXPECT_GT(pages[1].chat, 300000);
    EXPECT_NEAR(pages[3].chat, pages[1].chat - 300, 0.5);
    EXPECT_EQ(pages[5].page, "Friends");
    EXPECT_GT(pages[5].chat, pages[1].chat);  // one entry more, at the end
    EXPECT_DOUBLE_EQ(pages[5].chat, chatEnd);
    EXPECT_DOUBLE_EQ(pages[n - 4].friends, 0);
    EXPECT_DOUBLE_EQ(pages[n - 3].friends, 200);
    EXPECT_DOUBLE_EQ(pages[n - 2].friends, 200);
    EXPECT_DOUBLE_EQ(pages[n - 1].friends, 200);

    // Only the visible entries exist as objects: the list view's rows and
    // its margin, after a run through all 10,001.
    const Template panel(fs::path(DURU_DEMO_UI) / "UIChatPanel.prefab");
    ASSERT_TRUE(panel.valid());
    const Box list = panel.Place("ChatList", 1);
    const auto rowSize = panel.Path("ChatEntry").back()->at("transform")["fields"]["sizeDelta"];
    const double rowH = rowSize["y"];
    const int visibleRows = int(std::ceil((list.y1 - list.y0) / rowH)) + 1;
    EXPECT_GT(pages[n - 1].entries, 0);
    EXPECT_LE(pages[n - 1].entries, visibleRows + 2) << "rows of " << rowH << " in " << list;

    // The screenshot, by regions of the template.
    Picture shot, map;
    std::string error;
    ASSERT_TRUE(e2e::ReadPng(chatShot, shot, error)) << error;
    ASSERT_TRUE(e2e::ReadPng(mapShot, map, error)) << error;
    const auto colour = [&](const std::string& name, const char* type = "OrrinEngine.UI.Image") {
        const auto chain = panel.Path(name);
        return Template::GraphicColour(chain.empty() ? nullptr : panel.Component(*chain.back(), type));
    };
    struct Region {
        const char* name;
        std::vector<std::string> holes;
        double least;  // the share of its own colour
    };
    const Region regions[] = {
        {"HeaderBar", {"HeaderBar/Title", "CloseButton"}, 0.9},
        {"CloseButton", {}, 0.6},  // its label is a small part
        {"TabStrip", {"ChatTab", "FriendsTab"}, 0.9},
        {"ChatInput", {"ChatInput/Placeholder"}, 0.9},
        {"SendButton", {}, 0.6},
        {"BottomBar", {"BottomBar/Text"}, 0.9},
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        std::vector<Box> holes;
        for (const auto& h : r.holes) holes.push_back(panel.Place(h, 1));
        const Box b = panel.Place(r.name, 1).Inset(2);
        EXPECT_GT(e2e::Share(shot, b, colour(r.name), holes), r.least) << b << " " << colour(r.name);
    }
    // The tabs: the shown page's tab lit (its template colour), the other dimmed.
    EXPECT_GT(e2e::Share(shot, panel.Place("ChatTab", 1).Inset(2), colour("ChatTab"), {}, 40), 0.5);
    EXPECT_LT(e2e::Share(shot, panel.Place("FriendsTab", 1).Inset(2), colour("ChatTab"), {}, 40), 0.1);

    // Entries from the list's bottom (the list stands at its end): each has
    // ink where its text stands; the seeded ones an emoticon's face colour at
    // the left of the body (each seeded body starts with its emoticon, a
    // square of the chat's emoticon side, on the body's one line, which its
    // middle alignment centres), the player's own (the last) none.
    const json emotes = json::parse(ReadFile(DURU_DEMO_CHAT_EMOTES), nullptr, false);
    ASSERT_TRUE(emotes.is_object());
    std::vector<Rgb> faces;
    for (const auto& [name, c] : emotes["faces"].items()) faces.push_back({c[0], c[1], c[2]});
    const Rgb listBg = colour("ChatList");
    const Box body = panel.Place("ChatEntry/Body", 1);
    const double side = TQ::kChatEmoteSize, middle = (body.y0 + body.y1) / 2;
    const Box emote{body.x0, middle - side / 2, body.x0 + side, middle + side / 2};
    ASSERT_TRUE(emote.Inside(body)) << emote << " in " << body;
    {
        // The run's own account of the place, a cross-check only.
        const std::string head = "chat: an emoticon is drawn at ";
        const size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        double x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(log.c_str() + at + head.size(), "%lf, %lf (%lf x %lf)", &x, &y, &w, &h), 4)
            << log.substr(at, 120);
        EXPECT_NEAR(body.x0 + x, emote.x0, 2) << log.substr(at, 120);
        EXPECT_NEAR(body.y0 + y, emote.y0, 2) << log.substr(at, 120);
        EXPECT_NEAR(w, side, 2) << log.substr(at, 120);
        EXPECT_NEAR(h, side, 2) << log.substr(at, 120);
    }
    const Box rowBox = panel.Place("ChatEntry", 1);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("row " + std::to_string(k) + " from the bottom");
        const double top = list.y1 - (k + 1) * rowH;
        const auto inRow = [&](const Box& part) {
            return Box{list.x0 + (part.x0 - rowBox.x0), top + (part.y0 - rowBox.y0),
                       list.x0 + (part.x1 - rowBox.x0), top + (part.y1 - rowBox.y0)};
        };
        const Box text = inRow(body), face = inRow(emote).Inset(3);
        EXPECT_LT(e2e::Share(shot, text, listBg, {}, 20), 0.97) << text;  // ink
        double faceShare = 0;
        for (Rgb c : faces) faceShare += e2e::Share(shot, face, c, {}, 30);
        if (k == 0)
            EXPECT_LT(faceShare, 0.05) << face;
        else
            EXPECT_GT(faceShare, 0.4) << face;
    }
    // The marquee shows the notice's ink.
    const Box marquee = panel.Place("Marquee", 1);
    EXPECT_GT(e2e::Share(shot, marquee.Inset(2), colour("Marquee/Text", "OrrinEngine.UI.Text"), {}, 30),
              0.005)
        << marquee;

    // Around the panel the town is blurred: neighbours differ less than in
    // the town's own screenshot at the same place.
    const Box window = panel.Place("ChatWindow", 1);
    const Box left{0, 0, window.x0 - 2, double(e2e::kScreenH)};
    const double blurred = Roughness(shot, left), sharp = Roughness(map, left);
    EXPECT_LT(blurred, sharp * 0.7) << "chat " << blurred << " map " << sharp;
    EXPECT_GT(blurred, 0.5);  // still a picture of the town, not a flat fill
    // The same town as it stood before the chat: the wheel over the chat
    // neither zoomed nor moved it.
    const Rgb before = Mean(map, left), after = Mean(shot, left);
    EXPECT_TRUE(e2e::Near(before, after, 16)) << "map " << before << " chat " << after;
}

}  // namespace
