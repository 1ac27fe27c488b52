// The demo's game module "Logic.dll". TQ.START is the hot main type: the
// start-up calls its static Init once the module is loaded. TQ.GameLogic is
// the logic type the main scene names; the App steps its Init once the UI
// root stands. TQ.PlayerData is stored data, so the field-name table has
// names to hold.
//
// DEMO_LOGIC_EDITION tells the copy built into the package from the newer
// copy the served patch brings.
#include <cstdint>
#include <string>

#include "core/log/Log.h"
#include "runtime/Builder.h"

#ifndef DEMO_LOGIC_EDITION
#define DEMO_LOGIC_EDITION "built-in"
#endif

namespace TQ {

class START : public rt::Instance {
public:
    static void Init() {
        Log::Warning("TQ.START.Init: the hot code is running (Logic.dll " DEMO_LOGIC_EDITION ")");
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
    rt::Class<ModuleAll>(m, "TQ.Module.All")
        .StaticField("System", &ModuleAll::System)
        .StaticField("Account", &ModuleAll::Account);
}
