// A small hot module over two sources: static set-up and a main type with
// static Init here; the unit classes, an attribute and an enum in Units.cpp.
#include <cstdint>
#include <string>

#include "Logic.h"

namespace TQ {

// Set up by the module's static initialisation, which must run exactly once per load.
namespace {
int setUps = 0;
const std::string greeting = std::string("hel") + (++setUps, "lo");
}  // namespace

class START : public rt::Instance {
public:
    static inline int inits = 0;
    static void Init() { ++inits; }
    static int InitCount() { return inits; }
    static std::string Greeting() { return greeting + std::to_string(setUps); }
};

// The module ids: static int fields whose names the network's logs show.
class ModuleAll : public rt::Instance {
public:
    static inline int32_t System = 1;
    static inline int32_t Account = 2;
    static inline int32_t Unit = 10;
};

}  // namespace TQ

DURU_HOT_MODULE("Logic") {
    using namespace TQ;
    rt::Class<START>(m, "TQ.START").StaticMethod("Init", &START::Init).StaticMethod("InitCount", &START::InitCount)
        .StaticMethod("Greeting", &START::Greeting);
    rt::Class<ModuleAll>(m, "TQ.Module.All")
        .StaticField("System", &ModuleAll::System)
        .StaticField("Account", &ModuleAll::Account)
        .StaticField("Unit", &ModuleAll::Unit);
    RegisterUnits(m);
}
