// The demo's game module "Logic.dll". TQ.START is the hot main type: the
// start-up calls its static Init once the module is loaded. TQ.GameLogic is
// the logic type the main scene names; the App steps its Init once the UI
// root stands. TQ.PlayerData is stored data, so the field-name table has
// names to hold.
//
// DEMO_LOGIC_EDITION tells the copy built into the package from the newer
// copy the served patch brings.
#include <cstdint>
#include <exception>
#include <string>

#include "core/log/Log.h"
#include "net/codec/ProtoComment.h"
#include "net/codec/SecretAttribute.h"
#include "runtime/Builder.h"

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

class GameLogic : public rt::Instance {
public:
    int32_t frames = 0;
    rt::Object Init(rt::Object app) {
        (void)app;
        Log::Warning("TQ.GameLogic.Init: the game logic starts");
        return {};
    }
    void OnApplicationQuit() { Log::Warning("TQ.GameLogic.OnApplicationQuit"); }
};

// The module ids of the game server's protocol: static int fields, whose
// names the network's log lines show. The start-up reads them.
class ModuleAll : public rt::Instance {
public:
    static inline int32_t System = 1;
    static inline int32_t Account = 2;
};

// The game server's messages, by the short names of its catalogue
// (demo/content/game/catalogue.json), fields in its order.
namespace NetProto {

class LoginReq : public rt::Instance {
public:
    std::string account;
    std::string password;
};

class LoginResp : public rt::Instance {
public:
    int32_t result = 0;  // 0: logged in; otherwise the server's refusal code
    std::string name;
    std::string token;
};

}  // namespace NetProto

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
}
