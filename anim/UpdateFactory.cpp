// The update driver as hot code reaches it by name.
#include "anim/UpdateFactory.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"

namespace {

// The property list below takes functions, so these two wrap static members that UpdateFactory
// inherits; a read gives the value of that moment.
bool IsAutoUpdate() { return zel::Animator::UpdateFactory::isAutoUpdate; }
int32_t CurrentCount() { return zel::Animator::UpdateFactory::currentCount; }

}  // namespace

DURU_REGISTER_TYPES(RegisterAnimatorUpdate) {
    using zel::Animator::UpdateFactory;
    engine::ComponentClass<zel::Animator::UpdateComponent>(m, "zel.Animator.Update").Base<engine::Behaviour>();
    rt::Class<UpdateFactory> c(m, "zel.Animator.UpdateFactory");
    c.Static();
    // Both properties are given a reading function alone. AddUpdate and Remove are not listed, so
    // this registration offers no way to add or take out items.
    c.StaticProperty("isAutoUpdate", &IsAutoUpdate)
        .StaticProperty("currentCount", &CurrentCount)
        .StaticMethod("UpdateNow", &UpdateFactory::UpdateNow)
        .StaticMethod("SetManualUpdate", &UpdateFactory::SetManualUpdate)
        .StaticMethod("DestroyAll", &UpdateFactory::DestroyAll);
}
