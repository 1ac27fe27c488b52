/*
 * Runs the chat page of a hot-loaded panel: it reads the seeded history into a shared log, binds
 * list rows to that log by index, and keeps the town's camera still while the chat covers it. The
 * panel's Init finds the widgets by object name and then fills the lists; the emoticon atlas is
 * loaded last, and its arrival triggers a second pass that refreshes the bound entries. A sent
 * message takes the same path as a history one: read once into the log, added as a row, scrolled
 * into view. Clicks on links travel from the label through the list's callback back to the panel,
 * by method name. A process-wide status record carries the counters and flags that the logic
 * instance shows.
 */
#include "ChatPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "anim/Cartoon.h"
#include "app/host/App.h"
#include "camera/CameraManager.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/controls/ScrollRect.h"
#include "engine/ui/layout/Text.h"
#include "resources/assets/AssetManager.h"
#include "runtime/Registry.h"
#include "ui/panels/UISystem.h"
#include "ui/widgets/HotTablePanel.h"
#include "ui/widgets/MarqueeList.h"
#include "uiinput/InputFieldEx.h"
#include "uiinput/richtext/CartoonDraw.h"
#include "uiinput/richtext/SymbolText.h"
#include "uiinput/richtext/SymbolTextEvent.h"
#include "uiinput/richtext/SymbolTextInit.h"
#include "uiinput/richtext/TextNode.h"

