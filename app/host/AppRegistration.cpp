// The application object as hot code reaches it by name: "BF.App". Hot code
// is handed the App as a weak reference (BF::App* boxes through the runtime's
// pointer boxing): it reads as null once that App is no longer App::my(), so
// a hot instance that kept it across a restart does not reach a gone App.
#include "app/host/App.h"
#include "runtime/Builder.h"

namespace {

struct AppOwner final : rt::IExternalOwner {
    bool IsAlive(const void* object, uint32_t) const noexcept override { return object && object == BF::App::my(); }
};
const AppOwner g_appOwner;

}  // namespace

DURU_REGISTER_TYPES(RegisterApp) {
    rt::Class<BF::App>(m, "BF.App")
        .External(&g_appOwner)
        .StaticProperty("my", &BF::App::my)
        .StaticProperty("activeTier", static_cast<int32_t (*)()>(&BF::App::activeTier),
                        static_cast<void (*)(int32_t)>(&BF::App::activeTier))
        .Field("isRestart", &BF::App::isRestart)
        .Field("isOnBeforeRender", &BF::App::isOnBeforeRender);
}
