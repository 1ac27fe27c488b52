/*
 * Forwards Begin and End by name to the hot instance behind refType(), and registers both for
 * callers that use names; without a handle the calls do nothing.
 */
#include "app/host/ModuleOpen.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

void ModuleOpen::Begin() {
    if (auto r = refType()) r->InvokeMethod("Begin", {});
}

void ModuleOpen::End() {
    if (auto r = refType()) r->InvokeMethod("End", {});
}

DURU_REGISTER_TYPES(RegisterModuleOpen) {
    engine::ComponentClass<ModuleOpen>(m, "BF.ModuleOpen")
        .Base<zel::ILScriptor>()
        .Method("Begin", &ModuleOpen::Begin)
        .Method("End", &ModuleOpen::End);
}

}  // namespace BF