namespace TQ {

namespace {

constexpr const char* kAtlasPath = "Assets/Bale/ChatEmotes.atlas";

// The first object named `name` at or below `t`, depth first.
engine::Transform* FindDeep(engine::Transform* t, std::string_view name) {
    // A null start ends the search at once, so callers may pass a root they did not check. The
    // object itself is tested before its children, and the first match in child order wins when
    // names repeat.
    if (!t) return nullptr;
    if (t->name() == name) return t;
    for (engine::Transform* c : t->children())
        if (engine::Transform* f = FindDeep(c, name)) return f;
    return nullptr;
}

// Looks up a named object below the root and takes its component of type T. One error covers both
// a missing object and an object without that component; the null result is stored in a handle,
// which the users test before each use.
template <class T>
T* Part(engine::Transform* root, const char* name) {
    engine::Transform* t = FindDeep(root, name);
    T* c = t ? t->sceneObject()->GetComponent<T>() : nullptr;
    if (!c) Log::Error("TQ.UIChatPanel: the panel has no {0}", std::string(name));
    return c;
}

// The content's y offset grows as the list scrolls down, so this is 0 at the top. A missing list
// or content also reads as 0.
float ScrollOf(engine::ScrollRect* s) {
    engine::RectTransform* c = s ? s->content() : nullptr;
    return c ? c->anchoredPosition().y : 0.0f;
}

}  // namespace

// ---- the messages

void ChatLog::Add(ChatMessage m) {
    // The markup is read before the message is moved into the list, because the view is made from
    // its text. Entries later use only the view and the sender's name, so a body is parsed once
    // however often its row is bound.
    ChatView v = ReadChatMarkup(m.markup);
    if (v.cut) {
        Log::Warning("chat: message {0} of {1} characters is cut at {2} characters", int32_t(messages.size()),
                     int64_t(v.length), int32_t(kChatLengthLimit));
        // The whole body is not kept: an entry never shows more than its cut.
        m.markup.clear();
        // Clearing a string keeps its capacity; this asks for the memory back. The history's
        // 100,000-character body would otherwise stay allocated although its view holds 200
        // characters of it.
        m.markup.shrink_to_fit();
    }
    // Before the atlas is loaded this finds nothing and logs nothing; the load callback in Fill
    // repeats the check for the messages added by then.
    for (const std::string& e : v.emotes) Emote(e);  // reports one the atlas lacks
    // Both lists grow together, so index i names the same message in each. Entries check their
    // index against the views and then read the messages with it, which relies on equal sizes.
    messages.push_back(std::move(m));
    views.push_back(std::move(v));
}

engine::Sprite* ChatLog::Emote(const std::string& name) {
    engine::SpriteAtlas* a = atlas.get();
    if (!a) return nullptr;  // not loaded (yet): the entry shows none
    if (engine::Sprite* s = a->GetSprite(name)) return s;
    // The name is recorded before the warning is written, so rebinding an entry or adding another
    // message with the same unknown emoticon does not log it again.
    if (std::find(missingLogged.begin(), missingLogged.end(), name) == missingLogged.end()) {
        missingLogged.push_back(name);
        Log::Warning("chat: no emoticon \"{0}\" in the chat atlas; shown as nothing", name);
    }
    return nullptr;
}

// Makes a drawable emoticon on first request and shares it among the labels afterwards. Only
// successes are cached: a name asked for before the atlas arrives gives null now and is looked up
// again on the next request.
std::shared_ptr<BF::Cartoon> ChatLog::Cartoon(const std::string& name) {
    if (auto it = cartoons.find(name); it != cartoons.end()) return it->second;
    engine::Sprite* sprite = Emote(name);
    if (!sprite) return nullptr;
    auto c = std::make_shared<BF::Cartoon>();
    c->name = name;
    auto frame = std::make_shared<ZEL::EngineSprite>(sprite);
    // The clamp keeps the size inside the range of int16_t, whose maximum is 32767, so the
    // narrowing cannot wrap to a negative size. Both sizes are read before the frame is moved into
    // the list below.
    c->width = int16_t(std::clamp(frame->width(), 0, 4096));
    c->height = int16_t(std::clamp(frame->height(), 0, 4096));
    c->frames.push_back({std::move(frame), 1.0f});  // one still frame
    cartoons.emplace(name, c);
    return c;
}

ChatLog::~ChatLog() {
    // Gives back the reference that the load in Fill left in the log. The pointer is null if no
    // load was started.
    if (atlasAsset) atlasAsset->SubRef();
}

std::vector<ChatMessage> ChatHistory() {
    std::vector<ChatMessage> h = SeedChat(kChatSeed, kSeededMessages);
    // The highest index replaced is 30, so the history needs at least 31 messages. Only the bodies
    // change; the seeded sender names stay.
    if (h.size() > 30) {
        h[10].markup = "<b>half open <color=#FF0000>tags</b> stay as text";
        h[20].markup = std::string(100000, 'x');
        h[30].markup = "<emote=ghost/> an emoticon the atlas lacks";
    }
    return h;
}

// Builds the same roster on each call, from the index alone. Index 13 gives "Dara14" (13 % 10 =
// 3), level 1 + 91 % 60 = 32, offline because 13 % 3 is 1. Levels stay within 1 to 60.
std::vector<Friend> FriendRoster() {
    static const char* const kFirst[] = {"Ari", "Bo",  "Cai", "Dara", "Eli",
                                         "Fen", "Gil", "Hal", "Ivo",  "Jun"};
    std::vector<Friend> out;
    out.reserve(kFriends);
    for (size_t i = 0; i < kFriends; ++i)
        out.push_back({std::string(kFirst[i % std::size(kFirst)]) + std::to_string(i + 1),
                       int32_t(1 + (i * 7) % 60), i % 3 == 0});
    return out;
}

// Binds the entry to the message whose index is the row's value. An index outside the log leaves
// the entry as it was. The link's mark is not placed here, since the new text has yet to be laid
// out; Update does that later.
void ChatEntry::UpdateData() {
    const ChatLog* l = log.get();
    const int32_t i = config();
    if (!l || i < 0 || size_t(i) >= l->views.size()) return;
    const ChatView& v = l->views[size_t(i)];
    if (engine::Text* t = nameText.get()) t->SetText(l->messages[size_t(i)].name + ":");
    if (ZEL::SymbolText* t = bodyText.get()) {
        // The comparison must come before the assignment, after which the two texts would be equal
        // anyway. An unchanged text needs an explicit push to be parsed again: an entry bound at
        // generation 0 and rebound at generation 1 is marked dirty once, then remembers 1.
        const bool same = t->text() == v.rich;
        t->text(v.rich);
        // Emoticons the label found missing may have come with the atlas.
        if (same && atlasSeen_ != l->atlasGeneration && !v.emotes.empty()) t->SetTextDirty();
        atlasSeen_ = l->atlasGeneration;
    }
    placeMark_ = !v.link.empty();
    // Entries are rebound to other messages, so the mark is hidden until it has a place in the new
    // body. Otherwise it would stand where the previous message had its link.
    if (engine::RectTransform* mark = linkMark.get()) mark->sceneObject()->SetActive(false);
}

namespace {

// Whether the emoticon place was logged (once a process, for the tests).
bool& EmotePlaceLogged() {
    static bool logged = false;
    return logged;
}

}  // namespace

void ChatEntry::Update() {
    ZEL::SymbolText* body = bodyText.get();
    engine::RectTransform* rt = body ? body->rectTransform() : nullptr;
    // While one of these flags is set, the render cache and the draws may still belong to the
    // previous text, so placing waits for a later frame.
    if (!rt || body->m_textDirty || body->m_renderNodeDirty || body->m_layoutDirty) return;
    const engine::Rect r = rt->rect();
    const engine::Vector2 pivot = rt->pivot();
    if (placeMark_) {
        // The first link's run, from layout coordinates (top left, y down)
        // to the body's top-left-anchored mark.
        for (const ZEL::BaseData* d : body->mRenderCache.DataList) {
            // Only link runs count, and the loop ends at the first one, so a link that is laid out
            // as several pieces has the mark over its first piece only. If no run is found,
            // placeMark_ stays set and the next frame looks again.
            if (!dynamic_cast<const ZEL::HyperlinkNode*>(d->node)) continue;
            engine::RectTransform* mark = linkMark.get();
            if (!mark) break;
            const engine::Vector2 at = body->mRenderCache.DrawOffset;
            const float x = d->m_Rect.x + at.x + pivot.x * r.width;
            const float y = d->m_Rect.y + at.y - pivot.y * r.height;
            // With both anchors and the pivot in the top left corner, the anchored position is a
            // plain offset from that corner and sizeDelta is the size itself.
            mark->anchorMin = engine::Vector2{0, 1};
            mark->anchorMax = engine::Vector2{0, 1};
            mark->pivot = engine::Vector2{0, 1};
            // The layout counts y downwards and the anchored position counts it upwards, hence the
            // sign.
            mark->anchoredPosition = engine::Vector2{x, -y};
            mark->sizeDelta = engine::Vector2{d->m_Rect.width, d->m_Rect.height};
            mark->sceneObject()->SetActive(true);
            placeMark_ = false;
            break;
        }
    }
    if (!EmotePlaceLogged()) {
        // Where the label draws an emoticon, in the body's rectangle from its
        // top left (y down): the place the screenshot checks.
        for (const auto& draw : body->m_UsedDraws) {
            const auto* c = dynamic_cast<const ZEL::CartoonDraw*>(draw.get());
            if (!c || c->mData.empty() || !c->CurrentSprite()) continue;
            const ZEL::entry::SpriteData* e = c->mData.front();
            const float x = e->leftPos.x + pivot.x * r.width;
            // The emoticon's position is its lower edge, measured upwards from the pivot. The
            // body's top edge lies (1 - pivot.y) * height above the pivot, so the difference is
            // the distance down from the top. With height 40, pivot.y 0.5, a lower edge at -10 and
            // an emoticon 24 high: 20 - (-10 + 24) = 6.
            const float y = (1 - pivot.y) * r.height - (e->leftPos.y + e->height);
            char line[160];
            std::snprintf(line, sizeof line,
                          "chat: an emoticon is drawn at %.1f, %.1f (%.1f x %.1f) in its entry's body",
                          double(x), double(y), double(e->width), double(e->height));
            Log::Warning("{0}", std::string(line));
            EmotePlaceLogged() = true;
            break;
        }
    }
}

void ChatList::ToEnd() {
    engine::ScrollRect* s = scrollRect.get();
    engine::RectTransform* content = s ? s->content() : nullptr;
    engine::RectTransform* view = Viewport();
    if (!content || !view) return;
    // Movement left over from a drag or the wheel would carry the content away from the position
    // set below.
    s->StopMovement();
    // Content 1200 long in a view 500 high ends at offset 700. Content shorter than the view would
    // give a negative offset, so it stays at 0.
    const float end = std::max(0.0f, ContentLength() - view->rect().height);
    content->anchoredPosition = engine::Vector2{content->anchoredPosition().x, end};
    UpdateView();
}

void ChatList::Start() {
    // The list's start puts its content at the top; a chat opens at its
    // newest messages, with the older ones above.
    CustomLV::Start();
    ToEnd();
}

// Wires up a newly made entry: the shared log, the label's font, its source of emoticons and its
// click handler. An entry without a body gets the log but none of the rest, so it can still show
// the sender's name.
void ChatList::OnInstantiate(ChatEntry* entry) {
    CustomLV::OnInstantiate(entry);
    entry->log = log;
    ZEL::SymbolText* body = entry->bodyText.get();
    if (!body) {
        Log::Error("TQ.ChatEntry: the entry has no rich-text body");
        return;
    }
    // The label draws with the text's font; a template without one takes the built-in.
    if (!body->GetFont()) body->font = body->activeFont();
    // Emoticons come from the chat's atlas alone.
    std::weak_ptr<ChatLog> weak = log;
    // The label holds this function, so it captures the log weakly and does not prolong its life.
    // Once the log is gone an emoticon resolves to null.
    body->getCartoon = [weak](const std::string& name) -> std::shared_ptr<BF::Cartoon> {
        auto l = weak.lock();
        return l ? l->Cartoon(name) : nullptr;
    };
    // A click on a link's run opens its target.
    auto* events = body->GetComponent<ZEL::SymbolTextEvent>();
    // An event component the template already carries is reused, and one is added only when there
    // is none.
    if (!events) events = body->sceneObject()->AddComponent<ZEL::SymbolTextEvent>();
    engine::Handle<ChatList> self(this);
    events->OnClick.push_back([self](ZEL::NodeBase* node) {
        ChatList* list = self.get();
        const auto* link = dynamic_cast<const ZEL::HyperlinkNode*>(node);
        // The callback is looked up at the click, not when the entry is made. Fill sets it after
        // the rows are in place, and entries made before that still reach it.
        if (list && link && list->onLink && !link->d_link.empty()) list->onLink(link->d_link);
    });
}

void FriendEntry::UpdateData() {
    const auto* f = friends.get();
    const int32_t i = config();
    // The row's value is an index into the shared roster. A missing roster or an index outside it
    // leaves the entry's texts and dot unchanged.
    if (!f || i < 0 || size_t(i) >= f->size()) return;
    const Friend& fr = (*f)[size_t(i)];
    if (engine::Text* t = nameText.get()) t->SetText(fr.name);
    if (engine::Text* t = levelText.get()) t->SetText("Lv " + std::to_string(fr.level));
    if (engine::Image* d = onlineDot.get())
        d->color(fr.online ? engine::Color(0.2f, 0.85f, 0.3f, 1) : engine::Color(0.45f, 0.45f, 0.45f, 1));
}

void FriendList::OnInstantiate(FriendEntry* entry) {
    CustomLV::OnInstantiate(entry);
    entry->friends = friends;
}

// ---- the panel

ChatStatus& ChatStatusNow() {
    // Created on first use and kept for the life of the process, so the name from the login and
    // the time of the click are there before a chat panel exists.
    static ChatStatus s;
    return s;
}

// Watches the panel: its open animation's end (logged with the time from
// the click) and the marquee's running line. While the panel is shown the
// town's camera manager is off: the wheel and drags over the chat would
// otherwise zoom and move the town behind it (the manager tells the UI from
// the scene by touches only, and a wheel has none).
class ChatWatch : public engine::Behaviour {
public:
    engine::Handle<BF::UIPanelBase> panel;
    engine::Handle<BF::MarqueeList> marquee;

protected:
    void Update() override {
        ChatStatus& s = ChatStatusNow();
        BF::UIPanelBase* p = panel.get();
        const bool shown = p && p->isVisible();
        // The camera is touched only when visibility changes: paused_ holds the state last
        // applied, so a panel that stays open does not switch the manager again each frame.
        if (shown && !paused_) PauseTown();
        if (!shown && paused_) ResumeTown();
        const bool open = p && p->state == BF::UIPanelBase::State::Show;
        // Fires on the change from not open to open, and only after a click set the time. A click
        // at 12.30 s and an end of the animation at 12.85 s log 550 ms; the reset to -1 then keeps
        // it to one line a click.
        if (open && !s.open && s.clickedAt >= 0) {
            Log::Warning(
                "chat: panel open in {0} ms",
                int32_t(std::lround((engine::Time::realtimeSinceStartupAsDouble() - s.clickedAt) * 1000)));
            s.clickedAt = -1;
        }
        s.open = open;
        BF::MarqueeList* m = marquee.get();
        s.noticeShowing = open && m && m->isUpdateing;
    }
    // Update does not run on a disabled component, so the flags are cleared and the camera given
    // back here. Without this the town would stay frozen after the panel is hidden together with
    // its object.
    void OnDisable() override {
        ChatStatusNow().open = false;
        ChatStatusNow().noticeShowing = false;
        ResumeTown();
    }

private:
    void PauseTown() {
        BF::App* app = BF::App::my();
        auto* cm = dynamic_cast<BF::CameraManager*>(app ? app->currentCamera() : nullptr);
        // Only a manager that is running is switched off and remembered. One that something else
        // had already disabled is left out of town_, so ResumeTown does not turn it on.
        if (cm && cm->enabled()) {
            cm->enabled(false);
            town_ = engine::Handle<BF::CameraManager>(cm);
        }
        // Set even when no town camera was found, so the search is not repeated each frame while
        // the panel is shown.
        paused_ = true;
    }
    void ResumeTown() {
        if (BF::CameraManager* cm = town_.get()) cm->enabled(true);
        // Emptying the handle makes a second call harmless: OnDisable may run after Update has
        // already resumed the town.
        town_ = {};
        paused_ = false;
    }
    engine::Handle<BF::CameraManager> town_;  // the manager this watch switched off
    bool paused_ = false;
};

// The script side of the panel. Its methods are called through the names given in RegisterChat, so
// a rename has to be made there too, and for OpenLink also in Fill.
class UIChatPanel : public rt::Instance {
public:
    engine::Handle<engine::Component> host;
    engine::Handle<engine::Component> csObj() const { return host; }
    void csObj(engine::Handle<engine::Component> h) { host = h; }

