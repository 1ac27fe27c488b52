// The demo's update module, downloaded and checked by its MD5 before the
// resource update runs. hot.HotUpdate.isContinue true lets the start-up go
// on after loading it; its Init is the module's static entry.
#include "core/log/Log.h"
#include "runtime/Builder.h"

namespace hot {

class HotUpdate : public rt::Instance {
public:
    static inline bool isContinue = true;
    static void Init() { Log::Warning("hot.HotUpdate.Init: the update module is running"); }
};

}  // namespace hot

DURU_HOT_MODULE("HotUpdate") {
    rt::Class<hot::HotUpdate>(m, "hot.HotUpdate")
        .StaticField("isContinue", &hot::HotUpdate::isContinue)
        .StaticMethod("Init", &hot::HotUpdate::Init);
}
