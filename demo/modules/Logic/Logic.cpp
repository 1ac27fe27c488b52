// The demo's game module "Logic.dll". TQ.START is the hot main type: the
// start-up calls its static Init once the module is loaded. TQ.GameLogic is
// the logic type the main scene names; the App steps its Init once the UI
// root stands: it sets up the connection's handshake and delivery, then shows
// the login panel TQ.UILoginPanel, which logs in over the game server whose
// address the server info's custom value "game_server" gives. The welcome
// dialog's OK hides the login panel and opens the town (TownMap.h), whose
// walker state the logic instance shows; once it is built, the map's button
// "Chat" (template "UIMapPanel") opens the chat panel (ChatPanel.h), whose
// message count, last notice and state the logic instance shows too. TQ.PlayerData
// is stored data, so the field-name table has names to hold.
//
// DEMO_LOGIC_EDITION tells the copy built into the package from the newer
// copy the served patch brings.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/host/App.h"
#include "core/log/Log.h"
#include "engine/objects/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "engine/ui/textinput/InputField.h"
#include "net/codec/Packet.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/SecretAttribute.h"
#include "net/connection/ILoginSocket.h"
#include "net/connection/NetMgr.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UIBlurControl.h"
#include "ui/panels/UISystem.h"

#include "ChatPanel.h"
#include "TownMap.h"
#include "engine/loop/Time.h"

#ifndef DEMO_LOGIC_EDITION
#define DEMO_LOGIC_EDITION "built-in"
#endif

namespace TQ {

class START : public rt::Instance {
public:
    static void Init() {
        Log::Warning("TQ.START.Init: the hot code is running (Logic.dll " DEMO_LOGIC_EDITION ")");
        // The command comments the packet texts of the log show; a damaged
        // file only costs the comments.
        try {
            BF::Network::ProtoComment::Load();
        } catch (const std::exception& e) {
            Log::Error("TQ.START.Init: protoComments.bytes cannot be read: {0}", std::string(e.what()));
        }
    }
    static void Release() { Log::Warning("TQ.START.Release"); }
};

class PlayerData : public rt::Instance {
public:
    std::string name;
    int32_t level = 1;
    int64_t gold = 0;
};

// The module ids of the game server's protocol: static int fields, whose
// names the network's log lines show. The start-up reads them.
class ModuleAll : public rt::Instance {
public:
    static inline int32_t System = 1;
    static inline int32_t Account = 2;
};

// The commands of the game catalogue the hot code uses, by module.
class ModuleCmd : public rt::Instance {
public:
    static inline int32_t SystemDigest = 1;       // the protocol description's digest
    static inline int32_t SystemDescription = 2;  // the protocol description itself
    static inline int32_t AccountLogin = 1;
};

class GameLogic : public rt::Instance {
public:
    int32_t frames = 0;
    // True from a login the server accepted on a connected socket until the
    // connection is lost.
    bool isLoggedIn = false;
    // The town, once the welcome dialog's OK opened it.
    bool mapLoaded = false;
    float mapProgress = 0;
    // True when the walker reached the cell last tapped with a route.
    bool walkerArrived = false;
    engine::Vector2Int walkerCell{0, 0};
    // The cells of the last route, from the walker's cell to the tapped one.
    rt::ArrayOf<engine::Vector2Int> lastRoute;
    std::unique_ptr<TownMap> town;

    // The chat: its messages, the last link notice, whether its panel is
    // open (its open animation ended) and whether its marquee runs a line.
    int32_t chatCount() const { return ChatStatusNow().chatCount; }
    std::string lastNotice() const { return ChatStatusNow().lastNotice; }
    bool chatPanelOpen() const { return ChatStatusNow().open; }
    bool chatNoticeShowing() const { return ChatStatusNow().noticeShowing; }

    // The map's "Chat" button.
    static void OpenChat() {
        BF::App* my = BF::App::my();
        BF::UISystem* ui = my ? my->uiSystem() : nullptr;
        if (!ui) return;
        // The blurred background under the chat: the UI root's blur
        // controller with the engine's blur program (the demo's bundles
        // carry no material assets).
        if (auto* blur = dynamic_cast<BF::UIBlurControl*>(ui->control.get()); blur && !blur->blurMat)
            blur->blurMat = engine::Handle<engine::Material>(
                engine::Material::Create(engine::Shader::Find("Hidden/Blur"), "ChatBlur"));
        ChatStatusNow().clickedAt = engine::Time::realtimeSinceStartupAsDouble();
        Log::Warning("chat: opening the chat panel");
        ui->ShowPanel("UIChatPanel");
    }