    engine::Handle<ChatList> chat;
    engine::Handle<FriendList> friendsList;
    engine::Handle<BF::InputFieldEx> input;
    engine::Handle<BF::MarqueeList> marquee;
    engine::Handle<engine::Image> chatTab, friendsTab;

    void Init(engine::Handle<engine::Component> panel) {
        // A null argument keeps a host set earlier through csObj. Without a host, Init ends before
        // anything is looked up or filled.
        if (panel) host = panel;
        engine::Component* c = host.get();
        engine::Transform* root = c ? c->transform() : nullptr;
        if (!root) return;
        chat = Part<ChatList>(root, "ChatList");
        friendsList = Part<FriendList>(root, "FriendList");
        input = Part<BF::InputFieldEx>(root, "ChatInput");
        marquee = Part<BF::MarqueeList>(root, "Marquee");
        chatTab = Part<engine::Image>(root, "ChatTab");
        friendsTab = Part<engine::Image>(root, "FriendsTab");
        if (BF::MarqueeList* m = marquee.get()) m->Init();
        auto* watch = c->sceneObject()->AddComponent<ChatWatch>();
        watch->panel = engine::Handle<BF::UIPanelBase>(dynamic_cast<BF::UIPanelBase*>(c));
        watch->marquee = marquee;
        // Comes last because it works through the handles found above; a list that was not found
        // stays empty.
        Fill();
    }

