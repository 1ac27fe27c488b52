// A module whose layout key is shorter than a key: the loader must read no
// more of it than the module exports, and refuse it.
#include <cstdint>

namespace rt {
class ModuleBuilder;
}

extern "C" __attribute__((visibility("default"))) const uint32_t duru_module_key = 0x4B4D5244u;
extern "C" __attribute__((visibility("default"))) const char duru_module_name[] = "BadKey";
extern "C" __attribute__((visibility("default"))) void duru_module_register(rt::ModuleBuilder&) {}