    // The logic instance the App made, or null.
    static GameLogic* Current() {
        BF::App* app = BF::App::my();
        const rt::Ref<zel::RefType>* h = app ? &app->refType() : nullptr;
        if (!h || !*h) return nullptr;
        const rt::Object& o = (*h)->Instance();
        return o.Is<rt::Ref<GameLogic>>() ? o.As<rt::Ref<GameLogic>>().get() : nullptr;
    }

    rt::Object Init(rt::Object app) {
        (void)app;
        Log::Warning("TQ.GameLogic.Init: the game logic starts");
        BF::App* my = BF::App::my();
        if (!my) {
            Log::Error("TQ.GameLogic.Init: no application");
            return {};
        }
        if (const auto& socket = my->socket()) {
            socket->SystemModule_MODULE(int16_t(ModuleAll::System));
            socket->SystemModule_MD5_DESCRIPTION(int16_t(ModuleCmd::SystemDigest));
            socket->SystemModule_REQUEST_DESCRIPTION(int16_t(ModuleCmd::SystemDescription));
            socket->AccountModule_MODULE(int16_t(ModuleAll::Account));
            socket->OnNetOffline(&GameLogic::OnNetOffline);
        } else {
            Log::Error("TQ.GameLogic.Init: no game-server connection in this build");
        }
        if (const auto& net = my->netMgr())
            net->OnRecMessage = [](BF::Network::NetMgr::IHandler& handler, BF::Network::Packet& packet) {
                handler.Invoke(packet);
            };
        if (BF::UISystem* ui = my->uiSystem())
            ui->ShowPanel("UILoginPanel");
        else
            Log::Error("TQ.GameLogic.Init: no UI system, no login panel");
        return {};
    }

    // The connection to the game server is gone: closed, logged out, and the
    // login panel shown (again) for the next attempt.
    static void OnNetOffline() {
        Log::Warning("login: connection lost");
        BF::App* my = BF::App::my();
        if (!my) return;
        if (const auto& socket = my->socket()) socket->Close();
        if (GameLogic* logic = Current()) logic->isLoggedIn = false;
        BF::UISystem* ui = my->uiSystem();
        if (!ui) return;
        if (BF::UIDialogPanel* dialogs = ui->dialogMgr())
            dialogs->ShowSingleBtn("Login", "Connection lost.", nullptr);
        ui->ShowPanel("UILoginPanel");
    }

    // Hides the login panel and loads the town; once only.
    void EnterMap() {
        if (town) return;
        BF::App* my = BF::App::my();
        if (BF::UISystem* ui = my ? my->uiSystem() : nullptr) {
            ui->HidePanel("UILoginPanel");
            if (ui->waiting) ui->waiting->Show();
        }
        Log::Warning("map: loading the town");
        town = std::make_unique<TownMap>();
        // The busy overlay stays until the town is built or has failed.
        auto overlayOpen = std::make_shared<bool>(true);
        town->Load([this, overlayOpen](const TownMap::Status& s) {
            if (s.progress != mapProgress) Log::Warning("map: loading {0}%", int32_t(s.progress * 100));
            mapProgress = s.progress;
            mapLoaded = s.loaded;
            walkerArrived = s.walkerArrived;
            walkerCell = s.walkerCell;
            if (lastRoute.Count() != s.lastRoute.size() || s.lastRoute.empty())
                lastRoute = rt::ArrayOf<engine::Vector2Int>::New(s.lastRoute.size());
            for (size_t i = 0; i < s.lastRoute.size(); ++i) lastRoute.Set(i, s.lastRoute[i]);
            if ((s.loaded || s.failed) && *overlayOpen) {
                *overlayOpen = false;
                BF::App* app = BF::App::my();
                if (BF::UISystem* ui = app ? app->uiSystem() : nullptr) {
                    if (ui->waiting) ui->waiting->Hide();
                    if (s.loaded) ui->ShowPanel("UIMapPanel");
                }
            }
        });
    }