    void Show(rt::Object) {}
    void Destroy() { ChatStatusNow().open = false; }
    bool OnPreChange(engine::Handle<engine::Component>) { return true; }

    void OnShowPage(engine::Handle<engine::Component> page) { Tabs(page); }
    void OnHidePage(engine::Handle<engine::Component>) {}

    void OnEvent(const std::string& name) {
        if (name == "Send")
            Send();
        else if (name == "Close")
            Close();
        else
            Log::Warning("TQ.UIChatPanel: unknown event {0}", name);
    }

    // A click on an entry holding a link.
    void OpenLink(const std::string& target) {
        Log::Warning("chat: link clicked: {0}", target);
        const std::string notice = "Link: " + target;
        // Recorded before the marquee is tried, so the notice is known even when the panel has no
        // marquee. A target "notice/49" gives "Link: notice/49".
        ChatStatusNow().lastNotice = notice;
        if (BF::MarqueeList* m = marquee.get()) m->AddText(notice, BF::MarqueeType::Normal, nullptr);
    }

private:
    // Fills the log, gives the list its rows, then starts the atlas load and sets up the friends.
    // Without a chat list it returns at once, and the friends list is not filled either.
    void Fill() {
        ChatList* list = chat.get();
        if (!list) return;
        const double t0 = engine::Time::realtimeSinceStartupAsDouble();
        ChatLog& l = *list->log;
        std::vector<ChatMessage> history = ChatHistory();
        // The extra 64 places let that many sent messages be added before the lists have to move
        // their contents to larger storage.
        l.messages.reserve(history.size() + 64);
        l.views.reserve(history.size() + 64);
        for (ChatMessage& m : history) l.Add(std::move(m));
        // A row's value is the index of its message; ChatEntry reads it back through config(). The
        // rows carry no text, so the log stays the only owner of the messages.
        std::vector<int32_t> rows(l.messages.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = int32_t(i);
        list->SetDataSource(std::move(rows));
        ChatStatusNow().chatCount = int32_t(l.messages.size());
        Log::Warning("chat: {0} messages in {1} ms", int32_t(l.messages.size()),
                     int32_t(std::lround((engine::Time::realtimeSinceStartupAsDouble() - t0) * 1000)));
        // The load may finish after the panel is gone. The callback holds the log weakly and
        // reaches the list through a handle, so it then returns without touching either.
        std::weak_ptr<ChatLog> weak = list->log;
        engine::Handle<ChatList> keep = chat;
        l.atlasAsset = BF::AssetManager::Load<engine::SpriteAtlas>(kAtlasPath, [weak, keep](BF::IAsset* a) {
            auto log = weak.lock();
            if (!log) return;
            auto* at = a ? dynamic_cast<engine::SpriteAtlas*>(a->asset()) : nullptr;
            if (!at) {
                Log::Error("chat: the emoticon atlas {0} cannot be loaded; messages show none",
                           std::string(kAtlasPath));
                return;
            }
            log->atlas = at;
            // The order matters: the atlas is set first so that lookups succeed, the generation
            // moves on so that entries see their parse is outdated, and the view is refreshed
            // last. The loop ignores the sprites it gets; it is there for the warnings, such as
            // the one for "ghost" in message 30.
            ++log->atlasGeneration;
            for (const ChatView& v : log->views)
                for (const std::string& e : v.emotes) log->Emote(e);
            if (ChatList* lv = keep.get()) lv->UpdateView(true);
        });
        if (FriendList* f = friendsList.get()) {
            *f->friends = FriendRoster();
            // The roster was assigned into the vector the list already shares, not to a new
            // pointer, so entries that hold that pointer see the new contents.
            std::vector<int32_t> ids(f->friends->size());
            for (size_t i = 0; i < ids.size(); ++i) ids[i] = int32_t(i);
            f->SetDataSource(std::move(ids));
        }
        engine::Handle<engine::Component> self = host;
        // Goes through the host and the registered method name instead of capturing this panel
        // object. If the host is gone or is no hot panel, the click does nothing.
        list->onLink = [self](const std::string& target) {
            if (auto* p = dynamic_cast<BF::UIHotPanel*>(self.get()))
                if (auto h = p->refType()) h->InvokeMethod("OpenLink", rt::Object(target));
        };
    }

    void Send() {
        BF::InputFieldEx* field = input.get();
        ChatList* list = chat.get();
        if (!field || !list) return;
        const std::string text = field->text();
        // Only spaces and tabs count as blank here. A text with anything else is sent as typed,
        // its outer spaces included, and its markup is read like that of a history message.
        if (text.find_first_not_of(" \t") == std::string::npos) return;  // nothing to send
        ChatLog& l = *list->log;
        const std::string& playerName = ChatStatusNow().playerName;
        l.Add({playerName, text});
        // The new row continues the numbering from Fill. After 10,000 history messages the first
        // one sent has index 10000, while the log line below reports it as message 10001, the
        // count.
        list->Add(int32_t(l.messages.size() - 1));
        ChatStatusNow().chatCount = int32_t(l.messages.size());
        field->text(std::string());
        Log::Warning("chat: message {0} sent by {1}", int32_t(l.messages.size()), playerName);
        // Has to follow the adding of the row, since the end is worked out from the list's content
        // length.
        ScrollToEnd();
    }

    void ScrollToEnd() {
        if (ChatList* list = chat.get()) list->ToEnd();
    }

    void Close() {
        BF::UISystem* ui = BF::App::my() ? BF::App::my()->uiSystem() : nullptr;
        if (ui) ui->HidePanel("UIChatPanel");
    }

    // The shown page's tab lit, the other dimmed; each page's scroll
    // position as it stands (kept by the hidden page).
    void Tabs(engine::Handle<engine::Component> page) {
        // Pages are told apart by the name of their object. No page, or a name other than
        // "ChatPage", lights the Friends tab.
        const std::string type = page ? page->sceneObject()->name() : std::string();
        const bool chatShown = type == "ChatPage";
        const engine::Color lit(0.95f, 0.75f, 0.30f, 1), dim(0.30f, 0.33f, 0.40f, 1);
        if (engine::Image* t = chatTab.get()) t->color(chatShown ? lit : dim);
        if (engine::Image* t = friendsTab.get()) t->color(chatShown ? dim : lit);
        ChatList* c = chat.get();
        FriendList* f = friendsList.get();
        char line[200];
        std::snprintf(line, sizeof line,
                      "chat: page %s (chat scrolled %.1f, friends scrolled %.1f; %d chat entries made)",
                      chatShown ? "Chat" : "Friends", ScrollOf(c ? c->scrollRect.get() : nullptr),
                      ScrollOf(f ? f->scrollRect.get() : nullptr), c ? int(c->InstantiatedCount()) : 0);
        Log::Warning("{0}", std::string(line));
    }
};

// The tab pages: their behaviour is the panel's; they only name themselves.
class TabPage : public rt::Instance {
public:
    void Init(engine::Handle<engine::Component>) {}
    void Show(rt::Object) {}
    void Hide() {}
    void Destroy() {}
    bool CheckCondition() { return true; }
};
class ChatPage : public TabPage {};
class FriendsPage : public TabPage {};

// Registers one page type. The methods are inherited, so a pointer such as &ChatPage::Init has the
// type of a TabPage member; the lambdas take P itself, and the plus sign turns each into a plain
// function pointer.
template <class P>
void RegisterPage(rt::ModuleBuilder& m, std::string_view name) {
    rt::Class<P>(m, name)
        .template Ctor<>()
        .Method(
            "Init", +[](P& p, engine::Handle<engine::Component> h) { p.Init(h); })
        .Method(
            "Show", +[](P& p, rt::Object a) { p.Show(std::move(a)); })
        .Method(
            "Hide", +[](P& p) { p.Hide(); })
        .Method(
            "Destroy", +[](P& p) { p.Destroy(); })
        .Method(
            "CheckCondition", +[](P& p) { return p.CheckCondition(); });
}

// Makes the chat's types known to the runtime by name. The listed fields are the ones a template
// can fill; the shared log and roster are not among them, which is why the lists hand these over
// in OnInstantiate.
void RegisterChat(rt::ModuleBuilder& m) {
    engine::ComponentClass<ChatEntry>(m, "TQ.ChatEntry")
        .Base<engine::VirtualListItem>()
        .Field("selectSR", &ChatEntry::selectSR)
        .Field("nameText", &ChatEntry::nameText)
        .Field("bodyText", &ChatEntry::bodyText)
        .Field("linkMark", &ChatEntry::linkMark);
    engine::ComponentClass<ChatList>(m, "TQ.ChatList").Base<engine::VirtualListViewBase>();
    engine::ComponentClass<FriendEntry>(m, "TQ.FriendEntry")
        .Base<engine::VirtualListItem>()
        .Field("selectSR", &FriendEntry::selectSR)
        .Field("nameText", &FriendEntry::nameText)
        .Field("levelText", &FriendEntry::levelText)
        .Field("onlineDot", &FriendEntry::onlineDot);
    engine::ComponentClass<FriendList>(m, "TQ.FriendList").Base<engine::VirtualListViewBase>();
    engine::ComponentClass<ChatWatch>(m, "TQ.ChatWatch").Base<engine::Behaviour>();
    // csObj is both getter and setter, so each Overload names the argument list that picks one of
    // the two.
    rt::Class<UIChatPanel>(m, "TQ.UIChatPanel")
        .Ctor<>()
        .Property("csObj", rt::Overload<>(&UIChatPanel::csObj),
                  rt::Overload<engine::Handle<engine::Component>>(&UIChatPanel::csObj))
        .Method("Init", &UIChatPanel::Init)
        .Method("Show", &UIChatPanel::Show)
        .Method("Destroy", &UIChatPanel::Destroy)
        .Method("OnPreChange", &UIChatPanel::OnPreChange)
        .Method("OnShowPage", &UIChatPanel::OnShowPage)
        .Method("OnHidePage", &UIChatPanel::OnHidePage)
        .Method("OnEvent", &UIChatPanel::OnEvent)
        .Method("OpenLink", &UIChatPanel::OpenLink);
    RegisterPage<ChatPage>(m, "TQ.ChatPage");
    RegisterPage<FriendsPage>(m, "TQ.FriendsPage");
}

}  // namespace TQ
