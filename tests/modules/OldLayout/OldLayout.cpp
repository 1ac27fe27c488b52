// A module that claims another runtime layout; the loader must refuse it
// before calling its registration.
#include <stdexcept>

#include "runtime/Registry.h"

namespace {
constexpr rt::ModuleKey OldKey() {
    rt::ModuleKey k = DURU_MODULE_KEY_VALUE;
    k.version = 999;
    return k;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) const rt::ModuleKey duru_module_key = OldKey();
extern "C" __attribute__((visibility("default"))) const char duru_module_name[] = "OldLayout";
extern "C" __attribute__((visibility("default"))) void duru_module_register(rt::ModuleBuilder&) {
    throw std::logic_error("must not be called");
}
