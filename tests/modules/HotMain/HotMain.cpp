// A hot module for the module loader: main types with a static Init and
// Release, one whose Init is an instance method, and one without Release.
#include "runtime/Builder.h"

namespace hotprobe {

class Main : public rt::Instance {
public:
    static inline int inits = 0, releases = 0;
    static void Init() { ++inits; }
    static void Release() { ++releases; }
    static int InitCount() { return inits; }
    static int ReleaseCount() { return releases; }
};

class InstanceInit : public rt::Instance {
public:
    static inline int inits = 0;
    void Init() { ++inits; }
    static int InitCount() { return inits; }
};

class NoRelease : public rt::Instance {
public:
    static inline int inits = 0;
    static void Init() { ++inits; }
    static int InitCount() { return inits; }
};

}  // namespace hotprobe

DURU_HOT_MODULE("HotMain") {
    using namespace hotprobe;
    rt::Class<Main>(m, "HotProbe.Main")
        .StaticMethod("Init", &Main::Init)
        .StaticMethod("Release", &Main::Release)
        .StaticMethod("InitCount", &Main::InitCount)
        .StaticMethod("ReleaseCount", &Main::ReleaseCount);
    rt::Class<InstanceInit>(m, "HotProbe.InstanceInit")
        .Method("Init", &InstanceInit::Init)
        .StaticMethod("InitCount", &InstanceInit::InitCount);
    rt::Class<NoRelease>(m, "HotProbe.NoRelease")
        .StaticMethod("Init", &NoRelease::Init)
        .StaticMethod("InitCount", &NoRelease::InitCount);
}