    void OnApplicationQuit() {
        Log::Warning("TQ.GameLogic.OnApplicationQuit");
        town.reset();
    }
};

// The game server's messages, by the short names of its catalogue
// (demo/content/game/catalogue.json), fields in its order. Their texts may
// be null (sent as 01), which is not the empty text.
namespace NetProto {

class LoginReq : public rt::Instance {
public:
    std::optional<std::string> account;
    std::optional<std::string> password;
};

class LoginResp : public rt::Instance {
public:
    int32_t result = 0;  // 0: logged in; otherwise the server's refusal code
    std::optional<std::string> name;
    std::optional<std::string> token;
};

}  // namespace NetProto

// The login panel (template "UILoginPanel", hosted by a BF.UIHotPanel). The
// login button's stored listener calls the panel's OnEvent("Login"): connect
// to the server info's "game_server" address, then send the login request of
// the account module. The password is read from its field and goes only into
// the request, whose secret field the packet texts mask.
class UILoginPanel : public rt::Instance {
public:
    // How long a connect may take, in seconds.
    static constexpr float kConnectSeconds = 5.0f;

    engine::Handle<engine::Component> host;
    engine::Handle<engine::Component> csObj() const { return host; }
    void csObj(engine::Handle<engine::Component> h) { host = h; }

    void Init(engine::Handle<engine::Component> panel) {
        if (panel) host = panel;
        engine::Component* c = host.get();
        engine::Transform* root = c ? c->transform() : nullptr;
        if (!root) return;
        auto find = [root]<class T>(const char* name) {
            engine::Transform* t = root->Find(name);
            if (!t) Log::Error("TQ.UILoginPanel: the panel has no {0}", std::string(name));
            return engine::Handle<T>(t ? t->sceneObject()->GetComponent<T>() : nullptr);
        };
        state_->account = find.operator()<engine::InputField>("AccountInput");
        state_->password = find.operator()<engine::InputField>("PasswordInput");
        state_->button = find.operator()<engine::Button>("LoginButton");
        state_->status = find.operator()<engine::Text>("StatusText");
    }
    void Show(rt::Object) { Reset(); }
    // Shown again (after a lost connection): a fresh, usable panel.
    void Refresh(rt::Object) { Reset(); }
    void Destroy() { ++state_->attempt; }

    void OnEvent(const std::string& name) {
        if (name == "Login")
            Login();
        else
            Log::Warning("TQ.UILoginPanel: unknown event {0}", name);
    }

private:
    struct State {
        engine::Handle<engine::InputField> account, password;
        engine::Handle<engine::Button> button;
        engine::Handle<engine::Text> status;
        bool busy = false;
        // Counts attempts: a result of an attempt that is no longer the
        // current one (the panel was reset or destroyed since) is dropped.
        uint32_t attempt = 0;

