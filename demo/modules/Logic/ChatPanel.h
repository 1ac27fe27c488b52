#pragma once
// The chat panel (template "UIChatPanel", hosted by a BF.HotTablePanel): a
// header bar with its title and close button, two tabs ("Chat", "Friends")
// over two pages, a marquee for notices and a bottom bar. The chat page
// shows its messages in a virtualising list (TQ.ChatList, an entry
// TQ.ChatEntry each), with an extended input field and a send button; the
// friends page lists 200 friends (TQ.FriendList). Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChatMarkup.h"
#include "engine/objects/Component.h"
#include "engine/objects/RectTransform.h"
#include "runtime/Builder.h"
#include "runtime/Object.h"
#include "ui/widgets/CustomLV.h"
#include "ui/widgets/SListViewItem.h"

namespace engine {
class Image;
class Text;
class SpriteAtlas;
class Sprite;
}  // namespace engine

namespace BF {
class IAsset;
class Cartoon;
}  // namespace BF

namespace ZEL {
class SymbolText;
}

namespace TQ {

// The messages of the chat and what their entries show.
struct ChatLog {
    std::vector<ChatMessage> messages;
    std::vector<ChatView> views;
    engine::Handle<engine::SpriteAtlas> atlas;
    BF::IAsset* atlasAsset = nullptr;
    int32_t atlasGeneration = 0;             // moves on when the atlas arrives
    std::vector<std::string> missingLogged;  // emoticons already reported missing
    std::map<std::string, std::shared_ptr<BF::Cartoon>, std::less<>> cartoons;  // made from the atlas

    // Appends a message, read once; a cut body is logged here.
    void Add(ChatMessage m);
    // The emoticon's sprite; null (logged once a name) when the atlas lacks it.
    engine::Sprite* Emote(const std::string& name);
    // The emoticon as the entries' labels draw it (one still frame of the
    // atlas's sprite); null when the atlas lacks it or is not loaded.
    std::shared_ptr<BF::Cartoon> Cartoon(const std::string& name);
    ~ChatLog();
};

// One message: the sender's name and the body as a rich-text label. A click
// on a link of the body (through the label's click events) opens the link;
// the object "ChatLink" under the body stands over the first link's run
// while the bound message has one.
class ChatEntry : public BF::SListViewItem<int32_t> {
public:
    // Stored.
    engine::Handle<engine::Text> nameText;
    engine::Handle<ZEL::SymbolText> bodyText;
    engine::Handle<engine::RectTransform> linkMark;

    std::shared_ptr<ChatLog> log;  // set by the list when it makes the entry
    void UpdateData() override;

protected:
    // Places the link's mark once the label has laid the bound message out.
    void Update() override;

private:
    int32_t atlasSeen_ = -1;  // the atlas generation the label last parsed with
    bool placeMark_ = false;
};

class ChatList : public BF::CustomLV<ChatEntry, int32_t> {
public:
    std::shared_ptr<ChatLog> log = std::make_shared<ChatLog>();
    // Called with the target of a clicked entry's link.
    std::function<void(const std::string&)> onLink;
    // Scrolls to the last message.
    void ToEnd();

protected:
    void Start() override;
    void OnInstantiate(ChatEntry* entry) override;
};

struct Friend {
    std::string name;
    int32_t level = 1;
    bool online = false;
};

class FriendEntry : public BF::SListViewItem<int32_t> {
public:
    // Stored.
    engine::Handle<engine::Text> nameText;
    engine::Handle<engine::Text> levelText;
    engine::Handle<engine::Image> onlineDot;

    std::shared_ptr<std::vector<Friend>> friends;
    void UpdateData() override;
};

class FriendList : public BF::CustomLV<FriendEntry, int32_t> {
public:
    std::shared_ptr<std::vector<Friend>> friends = std::make_shared<std::vector<Friend>>();

protected:
    void OnInstantiate(FriendEntry* entry) override;
};

// The number of messages the chat opens with, and their seed.
inline constexpr size_t kSeededMessages = 10000;
inline constexpr uint32_t kChatSeed = 80;
inline constexpr size_t kFriends = 200;

// The seeded history: SeedChat's messages with three of bad input in their
// place (index 10 broken markup, 20 a body of 100,000 characters, 30 an
// emoticon the atlas lacks).
std::vector<ChatMessage> ChatHistory();
std::vector<Friend> FriendRoster();

// What the logic instance shows of the chat (`chatCount`, `lastNotice`,
// `chatPanelOpen`, `chatNoticeShowing`).
struct ChatStatus {
    int32_t chatCount = 0;
    std::string lastNotice;
    bool open = false;           // the panel is shown and its open animation has ended
    bool noticeShowing = false;  // the open panel's marquee runs a line
    double clickedAt = -1;       // when the map's Chat button was clicked (real time), until open
    std::string playerName = "Player";
};
ChatStatus& ChatStatusNow();

void RegisterChat(rt::ModuleBuilder& m);

}  // namespace TQ