        void Status(const std::string& text) const {
            if (engine::Text* t = status.get()) t->SetText(text);
        }
        void Usable(const std::string& text) {
            busy = false;
            if (engine::Button* b = button.get()) b->interactable(true);
            Status(text);
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();

    static void Dialog(const std::string& title, const std::string& content) {
        BF::UISystem* ui = BF::App::my() ? BF::App::my()->uiSystem() : BF::UISystem::instance();
        BF::UIDialogPanel* dialogs = ui ? ui->dialogMgr() : BF::UIDialogPanel::instance.get();
        if (dialogs)
            dialogs->ShowSingleBtn(title, content, nullptr);
        else
            Log::Error("TQ.UILoginPanel: no dialog panel for \"{0}\"", content);
    }

    void Reset() {
        ++state_->attempt;
        GameLogic* logic = GameLogic::Current();
        state_->Usable(logic && logic->isLoggedIn ? "Logged in" : "");
    }

    void Login() {
        State& s = *state_;
        if (s.busy) return;  // a click while an attempt runs
        GameLogic* logic = GameLogic::Current();
        if (logic && logic->isLoggedIn) {
            s.Status("Logged in");
            return;
        }
        BF::App* app = BF::App::my();
        std::shared_ptr<BF::Network::ILoginSocket> socket = app ? app->socket() : nullptr;
        if (!socket) {
            Log::Error("TQ.UILoginPanel: no game-server connection in this build");
            Dialog("Login", "Cannot connect to the game server.");
            return;
        }
        const std::optional<std::string> address = BF::ABServerInfo::current()->GetCustom("game_server");
        if (!address || address->empty()) {
            Log::Warning("login: no game server address in the server info");
            Dialog("Login", "No game server address.");
            s.Status("No game server address.");
            return;
        }
        engine::InputField* accountField = s.account.get();
        engine::InputField* passwordField = s.password.get();
        if (!accountField || !passwordField) return;
        auto req = rt::New<NetProto::LoginReq>();
        req->account = accountField->text();
        req->password = passwordField->text();

        s.busy = true;
        const uint32_t attempt = ++s.attempt;
        if (engine::Button* b = s.button.get()) b->interactable(false);
        s.Status("Connecting...");
        Log::Warning("login: connecting to {0}", *address);
        if (socket->state() != BF::Network::LoginState::Null) socket->Close();
        std::weak_ptr<State> weak = state_;
        // Weak: the socket keeps these callbacks until they are answered.
        std::weak_ptr<BF::Network::ILoginSocket> weakSocket = socket;
        auto onConnect = [weak, attempt, weakSocket, req](bool connected) {
            std::shared_ptr<State> st = weak.lock();
            std::shared_ptr<BF::Network::ILoginSocket> socket = weakSocket.lock();
            if (!st || st->attempt != attempt || !socket) return;
            if (!connected) {
                Log::Warning("login: connect failed");
                socket->Close();
                Dialog("Login", "Cannot connect to the game server.");
                st->Usable("Cannot connect to the game server.");
                return;
            }
            st->Status("Logging in...");
            const rt::Type* replyType = rt::Registry::Instance().FindType("TQ.NetProto.LoginResp");
            try {
                socket->SendRequest(ModuleAll::Account, ModuleCmd::AccountLogin, rt::Object(req), replyType,
                                    [weak, attempt, weakSocket](const rt::Object& reply) {
                                        std::shared_ptr<State> st2 = weak.lock();
                                        std::shared_ptr<BF::Network::ILoginSocket> s2 = weakSocket.lock();
                                        if (!st2 || st2->attempt != attempt || !s2) return;
                                        OnReply(*st2, *s2, reply);
                                    });
            } catch (const std::exception& e) {
                // The request never left: no reply will come to free the panel.
                Log::Error("TQ.UILoginPanel: the login request cannot be sent: {0}", std::string(e.what()));
                socket->Close();
                Dialog("Login", "Cannot connect to the game server.");
                st->Usable("Cannot connect to the game server.");
            }
        };
        try {
            socket->Connect(*address, kConnectSeconds, onConnect);
        } catch (const std::exception& e) {
            Log::Error("TQ.UILoginPanel: connect refused: {0}", std::string(e.what()));
            onConnect(false);
        }
    }

    static void OnReply(State& s, BF::Network::ILoginSocket& socket, const rt::Object& reply) {
        // A body that did not decode arrives as none: a refusal like any other.
        const bool decoded = reply.Is<rt::Ref<NetProto::LoginResp>>();
        rt::Ref<NetProto::LoginResp> resp = decoded ? reply.As<rt::Ref<NetProto::LoginResp>>() : nullptr;
        const int32_t code = resp ? resp->result : -1;
        if (code != 0 || socket.state() != BF::Network::LoginState::Connected) {
            Log::Warning("login: refused ({0})", code);
            // Closed, so the next attempt starts from a fresh connection.
            socket.Close();
            const std::string text = "Login refused (code " + std::to_string(code) + ").";
            Dialog("Login", text);
            s.Usable(text);
            return;
        }
        socket.isInitModelDataEnd(true);
        if (GameLogic* logic = GameLogic::Current())
            logic->isLoggedIn = true;
        else
            Log::Error("TQ.UILoginPanel: no logic instance to mark logged in");
        const std::string name = resp->name.value_or("");
        Log::Warning("login: logged in as {0}", name);
        if (!name.empty()) ChatStatusNow().playerName = name;
        // Interactable again, so it shows its own colour; a click now only says so.
        s.Usable("Logged in");
        BF::UISystem* ui = BF::App::my() ? BF::App::my()->uiSystem() : BF::UISystem::instance();
        BF::UIDialogPanel* dialogs = ui ? ui->dialogMgr() : BF::UIDialogPanel::instance.get();
        if (!dialogs) {
            Log::Error("TQ.UILoginPanel: no dialog panel for the welcome; the town opens at once");
            if (GameLogic* logic = GameLogic::Current()) logic->EnterMap();
            return;
        }
        dialogs->ShowSingleBtn("Welcome", "Welcome, " + name + "!", [] {
            if (GameLogic* logic = GameLogic::Current()) logic->EnterMap();
        });
    }
};

// The town's buttons over the map (template "UIMapPanel"): "Chat" opens the chat.
class UIMapPanel : public rt::Instance {
public:
    engine::Handle<engine::Component> host;
    engine::Handle<engine::Component> csObj() const { return host; }
    void csObj(engine::Handle<engine::Component> h) { host = h; }
    void Init(engine::Handle<engine::Component> panel) {
        if (panel) host = panel;
    }
    void Destroy() {}
    void OnEvent(const std::string& name) {
        if (name == "Chat")
            GameLogic::OpenChat();
        else
            Log::Warning("TQ.UIMapPanel: unknown event {0}", name);
    }
};

}  // namespace TQ

DURU_HOT_MODULE("Logic") {
    using namespace TQ;
    rt::Class<START>(m, "TQ.START")
        .StaticMethod("Init", &START::Init)
        .StaticMethod("Release", &START::Release);
    rt::Class<PlayerData>(m, "TQ.PlayerData")
        .Ctor<>()
        .Field("name", &PlayerData::name)
        .Field("level", &PlayerData::level)
        .Field("gold", &PlayerData::gold);
    rt::Class<GameLogic>(m, "TQ.GameLogic")
        .Ctor<>()
        .Field("frames", &GameLogic::frames)
        .Field("isLoggedIn", &GameLogic::isLoggedIn)
        .Field("mapLoaded", &GameLogic::mapLoaded)
        .Field("mapProgress", &GameLogic::mapProgress)
        .Field("walkerArrived", &GameLogic::walkerArrived)
        .Field("walkerCell", &GameLogic::walkerCell)
        .Field("lastRoute", &GameLogic::lastRoute)
        .Property("chatCount", &GameLogic::chatCount)
        .Property("lastNotice", &GameLogic::lastNotice)
        .Property("chatPanelOpen", &GameLogic::chatPanelOpen)
        .Property("chatNoticeShowing", &GameLogic::chatNoticeShowing)
        .Method("Init", &GameLogic::Init)
        .Method("OnApplicationQuit", &GameLogic::OnApplicationQuit);
    rt::Class<NetProto::LoginReq>(m, "TQ.NetProto.LoginReq")
        .Ctor<>()
        .Field("account", &NetProto::LoginReq::account)
        .Field("password", &NetProto::LoginReq::password)
        .Attr<BF::Network::SecretAttribute>();
    rt::Class<NetProto::LoginResp>(m, "TQ.NetProto.LoginResp")
        .Ctor<>()
        .Field("result", &NetProto::LoginResp::result)
        .Field("name", &NetProto::LoginResp::name)
        .Field("token", &NetProto::LoginResp::token)
        .Attr<BF::Network::SecretAttribute>();
    rt::Class<ModuleAll>(m, "TQ.Module.All")
        .StaticField("System", &ModuleAll::System)
        .StaticField("Account", &ModuleAll::Account);
    rt::Class<ModuleCmd>(m, "TQ.Module.Cmd")
        .StaticField("SystemDigest", &ModuleCmd::SystemDigest)
        .StaticField("SystemDescription", &ModuleCmd::SystemDescription)
        .StaticField("AccountLogin", &ModuleCmd::AccountLogin);
    rt::Class<UILoginPanel>(m, "TQ.UILoginPanel")
        .Ctor<>()
        .Property("csObj", rt::Overload<>(&UILoginPanel::csObj),
                  rt::Overload<engine::Handle<engine::Component>>(&UILoginPanel::csObj))
        .Method("Init", &UILoginPanel::Init)
        .Method("Show", &UILoginPanel::Show)
        .Method("Refresh", &UILoginPanel::Refresh)
        .Method("Destroy", &UILoginPanel::Destroy)
        .Method("OnEvent", &UILoginPanel::OnEvent);
    rt::Class<UIMapPanel>(m, "TQ.UIMapPanel")
        .Ctor<>()
        .Property("csObj", rt::Overload<>(&UIMapPanel::csObj),
                  rt::Overload<engine::Handle<engine::Component>>(&UIMapPanel::csObj))
        .Method("Init", &UIMapPanel::Init)
        .Method("Destroy", &UIMapPanel::Destroy)
        .Method("OnEvent", &UIMapPanel::OnEvent);
    RegisterChat(m);
}
